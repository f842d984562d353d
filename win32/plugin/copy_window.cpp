#include "copy_window.h"

#include <commctrl.h>

#include <exception>
#include <stdexcept>

#include "brasmolt/error_report.h"

#include "plugin_globals.h"

namespace brsm {

Tfcopy* fcopy = nullptr;

namespace {

const int kClientWidth = 362;
const int kClientHeight = 265;
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
const DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
const UINT_PTR kCloseTimer = 1;  // xCloseT
// The list is drawn at a pace while a run changes it (ListDrawDelayMs), not at each change.
const UINT_PTR kDrawTimer = 2;
// The scroll to the last row after a drawing of the list.
const UINT kScrollMessage = WM_APP + 1;
const int kLv1 = 100;
const char kLv1Hint[] = "Double Click ... for more information of the file!";

double NowMs() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

std::unique_ptr<Tfcopy> Tfcopy::Create(HINSTANCE instance, HWND owner, CopyButtonHook* button,
                                       FilePort* files) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  RECT r = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  std::unique_ptr<Tfcopy> self(new Tfcopy());
  // The play list holds text in the system's ANSI code page, as the names of the files do.
  static const WinAnsiCodec kAnsi;
  CopyPathRules rules = WindowsCopyPathRules();
  rules.codePage = &kAnsi;
  rules.publishUnderLongName = PublishUnderLongName;
  self->engine_ = std::make_unique<CopyEngine>(
      CopyPorts{.files = files ? *files : self->files_, .pump = self->pump_, .clock = self->clock_,
                .random = self->random_, .boxes = self->boxes_, .view = *self, .button = button,
                .rules = rules});
  HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!self->CreateWindowObject(instance, {.exStyle = kExStyle,
                                           .style = kStyle,
                                           .caption = "brasmolt - Copy Engine (0%)",
                                           .x = 0, .y = 0,
                                           .width = r.right - r.left,
                                           .height = r.bottom - r.top,
                                           .owner = owner,
                                           .background = background,
                                           .errorCaption = kCopyEngineBoxCaption}) ||
      !self->CreateControls(instance))
    return nullptr;
  return self;
}

bool Tfcopy::CreateControls(HINSTANCE instance) {
  // MS Sans Serif at 8 points: a character height of 11 pixels.
  font_ = SansSerifFont(11, DEFAULT_PITCH | FF_SWISS);
  SetFont(hwnd_, font_.get());
  lv1_ = ListView(CreateWindowExA(
      WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
      WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS |
          LVS_SHAREIMAGELISTS | LVS_OWNERDATA,
      8, 8, 345, 249, hwnd_, reinterpret_cast<HMENU>(kLv1), instance, nullptr));
  if (!lv1_.Hwnd()) return false;
  // The rows live in rows_; the list asks for what it draws (LVN_GETDISPINFO). A change of its
  // enabled state is drawn with the next drawing of the list, not at once.
  SetWindowSubclass(lv1_.Hwnd(), &Tfcopy::ListProc, 0, reinterpret_cast<DWORD_PTR>(this));
  SetFont(lv1_.Hwnd(), font_.get());
  lv1_.AddExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB |
                        LVS_EX_SUBITEMIMAGES);
  lv1_.SetBkColor(GetSysColor(COLOR_WINDOW));

  // imgl: the failure picture (0) and the success picture (1), transparent where magenta.
  imgl_.reset(ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 2, 4));
  for (const char* name : {"COPY_FAILED", "COPY_DONE"})
    AddMaskedBitmap(imgl_.get(), LibraryInstance, name, 32, RGB(255, 0, 255));
  lv1_.SetImageList(imgl_.get(), LVSIL_SMALL);
  lv1_.InsertColumn(0, "", 32, LVCFMT_LEFT);
  lv1_.InsertColumn(1, "Mp3 Title", 293, LVCFMT_CENTER);

  tip_ = ToolTip(CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr));
  if (tip_) tip_.AddTool(hwnd_, lv1_.Hwnd(), kLv1Hint);
  return true;
}

Tfcopy::~Tfcopy() {
  if (hwnd_) {
    KillTimer(hwnd_, kCloseTimer);
    KillTimer(hwnd_, kDrawTimer);
  }
  DestroyWindowObject();
}

void Tfcopy::Show() {
  if (!placed_) {
    // The centre of the desktop, the first time.
    RECT r;
    GetWindowRect(hwnd_, &r);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    placed_ = true;
  }
  ShowWindow(hwnd_, SW_SHOW);
}

void Tfcopy::Hide() {
  DrawRows();
  ShowWindow(hwnd_, SW_HIDE);
}

void Tfcopy::SetCaption(const std::string& caption) {
  caption_ = caption;
  // The window system draws the frame again at every set (about a millisecond under Wine): while
  // a run changes the list, its percentage shows with the list's next drawing.
  if (!drawPending_) ShowCaption();
}

void Tfcopy::ShowCaption() {
  if (caption_ == shownCaption_) return;
  shownCaption_ = caption_;
  SetWindowTextA(hwnd_, caption_.c_str());
}

std::string Tfcopy::Caption() {
  ShowCaption();
  char buf[256] = "";
  GetWindowTextA(hwnd_, buf, sizeof buf);
  return buf;
}

void Tfcopy::DrawLater() {
  if (drawPending_) return;
  drawPending_ = true;
  SetTimer(hwnd_, kDrawTimer, ListDrawDelayMs(drawMs_), nullptr);
}

void Tfcopy::DrawRows() {
  KillTimer(hwnd_, kDrawTimer);
  drawPending_ = false;
  ShowCaption();
  // A drawing's time: the new count now, the scroll and the painting when the window gets to them.
  const double start = NowMs();
  if (shown_ != rows_.size()) {
    shown_ = rows_.size();
    lv1_.SetItemCount(static_cast<int>(shown_), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    // Each of the two draws the list's scroll bar again (under Wine 6 to 25 ms): the window
    // answers in between. A posted message comes before the painting.
    if (shown_ > 0 && !scrollPending_) {
      scrollPending_ = PostMessageA(hwnd_, kScrollMessage, 0, 0) != 0;
      if (!scrollPending_) ScrollToLastRow();
    }
  }
  InvalidateRect(lv1_.Hwnd(), nullptr, TRUE);
  drawMs_ = NowMs() - start;
}

void Tfcopy::ScrollToLastRow() {
  scrollPending_ = false;
  if (shown_ == 0) return;
  const double start = NowMs();
  lv1_.EnsureVisible(static_cast<int>(shown_) - 1);
  drawMs_ += NowMs() - start;
}

void Tfcopy::ClearRows() {
  rows_.clear();
  shown_ = 0;
  lv1_.SetItemCount(0, 0);
  DrawRows();
}

int Tfcopy::AddRow() {
  rows_.emplace_back();
  DrawLater();  // drawn, and scrolled into view, at the next tick of the drawing timer
  return static_cast<int>(rows_.size()) - 1;
}

void Tfcopy::RowChanged(int row) {
  if (static_cast<size_t>(row) < shown_)
    lv1_.RedrawItems(row, row);
  else
    DrawLater();
}

void Tfcopy::SetRowPicture(int row, int picture) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_[row].picture = picture;
  RowChanged(row);
}

void Tfcopy::SetRowDetails(int row, const CopyRowDetails& details) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_[row].details = details;
  rows_[row].hasDetails = true;
  RowChanged(row);
}

bool Tfcopy::FirstSelectedRow(CopyRowDetails* details) {
  int row = lv1_.FirstSelected();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  *details = rows_[row].details;
  return true;
}

void Tfcopy::EnableList(bool enabled) {
  EnableWindow(lv1_.Hwnd(), enabled);
  DrawLater();
}

void Tfcopy::RowText(int row, int column, UINT mask, int* image, std::string* text) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const Row& r = rows_[row];
  if (mask & LVIF_IMAGE) *image = column == 0 ? r.picture : I_IMAGENONE;
  if ((mask & LVIF_TEXT) && column == 1 && r.hasDetails) *text = r.details.title;
}

LRESULT CALLBACK Tfcopy::ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                  DWORD_PTR data) {
  if (msg == WM_ENABLE) return 0;  // the look follows at the next drawing
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &Tfcopy::ListProc, 0);
  if (msg == WM_PAINT) {
    const double start = NowMs();
    const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
    reinterpret_cast<Tfcopy*>(data)->drawMs_ += NowMs() - start;
    return r;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

void Tfcopy::SetCountdown(bool on) {
  if (on) {
    DrawRows();  // the run is over: its last rows are drawn now
    SetTimer(hwnd_, kCloseTimer, 1000, nullptr);
  } else {
    KillTimer(hwnd_, kCloseTimer);
  }
}

void Tfcopy::xCloseTT() { engine_->xCloseTT(); }
void Tfcopy::FormCloseQuery() { engine_->FormCloseQuery(); }
void Tfcopy::lv1DblClick() { engine_->lv1DblClick(); }

LRESULT Tfcopy::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_TIMER:
      if (wp == kCloseTimer) {
        xCloseTT();
        return 0;
      }
      if (wp == kDrawTimer) {
        DrawRows();
        return 0;
      }
      break;
    case kScrollMessage:
      ScrollToLastRow();
      return 0;
    case WM_CLOSE:  // the close box, the system menu, Alt+F4: refused, the window hides
      FormCloseQuery();
      return 0;
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lp);
      if (hdr->hwndFrom == lv1_.Hwnd() && hdr->code == NM_DBLCLK) {
        lv1DblClick();
        return 0;
      }
      if (hdr->hwndFrom == lv1_.Hwnd() && hdr->code == LVN_GETDISPINFOA) {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(lp)->item;
        std::string text;
        RowText(item.iItem, item.iSubItem, item.mask, &item.iImage, &text);
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
          lstrcpynA(item.pszText, text.c_str(), item.cchTextMax);
        return 0;
      }
      if (hdr->hwndFrom == lv1_.Hwnd() && hdr->code == LVN_GETDISPINFOW) {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lp)->item;
        std::string text;
        RowText(item.iItem, item.iSubItem, item.mask, &item.iImage, &text);
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
          const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, item.pszText,
                                            item.cchTextMax);
          if (n == 0) item.pszText[0] = L'\0';
          item.pszText[item.cchTextMax - 1] = L'\0';
        }
        return 0;
      }
      // The two columns keep their widths.
      if (hdr->code == HDN_BEGINTRACKA || hdr->code == HDN_BEGINTRACKW ||
          hdr->code == HDN_DIVIDERDBLCLICKA || hdr->code == HDN_DIVIDERDBLCLICKW)
        return TRUE;
      break;
    }
  }
  return Default(msg, wp, lp);
}

void InitDllMain(const char* playlistPath, FilePort& files) noexcept {
  std::unique_ptr<Tfcopy> window;
  // fcopy names the window while it lives; the window goes before the process ends.
  auto freeWindow = [&window]() noexcept {
    fcopy = nullptr;
    window.reset();
  };
  try {
    const std::string path = playlistPath ? playlistPath : "";
    window = Tfcopy::Create(LibraryInstance, nullptr, nullptr, &files);
    if (!window) throw std::runtime_error("The copy window could not be created");
    fcopy = window.get();
    WinPumpPort pump;
    if (RunCopyManager(fcopy->Engine(), pump, path) == CopyRunEnd::EndProcess) ExitProcess(0);
  } catch (...) {
    // The launcher has a C++ runtime of its own: the error ends here, with the report that the
    // launcher gives its own errors and its exit code.
    freeWindow();
    WinMessageBoxPort boxes;
    ExitProcess(static_cast<UINT>(ReportUnexpectedError(boxes)));
  }
  freeWindow();
}

}  // namespace brsm

#include "copy_window.h"

#include <commctrl.h>

#include <exception>
#include <stdexcept>

#include "brasmolt/error_report.h"

#include "plugin_globals.h"
#include "window_object.h"

namespace brsm {

Tfcopy* fcopy = nullptr;

namespace {

const char kClassName[] = "Tfcopy";
const int kClientWidth = 362;
const int kClientHeight = 265;
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
const DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
const UINT_PTR kCloseTimer = 1;  // xCloseT
// The list is drawn at this pace while a run changes it, not at each change: one drawing of the
// list costs more under some window systems than the copy of a small song.
const UINT_PTR kDrawTimer = 2;
const UINT kDrawIntervalMs = 250;
const int kLv1 = 100;
const char kLv1Hint[] = "Double Click ... for more information of the file!";

}  // namespace

Tfcopy* Tfcopy::Create(HINSTANCE instance, HWND owner, CopyButtonHook* button, FilePort* files) {
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!RegisterClassOnce(instance, kClassName, &Tfcopy::Proc, background)) return nullptr;
  RECT r = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  std::unique_ptr<Tfcopy> self(new Tfcopy());
  // The play list holds text in the system's ANSI code page, as the names of the files do.
  static const WinAnsiCodec kAnsi;
  CopyPathRules rules = WindowsCopyPathRules();
  rules.codePage = &kAnsi;
  self->engine_ = std::make_unique<CopyEngine>(
      CopyPorts{files ? *files : self->files_, self->pump_, self->clock_, self->random_,
                self->boxes_, *self, button, rules});
  if (!CreateWindowExA(kExStyle, kClassName, "brasmolt - Copy Engine (0%)", kStyle, 0, 0,
                       r.right - r.left, r.bottom - r.top, owner, nullptr, instance, self.get()))
    return nullptr;
  if (!self->CreateControls(instance)) return nullptr;
  return self.release();
}

bool Tfcopy::CreateControls(HINSTANCE instance) {
  // MS Sans Serif at 8 points: a character height of 11 pixels.
  font_ = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_SWISS, "MS Sans Serif");
  SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  lv1_ = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                         WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER |
                             LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS | LVS_OWNERDATA,
                         8, 8, 345, 249, hwnd_, reinterpret_cast<HMENU>(kLv1), instance, nullptr);
  if (!lv1_) return false;
  // The rows live in rows_; the list asks for what it draws (LVN_GETDISPINFO). A change of its
  // enabled state is drawn with the next drawing of the list, not at once.
  SetWindowSubclass(lv1_, &Tfcopy::ListProc, 0, 0);
  SendMessageA(lv1_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ListView_SetExtendedListViewStyle(lv1_, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB |
                                              LVS_EX_SUBITEMIMAGES);
  ListView_SetBkColor(lv1_, GetSysColor(COLOR_WINDOW));

  // imgl: the failure picture (0) and the success picture (1), transparent where magenta.
  imgl_ = ImageList_Create(32, 32, ILC_COLOR24 | ILC_MASK, 2, 4);
  for (const char* name : {"COPY_FAILED", "COPY_DONE"}) {
    HBITMAP bmp = static_cast<HBITMAP>(
        LoadImageA(LibraryInstance, name, IMAGE_BITMAP, 32, 32, LR_CREATEDIBSECTION));
    if (bmp) {
      ImageList_AddMasked(imgl_, bmp, RGB(255, 0, 255));
      DeleteObject(bmp);
    }
  }
  ListView_SetImageList(lv1_, imgl_, LVSIL_SMALL);

  LVCOLUMNA col = {};
  col.mask = LVCF_WIDTH | LVCF_FMT | LVCF_TEXT;
  col.fmt = LVCFMT_LEFT;
  col.cx = 32;
  col.pszText = const_cast<char*>("");
  SendMessageA(lv1_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  col.fmt = LVCFMT_CENTER;
  col.cx = 293;
  col.pszText = const_cast<char*>("Mp3 Title");
  SendMessageA(lv1_, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));

  tip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                         nullptr, instance, nullptr);
  if (tip_) {
    TTTOOLINFOA ti = {};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(lv1_);
    ti.lpszText = const_cast<char*>(kLv1Hint);
    SendMessageA(tip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  return true;
}

Tfcopy::~Tfcopy() {
  if (hwnd_) {
    KillTimer(hwnd_, kCloseTimer);
    KillTimer(hwnd_, kDrawTimer);
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (imgl_) ImageList_Destroy(imgl_);
  if (font_) DeleteObject(font_);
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
  // The window system redraws the caption at every set: only a new text is set.
  if (caption == caption_) return;
  caption_ = caption;
  SetWindowTextA(hwnd_, caption.c_str());
}

std::string Tfcopy::Caption() {
  char buf[256] = "";
  GetWindowTextA(hwnd_, buf, sizeof buf);
  return buf;
}

void Tfcopy::DrawLater() {
  if (drawPending_) return;
  drawPending_ = true;
  SetTimer(hwnd_, kDrawTimer, kDrawIntervalMs, nullptr);
}

void Tfcopy::DrawRows() {
  KillTimer(hwnd_, kDrawTimer);
  drawPending_ = false;
  if (shown_ != rows_.size()) {
    shown_ = rows_.size();
    ListView_SetItemCountEx(lv1_, static_cast<int>(shown_), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    if (shown_ > 0) ListView_EnsureVisible(lv1_, static_cast<int>(shown_) - 1, FALSE);
  }
  InvalidateRect(lv1_, nullptr, TRUE);
}

void Tfcopy::ClearRows() {
  rows_.clear();
  shown_ = 0;
  ListView_SetItemCountEx(lv1_, 0, 0);
  DrawRows();
}

int Tfcopy::AddRow() {
  rows_.emplace_back();
  DrawLater();  // drawn, and scrolled into view, at the next tick of the drawing timer
  return static_cast<int>(rows_.size()) - 1;
}

void Tfcopy::RowChanged(int row) {
  if (static_cast<size_t>(row) < shown_)
    ListView_RedrawItems(lv1_, row, row);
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
  int row = ListView_GetNextItem(lv1_, -1, LVNI_SELECTED);
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  *details = rows_[row].details;
  return true;
}

void Tfcopy::EnableList(bool enabled) {
  EnableWindow(lv1_, enabled);
  DrawLater();
}

void Tfcopy::RowText(int row, int column, UINT mask, int* image, std::string* text) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const Row& r = rows_[row];
  if (mask & LVIF_IMAGE) *image = column == 0 ? r.picture : I_IMAGENONE;
  if ((mask & LVIF_TEXT) && column == 1 && r.hasDetails) *text = r.details.title;
}

LRESULT CALLBACK Tfcopy::ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                  DWORD_PTR) {
  if (msg == WM_ENABLE) return 0;  // the look follows at the next drawing
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &Tfcopy::ListProc, 0);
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

LRESULT CALLBACK Tfcopy::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Tfcopy* self = WindowObject<Tfcopy>(hwnd, msg, lp);
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  if (msg == WM_NCCREATE) self->hwnd_ = hwnd;
  return HandleGuarded([&] { return self->Handle(msg, wp, lp); }, kCopyEngineBoxCaption);
}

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
    case WM_CLOSE:  // the close box, the system menu, Alt+F4: refused, the window hides
      FormCloseQuery();
      return 0;
    case WM_NOTIFY: {
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lp);
      if (hdr->hwndFrom == lv1_ && hdr->code == NM_DBLCLK) {
        lv1DblClick();
        return 0;
      }
      if (hdr->hwndFrom == lv1_ && hdr->code == LVN_GETDISPINFOA) {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(lp)->item;
        std::string text;
        RowText(item.iItem, item.iSubItem, item.mask, &item.iImage, &text);
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
          lstrcpynA(item.pszText, text.c_str(), item.cchTextMax);
        return 0;
      }
      if (hdr->hwndFrom == lv1_ && hdr->code == LVN_GETDISPINFOW) {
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
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      break;
  }
  return DefWindowProcA(hwnd_, msg, wp, lp);
}

namespace {

void FreeCopyWindow() noexcept {
  try {
    delete fcopy;
  } catch (...) {
  }
  fcopy = nullptr;
}

}  // namespace

void InitDllMain(const char* playlistPath, FilePort& files) noexcept {
  try {
    const std::string path = playlistPath ? playlistPath : "";
    fcopy = Tfcopy::Create(LibraryInstance, nullptr, nullptr, &files);
    if (!fcopy) throw std::runtime_error("The copy window could not be created");
    WinPumpPort pump;
    if (RunCopyManager(fcopy->Engine(), pump, path) == CopyRunEnd::EndProcess) ExitProcess(0);
  } catch (...) {
    // The launcher has a C++ runtime of its own: the error ends here, with the report that the
    // launcher gives its own errors and its exit code.
    FreeCopyWindow();
    WinMessageBoxPort boxes;
    ExitProcess(static_cast<UINT>(ReportUnexpectedError(boxes)));
  }
  FreeCopyWindow();
}

}  // namespace brsm

/*
 * Runs the plug-in's main window by joining a table of controls, a set of ports and the logic
 * object that decides what happens. Messages arrive in Handle, which passes button clicks and
 * timer ticks to logic_; the logic answers through the view methods, which change labels, rows,
 * buttons and status panels, and reaches the host, the shell and the copy window through Ports.
 * Create must make the window before its controls, and the controls before the timer and the
 * keyboard hook. entries_ runs parallel to the list's rows, and WindowClosed tells the host that
 * the window has gone out of sight.
 */
#include "main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "copy_window.h"
#include "folder_chooser.h"
#include "plugin_globals.h"
#include "visual_styles.h"
#include "win_ports.h"

namespace brsm {
namespace {

// No WS_CLIPCHILDREN: the group boxes do not paint their inside, the window does.
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
const DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
const UINT_PTR kTimerId = 1;
const UINT kTimerMs = 1000;
const int kStatusHeight = 19;
const int kPanelWidth = 76;
const int kPanels = 4;

// These are the child window ids: Item finds controls by them and WM_COMMAND carries them, so they
// must stay distinct and non-zero.
enum : int {
  kGB1 = 100,
  kL7,
  kBrsmF,
  kLV1,
  kGB2,
  kL1,
  kSfPath,
  kL2,
  kSfPos,
  kXpb1 = 111,
  kXpb2,
  kXpb3,
  kXpb4,
  kXpb5,
  kSB1 = 120,
};

// Group boxes and the controls they hold are siblings that overlap on the same parent, so
// WS_CLIPSIBLINGS keeps one from painting over another.
const DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
const DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// SS_NOTIFY lets a label receive the mouse; without it the hit goes through to the window beneath
// and the label's tooltip would not appear.
const DWORD kLabel = kChild | SS_LEFT | SS_NOTIFY;

int ButtonId(MainButton b) {
  switch (b) {
    case MainButton::AddSong:
      return kXpb1;
    case MainButton::DeleteSong:
      return kXpb2;
    case MainButton::NewPlayList:
      return kXpb3;
    case MainButton::OpenFolder:
      return kXpb4;
    case MainButton::CopyMp3z:
      return kXpb5;
  }
  // No control has id 0, so a value outside the enum matches nothing.
  return 0;
}

}  // namespace

// The window's controls as drawn up: positions inside their group box.
const ControlSpec kMainLayout[] = {
    {kGB1, "GB1", nullptr, "BUTTON", "Selected Songs:", 4, 8, 348, 247, kChild | BS_GROUPBOX},
    {kL7, "L7", "GB1", "STATIC", "PlayList Name:", 12, 21, 0, 0, kLabel | SS_NOPREFIX},
    {kBrsmF, "brsm_f", "GB1", "STATIC", "Null Handle", 84, 21, 0, 0, kLabel | SS_NOPREFIX},
    {kLV1, "LV1", "GB1", WC_LISTVIEWA, "", 11, 41, 326, 123,
     kChild | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
         LVS_NOSORTHEADER},
    {kGB2, "GB2", "GB1", "BUTTON", "Current Song:", 3, 173, 342, 70, kChild | BS_GROUPBOX},
    {kL1, "L1", "GB2", "STATIC", "Track:", 10, 18, 0, 0, kLabel | SS_NOPREFIX},
    {kSfPath, "sf_path", "GB2", "STATIC", "No Selected Track", 43, 18, 0, 0, kLabel | SS_NOPREFIX},
    {kL2, "L2", "GB2", "STATIC", "PL \xB9:", 10, 44, 0, 0, kLabel | SS_NOPREFIX},
    {kSfPos, "sf_pos", "GB2", "STATIC", "-1", 41, 44, 0, 0, kLabel | SS_NOPREFIX},
    {kXpb3, "xpb3", "GB2", "BUTTON", "&New PlayList", 178, 12, 75, 25, kButton},
    {kXpb4, "xpb4", "GB2", "BUTTON", "&Open Folder", 258, 12, 75, 25, kButton | WS_DISABLED},
    {kXpb1, "xpb1", "GB2", "BUTTON", "&Add Song", 178, 38, 75, 25,
     (kButton & ~BS_PUSHBUTTON) | BS_DEFPUSHBUTTON | WS_DISABLED},
    {kXpb2, "xpb2", "GB2", "BUTTON", "&Delete Song", 258, 38, 75, 25, kButton | WS_DISABLED},
    {kXpb5, "xpb5", "GB2", "BUTTON", "Copy Mp3z", 98, 38, 75, 25, kButton | WS_DISABLED},
    {kSB1, "SB1", nullptr, STATUSCLASSNAMEA, "", 0, kMainClientHeight - kStatusHeight,
     kMainClientWidth, kStatusHeight, kChild | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER},
};
const size_t kMainLayoutSize = sizeof kMainLayout / sizeof kMainLayout[0];

namespace {

// A null name gives null, which is how the walk up the parents in ClientOrigin ends at a top-level
// control.
const ControlSpec* FindSpec(const char* name) {
  for (const ControlSpec& c : kMainLayout)
    if (name && std::strcmp(c.name, name) == 0) return &c;
  return nullptr;
}

// A control's place in the window's client area: its own place plus its group boxes' places.
POINT ClientOrigin(const ControlSpec& c) {
  // For xpb5 this starts at (98, 38), adds GB2's (3, 173) and then GB1's (4, 8), and gives (105,
  // 219).
  POINT p = {c.x, c.y};
  for (const ControlSpec* parent = FindSpec(c.parent); parent; parent = FindSpec(parent->parent)) {
    p.x += parent->x;
    p.y += parent->y;
  }
  return p;
}

// The host's message loop knows nothing of this window: keys pass through the dialog manager here,
// so that Tab, the access keys and Enter (the default button) work as in a dialog.
HWND KeyboardWindow = nullptr;
HHOOK KeyboardHook = nullptr;

// Sees messages as the thread takes them from its queue. PM_REMOVE matters: a message that is
// merely peeked at stays queued and comes by again, so its key would be handled twice.
LRESULT CALLBACK DialogKeys(int code, WPARAM wp, LPARAM lp) {
  MSG* m = reinterpret_cast<MSG*>(lp);
  if (code == HC_ACTION && wp == PM_REMOVE && KeyboardWindow && m->message >= WM_KEYFIRST &&
      m->message <= WM_KEYLAST &&
      (m->hwnd == KeyboardWindow || IsChild(KeyboardWindow, m->hwnd)) &&
      IsDialogMessageA(KeyboardWindow, m)) {
    // The dialog manager has already acted on the key; as WM_NULL the message does nothing when
    // the host's loop goes on to dispatch it.
    m->message = WM_NULL;
  }
  return CallNextHookEx(KeyboardHook, code, wp, lp);
}

}  // namespace

// The ports of the window's logic on Windows.
struct TxMain::Ports {
  // The host's requests go to its main window, named by the module record.
  struct Host : HostPort {
    TxMain* w;
    // The WM_USER protocol takes the argument in wParam and the request number in lParam. Without
    // a module record or a host window the answer is 0, which the text getters hand on as a null
    // pointer.
    LRESULT Send(WPARAM data, LPARAM request) {
      HWND host = w->VisModule ? w->VisModule->hwndParent : nullptr;
      return host ? SendMessageA(host, WM_USER, data, request) : 0;
    }
    int32_t GetListPos() override { return static_cast<int32_t>(Send(0, kIpcGetListPos)); }
    const char* GetPlaylistFile(int32_t i) override {
      return reinterpret_cast<const char*>(Send(static_cast<WPARAM>(i), kIpcGetPlaylistFile));
    }
    const char* GetPlaylistTitle(int32_t i) override {
      return reinterpret_cast<const char*>(Send(static_cast<WPARAM>(i), kIpcGetPlaylistTitle));
    }
    uint32_t GetVersion() override { return static_cast<uint32_t>(Send(0, kIpcGetVersion)); }
    std::u16string GetPlaylistFileWide(int32_t i) override {
      // 0 and 1 are what a host answers to a request it does not know: no address.
      const LRESULT answer = Send(static_cast<WPARAM>(i), kIpcGetPlaylistFileW);
      if (answer == 0 || answer == 1) return std::u16string();
      const wchar_t* text = reinterpret_cast<const wchar_t*>(answer);
      // Copies the text out of the host's memory. A wchar_t is 16 bits on Windows, so the units
      // carry over one to one.
      return std::u16string(text, text + wcslen(text));
    }
  };
  struct Chooser : FolderChooserPort {
    TxMain* w;
    std::string ChooseFolder(const std::string& title) override {
      // hwnd_ is read at the time of the call, since the ports are built before the window exists.
      return BrowseFolder(w->hwnd_, title.c_str());
    }
  };
  // The copy window that the main window made in FormCreate.
  struct Copier : CopyStarterPort {
    TxMain* w;
    void RunCopy(const std::string& playlist) override {
      // copy_ is null when the copy window could not be made; the request then does nothing.
      if (w->copy_) w->copy_->CopyCompilation(playlist);
    }
    bool CopyWindowVisible() override {
      return w->copy_ && IsWindowVisible(w->copy_->Hwnd()) != FALSE;
    }
  };
  struct Shell : ShellPort {
    TxMain* w;
    void OpenFolder(const std::string& path) override {
      ShellExecuteA(w->hwnd_, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
  };

  explicit Ports(TxMain* w) {
    host.w = w;
    chooser.w = w;
    copier.w = w;
    shell.w = w;
  }
  CompilationPorts All(TxMain* w) {
    return CompilationPorts{.files = files, .clock = clock, .random = random, .pump = pump,
                            .notices = notices, .host = host, .view = *w, .chooser = chooser,
                            .copier = copier, .shell = shell, .widePaths = widePaths,
                            .codec = codec};
  }

  WinFilePort files;
  WinClockPort clock;
  LcgRandomPort random;
  WinPumpPort pump;
  WinMessageBoxPort boxes;
  // Must stay below boxes: members are initialised in the order of their declaration, and this one
  // is built from it.
  MainBoxes notices{boxes};  // what the commands did, as the window's message boxes
  Host host;
  Chooser chooser;
  Copier copier;
  Shell shell;
  WinWidePathPort widePaths;
  WinAnsiCodec codec;
};

// logic_ is built from ports_ and copyButton_ from logic_, so the class must declare the three in
// that order. No window exists yet while this runs.
TxMain::TxMain()
    : ports_(new Ports(this)),
      logic_(new MainLogic(ports_->All(this))),
      copyButton_(new MainCopyButton(*logic_)) {}

// Returns null if the window or one of its controls cannot be made; self then goes out of scope
// and the destructor clears up whatever was created.
std::unique_ptr<TxMain> TxMain::Create(HINSTANCE instance) {
  // The library's own manifest asks for the common controls 6: the windows made inside its
  // context get themed buttons, whatever the host's manifest says.
  VisualStylesScope styles(instance);
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES |
                                              ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  RECT r = {0, 0, kMainClientWidth, kMainClientHeight};
  // Grows the rectangle by the frame and caption, so that the client area keeps the size the
  // layout is drawn for. left and top become negative, hence the subtractions.
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  RECT work;
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
    work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Centres in the work area, which leaves out the taskbar and need not start at 0. With a work
  // area from 0 to 1920, a window 360 wide would start at 780.
  int x = work.left + (work.right - work.left - w) / 2;
  int y = work.top + (work.bottom - work.top - h) / 2;
  std::unique_ptr<TxMain> self(new TxMain());
  // A window class takes a system colour as its index plus 1, so that index 0 is not mistaken for
  // no brush.
  HBRUSH background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  if (!self->CreateWindowObject(instance, {.exStyle = kExStyle,
                                           .style = kStyle,
                                           .caption = kMainCaption,
                                           .x = x, .y = y, .width = w, .height = h,
                                           .owner = nullptr,
                                           .background = background,
                                           .errorCaption = kMainCaption}) ||
      !self->CreateControls())
    return nullptr;
  SetTimer(self->hwnd_, kTimerId, kTimerMs, nullptr);
  // One hook serves the thread that creates the window. If a hook already stands, it keeps its
  // window and this one goes without dialog keys.
  if (!KeyboardHook) {
    KeyboardWindow = self->hwnd_;
    KeyboardHook = SetWindowsHookExA(WH_GETMESSAGE, DialogKeys, nullptr, GetCurrentThreadId());
  }
  return self;
}

bool TxMain::CreateControls() {
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd_, GWLP_HINSTANCE));
  font_ = SansSerifFont(11, DEFAULT_PITCH | FF_DONTCARE);
  // The table's order is also the tab order: the list, then New PlayList, Open Folder, Add Song,
  // Delete Song and Copy Mp3z.
  for (const ControlSpec& c : kMainLayout) {
    // The controls are direct children of the window, not of their group boxes, so their
    // WM_COMMAND and colour messages come straight to Handle.
    POINT at = ClientOrigin(c);
    const DWORD ex = c.id == kLV1 ? WS_EX_CLIENTEDGE : 0;
    HWND ctl =
        CreateWindowExA(ex, c.windowClass, c.text, c.style, at.x, at.y, c.width, c.height, hwnd_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    if (!ctl) return false;
    SetFont(ctl, font_.get());
  }
  // Group boxes go beneath the controls they hold.
  SetWindowPos(Item(kGB2), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // GB1 goes down last and so ends beneath GB2, which lies inside it.
  SetWindowPos(Item(kGB1), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // A width of 0 in the table marks a label that is sized to its text. Hints stay off here because
  // tips_ is not made yet.
  for (const ControlSpec& c : kMainLayout)
    if (c.width == 0) SetLabel(c.id, c.text, std::string(), false);

  ListView lv = List();
  lv.AddExtendedStyle(LVS_EX_FULLROWSELECT);
  lv.InsertColumn(0, "PL Num", 50, LVCFMT_LEFT);
  lv.InsertColumn(1, "Title", 256, LVCFMT_CENTER);

  int edges[kPanels];
  // These are right edges, not widths: 76, 152, 228 and 304. The last is then replaced by -1,
  // which stands for the bar's right border.
  for (int i = 0; i < kPanels; ++i) edges[i] = kPanelWidth * (i + 1);
  // The totals take the rest of the bar: "60m0s/100,00MB" is wider than one panel.
  edges[kPanels - 1] = -1;
  Status().SetParts(kPanels, edges);
  const char* panels[kPanels] = {"Tracks:", "", "Length/Size:", kStatusTotalsReset};
  for (int i = 0; i < kPanels; ++i) SetStatusPanel(i, panels[i]);

  tips_ = ToolTip(CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                  WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                  instance, nullptr));
  // A maximum width also lets long hints break into lines. If the tooltip window could not be
  // made, the main window carries on without hints.
  if (tips_) tips_.SetMaxTipWidth(600);
  FormCreate(instance);
  return true;
}

// The copy window belongs to the main window: made hidden with it, freed with it.
void TxMain::FormCreate(HINSTANCE instance) {
  // Needs hwnd_ as the owner, so it runs once the window stands. A failure leaves copy_ null and
  // does not stop the main window; Copier checks for it.
  copy_ = Tfcopy::Create(instance, hwnd_, copyButton_.get());
  // A plain pointer for other code; copy_ keeps the ownership, and the destructor clears this one
  // first.
  fcopy = copy_.get();
}

TxMain::~TxMain() {
  if (fcopy == copy_.get()) fcopy = nullptr;
  // Freed before the main window, because Windows destroys owned windows together with their
  // owner.
  copy_.reset();
  // Removes the hook if it serves this window; one that belongs to another TxMain stays.
  if (KeyboardHook && KeyboardWindow == hwnd_) {
    UnhookWindowsHookEx(KeyboardHook);
    KeyboardHook = nullptr;
    KeyboardWindow = nullptr;
  }
  if (hwnd_) KillTimer(hwnd_, kTimerId);
  DestroyWindowObject();
}

void TxMain::Show() { ShowWindow(hwnd_, SW_SHOWNORMAL); }

// ---------------------------------------------------------------------------------------------
// The view

void TxMain::SetLabel(int id, const std::string& caption, const std::string& hint, bool hintsOn) {
  HWND label = Item(id);
  SetWindowTextA(label, caption.c_str());
  // Labels size themselves to their text.
  HDC dc = GetDC(label);
  // A fresh device context holds the system font, so the label's own font must be selected or the
  // measured width would be wrong. The old one goes back before the release.
  HGDIOBJ old = SelectObject(dc, font_.get());
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  // The height comes from the font and not from the text, so an empty caption keeps a full line's
  // height.
  SetWindowPos(label, nullptr, 0, 0, size.cx, tm.tmHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(label, nullptr, TRUE);
  if (!tips_ || !hintsOn) return;
  // tipped_ holds the ids that already have a tool. A label is added to the tooltip once; later
  // calls replace its text.
  if (std::find(tipped_.begin(), tipped_.end(), id) != tipped_.end()) {
    tips_.UpdateTipText(hwnd_, label, hint.c_str());
  } else {
    tipped_.push_back(id);
    tips_.AddTool(hwnd_, label, hint.c_str());
  }
}

void TxMain::SetTrackLabel(const std::string& caption, const std::string& hint) {
  SetLabel(kSfPath, caption, hint, true);
}
void TxMain::SetPositionLabel(const std::string& caption, const std::string& hint) {
  SetLabel(kSfPos, caption, hint, true);
}
void TxMain::SetPlaylistLabel(const std::string& caption, const std::string& hint) {
  SetLabel(kBrsmF, caption, hint, true);
}

void TxMain::EnableButton(MainButton button, bool enabled) {
  HWND b = Item(ButtonId(button));
  // Calls EnableWindow on a real change alone, so repeated updates leave the button untouched.
  if ((IsWindowEnabled(b) != FALSE) != enabled) EnableWindow(b, enabled);
}

void TxMain::RepaintButton(MainButton button) {
  HWND b = Item(ButtonId(button));
  InvalidateRect(b, nullptr, TRUE);
  // UpdateWindow paints now instead of waiting for the message loop, so the new look shows even if
  // long work follows.
  UpdateWindow(b);
}

// The list does not draw while a refresh clears and fills it: a row drawn as it comes costs
// more than the whole fill.
void TxMain::BeginRows() { List().SetRedraw(false); }

// Drawn at once: a box that follows (the refresh's report) must not stand over an empty list.
void TxMain::EndRows() {
  List().SetRedraw(true);
  InvalidateRect(List().Hwnd(), nullptr, TRUE);
  UpdateWindow(List().Hwnd());
}

void TxMain::ClearRows() {
  List().DeleteAllItems();
  entries_.clear();
}

void TxMain::AddRow(const std::string& number, const std::string& title, const EntryRef& entry) {
  ListView lv = List();
  const int at = lv.InsertItem(static_cast<int>(entries_.size()), number);
  // If the list refuses the row, entries_ gets nothing either, so row numbers and entries stay in
  // step.
  if (at < 0) return;
  lv.SetItemText(at, 1, title);
  // Inserted at the index the list reports, not simply appended, since SelectedEntry uses the
  // list's row number as the index here.
  entries_.insert(entries_.begin() + at, entry);
}

int TxMain::RowCount() { return List().ItemCount(); }

bool TxMain::SelectedEntry(EntryRef* entry) {
  const int row = List().FirstSelected();
  // Nothing selected gives a negative row; *entry is then left as it was.
  if (row < 0 || row >= static_cast<int>(entries_.size())) return false;
  *entry = entries_[row];
  return true;
}

void TxMain::SetStatusPanel(int panel, const std::string& text) {
  const std::string centred = "\t" + text;  // one tab centres a panel's text
  Status().SetText(panel, centred);
}

HWND TxMain::Item(int id) const {
  auto it = items_.find(id);
  if (it != items_.end()) return it->second;
  HWND h = GetDlgItem(hwnd_, id);
  // A handle that was not found is not stored, so a lookup made before the control exists does not
  // spoil later ones.
  if (h) items_[id] = h;
  return h;
}

ListView TxMain::List() const { return ListView(Item(kLV1)); }
StatusBar TxMain::Status() const { return StatusBar(Item(kSB1)); }

// ---------------------------------------------------------------------------------------------
// Messages

LRESULT TxMain::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      // lp is the control's handle. Menu commands have none, nor does Escape, which the dialog
      // manager sends as IDCANCEL and for which no control exists here.
      if (HIWORD(wp) == BN_CLICKED && lp) Click(LOWORD(wp));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Labels and group boxes on the window's face, in the window's text colour.
      HDC dc = reinterpret_cast<HDC>(wp);
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      // A system brush belongs to Windows and must not be deleted.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // The dialog manager asks this when Enter is pressed. The window is not of the dialog class,
    // so it must name Add Song as the default button itself.
    case DM_GETDEFID:
      return MAKELRESULT(kXpb1, DC_HASDEFID);
    case WM_TIMER:
      if (wp == kTimerId) logic_->TimerTick();
      return 0;
    // Returns without Default, which would destroy the window; the object and its controls live on
    // until the destructor.
    case WM_CLOSE:
      FormCloseQuery();
      FormClose();
      return 0;
    case WM_SHOWWINDOW:
      // wp is 0 when the window is being hidden, so hiding by any route sets WindowClosed, not
      // just WM_CLOSE.
      if (!wp) FormHide();
      break;
    case WM_NCDESTROY:
      // The child handles are dead by now, and Item must not hand them out again.
      items_.clear();
      break;
  }
  return Default(msg, wp, lp);
}

void TxMain::Click(int id) {
  // A disabled button is ignored even if its command still arrives, and so is an id without a
  // control, as a null handle counts as not enabled. Labels do get past this test, because
  // STN_CLICKED has the same value as BN_CLICKED, but the loop below matches none of them.
  if (!IsWindowEnabled(Item(id))) return;
  for (MainButton b : {MainButton::NewPlayList, MainButton::AddSong, MainButton::DeleteSong,
                       MainButton::OpenFolder, MainButton::CopyMp3z}) {
    if (ButtonId(b) == id) logic_->Click(b);
  }
}

// Closing only hides the window; the host ends the module at its next Render.
void TxMain::FormCloseQuery() { WindowClosed = true; }

void TxMain::FormClose() {
  WindowClosed = true;
  // Hiding sends WM_SHOWWINDOW, which sets WindowClosed once more through FormHide; the repeat is
  // harmless.
  ShowWindow(hwnd_, SW_HIDE);
}

void TxMain::FormHide() { WindowClosed = true; }

}  // namespace brsm

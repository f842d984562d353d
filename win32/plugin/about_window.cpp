/*
 * Puts up a fixed-size topmost box with a framed picture and three text labels, and holds its
 * caller until the box is closed. Create sizes and centres the window, builds the child controls
 * from one table and then decodes the picture; ShowModal afterwards runs a message loop of its
 * own. Handle and that loop share closed_: closing only sets the flag, the loop ends on it, and
 * the window is hidden but lives until the object is destroyed. The controls are plain STATIC
 * windows whose look comes from the parent, which draws the frame and picture and supplies the
 * labels' colours.
 */
#include "about_window.h"

#include <cstring>
#include <vector>

#include "brasmolt/jpeg_picture.h"
#include "win_ports.h"

namespace brsm {
namespace {

const char kCaption[] = "brasmolt created by Quorvane";
const char kPictureName[] = "tavrin_jpg";
const char kPictureType[] = "JPEG";
// The caption of the box that reports a picture that cannot be shown, or an error of a handler.
const char kErrorCaption[] = "vis_brsm";
// The client area at 96 DPI, without the frame. Create scales it: at 120 DPI, 289 by 326 becomes
// 361 by 408.
const int kClientWidth = 289;
const int kClientHeight = 326;
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
const DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;

// The labels' texts are Windows-1251 (Cyrillic) bytes.
const char kCreatorText[] = "\xD1\xFA\xE7\xE4\xE0\xF2\xE5\xEB:";  // "Създател:"
const char kMakerText[] = "\xC1\xF0\xE0\xF1\xEC\xEE\xEB\xF2";     // "Брасмолт"
const char kContactText[] =
    "IRC Server: irc.example.org\r\n"
    "Channel:#brasmolt\r\n"
    "NickName: brasmolt\r\n"
    "ANickName:brsm";

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kRed = RGB(255, 0, 0);

// The ids run on from 101 to 105. Each is given to its control at creation and comes back in the
// drawing and colour messages, where it selects what to paint.
enum ControlId { kB1 = 101, kImg1, kL1, kL2, kL3 };
enum class Kind { Bevel, Image, Label };

// The window's controls, in pixels at 96 dots per inch. Labels take the size of their text; one
// that keeps its right edge grows to the left when a font draws it wider than designed (the
// name's label stays clear of the name beside it).
struct ControlRow {
  int id;
  Kind kind;
  const char* text;
  int left, top, width, height;
  // Read for labels alone; DrawControl paints the other kinds without it.
  COLORREF color;
  bool keepRightEdge;
};
// The frame reaches from 1 to 288 across and the picture from 4 to 284, so the frame's edge stays
// visible around it. The first label ends at 36 + 52 = 88, four pixels before the second.
const ControlRow kControls[] = {
    {kB1, Kind::Bevel, "", 1, 2, 287, 238, 0, false},
    {kImg1, Kind::Image, "", 4, 5, 280, 231, 0, false},
    {kL1, Kind::Label, kCreatorText, 36, 246, 52, 13, kWhite, true},
    {kL2, Kind::Label, kMakerText, 92, 246, 147, 13, kRed, false},
    {kL3, Kind::Label, kContactText, 92, 267, 116, 52, kWhite, false},
};

const ControlRow* RowOf(int id) {
  for (const auto& row : kControls)
    if (row.id == id) return &row;
  return nullptr;
}

// Falls back to 96, at which the scaling leaves every size as designed.
int ScreenDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// The pixels are copied in one block, so the decoder's rows must be padded to four bytes as the
// section's are: a row of 281 pixels has 843 bytes and takes 844.
HBITMAP DibSection(const DibPicture& pic) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pic.width;
  info.bmiHeader.biHeight = -pic.height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  std::memcpy(bits, pic.bits.data(), pic.bits.size());
  GdiFlush();
  return bitmap;
}

// The thread's visible, enabled top-level windows other than `except`.
struct EnabledWindows {
  HWND except;
  std::vector<HWND> found;
};

// Windows that are already disabled are left out, so that ShowModal does not enable them when it
// ends.
BOOL CALLBACK CollectEnabled(HWND hwnd, LPARAM lp) {
  auto* list = reinterpret_cast<EnabledWindows*>(lp);
  if (hwnd != list->except && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd))
    list->found.push_back(hwnd);
  return TRUE;
}

}  // namespace

HBITMAP LoadJpegResource(HMODULE module, const char* name, std::string* error) {
  HRSRC found = FindResourceA(module, name, kPictureType);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  // One test covers a failure of any of the three steps, since each passes null on to the next.
  if (!data) {
    *error = std::string("Resource ") + name + " not found";
    return nullptr;
  }
  DibPicture pic;
  if (!DecodeJpeg(data, SizeofResource(module, found), &pic, error)) return nullptr;
  HBITMAP bitmap = DibSection(pic);
  if (!bitmap) *error = "Cannot create a bitmap for the picture";
  return bitmap;
}

std::unique_ptr<TxAbout> TxAbout::Create(HINSTANCE instance) {
  const int dpi = ScreenDpi();
  RECT r = {0, 0, MulDiv(kClientWidth, dpi, 96), MulDiv(kClientHeight, dpi, 96)};
  // Grows the rectangle from client area to whole window. Its left and top may turn negative, so
  // the size is taken from differences.
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  std::unique_ptr<TxAbout> self(new TxAbout(instance));
  HBRUSH background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (!self->CreateWindowObject(instance, {.exStyle = kExStyle,
                                           .style = kStyle,
                                           .caption = kCaption,
                                           .x = x, .y = y, .width = w, .height = h,
                                           .owner = nullptr,
                                           .background = background,
                                           .errorCaption = kErrorCaption}))
    return nullptr;
  // A dialog frame: the window menu offers only Move and Close.
  if (HMENU menu = GetSystemMenu(self->hwnd_, FALSE)) {
    // The menu is this window's own copy, so the deletions change no other window.
    for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
      DeleteMenu(menu, command, MF_BYCOMMAND);
  }
  self->CreateControls();
  self->FormCreate();
  return self;
}

// The window goes first; the font and the picture that its controls use are freed after this body,
// with the members.
TxAbout::~TxAbout() { DestroyWindowObject(); }

void TxAbout::CreateControls() {
  const int dpi = ScreenDpi();
  auto scale = [dpi](int v) { return MulDiv(v, dpi, 96); };
  // MS Sans Serif 8 pt in the system's default character set.
  font_ = SansSerifFont(MulDiv(8, dpi, 72), DEFAULT_PITCH | FF_DONTCARE);
  HDC dc = GetDC(hwnd_);
  // Labels are measured in the font they are to be drawn with, or their text could be cut off.
  HGDIOBJ oldFont = SelectObject(dc, font_ ? font_.get() : GetStockObject(DEFAULT_GUI_FONT));
  HWND bevel = nullptr;
  for (const auto& row : kControls) {
    int x = scale(row.left), w = scale(row.width), h = scale(row.height);
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    if (row.kind == Kind::Label) {
      RECT text = {0, 0, 0, 0};
      DrawTextA(dc, row.text, -1, &text, DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
      // Needs the designed width, so it comes before w is replaced. A text 60 wide in the first
      // label moves x from 36 to 28, and the right edge stays at 88.
      if (row.keepRightEdge && text.right > w) x += w - text.right;
      w = text.right, h = text.bottom;
      style |= SS_LEFT | SS_NOPREFIX;
    } else {
      style |= SS_OWNERDRAW;
    }
    HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id));
    HWND control = CreateWindowExA(0, "STATIC", row.text, style, x, scale(row.top), w, h, hwnd_, id,
                                   instance_, nullptr);
    if (control && row.kind == Kind::Label) SetFont(control, font_.get());
    if (row.kind == Kind::Bevel) bevel = control;
  }
  // A font must not be deleted while a device context still has it selected.
  SelectObject(dc, oldFont);
  ReleaseDC(hwnd_, dc);
  // The frame lies behind the picture it surrounds.
  if (bevel) SetWindowPos(bevel, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Loads the picture; a picture that cannot be shown is reported in a box and leaves Img1 empty.
void TxAbout::FormCreate() {
  std::string error;
  picture_.reset(LoadJpegResource(instance_, kPictureName, &error));
  if (!picture_)
    WinMessageBoxPort().Show(error, kErrorCaption, BoxIcon::Stop, BoxButtons::Ok, true);
}

void TxAbout::DrawControl(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  if (item.CtlID == kB1) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    return;
  }
  BITMAP bm = {};
  HDC mem = picture_ ? CreateCompatibleDC(dc) : nullptr;
  // Without a picture, or when it cannot be read, the control is filled with black.
  if (!mem || !GetObjectA(picture_.get(), sizeof bm, &bm)) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, picture_.get());
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Stretched to fill the control: an exact copy at 96 DPI, smoothed when scaled.
  SetStretchBltMode(dc, (w == bm.bmWidth && h == bm.bmHeight) ? COLORONCOLOR : HALFTONE);
  // HALFTONE stretching needs the brush origin set again after the mode is chosen.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, r.left, r.top, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

void TxAbout::ShowModal() {
  if (!hwnd_) return;
  EnabledWindows others{hwnd_, {}};
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabled, reinterpret_cast<LPARAM>(&others));
  const std::vector<HWND>& disabled = others.found;
  for (HWND h : disabled) EnableWindow(h, FALSE);

  // Cleared at each call, or a second showing would end at once.
  closed_ = false;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  MSG msg;
  while (!closed_ && hwnd_) {
    // Takes messages for all of the thread's windows, so the disabled ones still repaint.
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // the caller's loop must see it too
      break;
    }
    if (got < 0) break;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }

  // The others are enabled before this window hides; otherwise the system would find none of them
  // fit to activate and could bring another program forward. One may have been destroyed
  // meanwhile, hence IsWindow.
  for (auto it = disabled.rbegin(); it != disabled.rend(); ++it)
    if (IsWindow(*it)) EnableWindow(*it, TRUE);
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void TxAbout::Activate() {
  if (hwnd_) SetForegroundWindow(hwnd_);
}

LRESULT TxAbout::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      closed_ = true;  // ShowModal returns; the caller destroys the window
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits itself: dragging a corner can send 0xF008, which the
      // mask turns into SC_SIZE, 0xF000.
      switch (wp & 0xFFF0) {
        case SC_SIZE:
        case SC_MINIMIZE:
        case SC_MAXIMIZE:
          return 0;  // a fixed dialog frame
      }
      break;
    case WM_CTLCOLORSTATIC:
      if (const ControlRow* row = RowOf(GetDlgCtrlID(reinterpret_cast<HWND>(lp)))) {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, row->color);
        // Matches the returned brush, so the text's background blends into the rest of the label.
        SetBkColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(GetStockObject(BLACK_BRUSH));
      }
      break;
    case WM_DRAWITEM:
      DrawControl(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
      return TRUE;
    // Ends the loop also when the window is destroyed without a WM_CLOSE.
    case WM_NCDESTROY:
      closed_ = true;
      break;
  }
  return Default(msg, wp, lp);
}

}  // namespace brsm

#include "main_window.h"

#include "plugin_globals.h"

namespace brsm {
namespace {

const char kClassName[] = "TxMain";
const char kCaption[] = "brasmolt v2.0 - Play List";
const int kClientWidth = 356;
const int kClientHeight = 278;
const DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
const DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

bool RegisterClassOnce(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXA wc = {};
  if (GetClassInfoExA(instance, kClassName, &wc)) return true;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClassName;
  return RegisterClassExA(&wc) != 0;
}

}  // namespace

TxMain* TxMain::Create(HINSTANCE instance) {
  if (!RegisterClassOnce(instance, &TxMain::Proc)) return nullptr;
  RECT r = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&r, kStyle, FALSE, kExStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  TxMain* self = new TxMain();
  if (!CreateWindowExA(kExStyle, kClassName, kCaption, kStyle, x, y, w, h, nullptr, nullptr,
                       instance, self)) {
    delete self;
    return nullptr;
  }
  return self;
}

TxMain::~TxMain() {
  if (hwnd_) {
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void TxMain::Show() { ShowWindow(hwnd_, SW_SHOWNORMAL); }

LRESULT CALLBACK TxMain::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  TxMain* self;
  if (msg == WM_NCCREATE) {
    self = static_cast<TxMain*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<TxMain*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  }
  return self ? self->Handle(msg, wp, lp) : DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT TxMain::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      FormClose();
      return 0;
    case WM_SHOWWINDOW:
      if (!wp) FormHide();
      break;
    case WM_NCDESTROY:
      hwnd_ = nullptr;
      break;
  }
  return DefWindowProcA(hwnd_, msg, wp, lp);
}

// Closing only hides the window; the host ends the module at its next Render.
void TxMain::FormClose() {
  WindowClosed = true;
  ShowWindow(hwnd_, SW_HIDE);
}

void TxMain::FormHide() { WindowClosed = true; }

}  // namespace brsm

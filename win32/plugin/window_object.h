// The registration of a window class, the link between a window and the object that handles its
// messages, and the guard that keeps every error of a handler inside the window procedure.
#pragma once

#include <windows.h>

#include <exception>

#include "brasmolt/error_report.h"
#include "win_ports.h"

namespace brsm {

// Registers the window class name of this module once; true when it is there.
inline bool RegisterClassOnce(HINSTANCE instance, const char* name, WNDPROC proc,
                              HBRUSH background) {
  WNDCLASSEXA wc = {};
  if (GetClassInfoExA(instance, name, &wc)) return true;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return RegisterClassExA(&wc) != 0;
}

// The object of window hwnd: on WM_NCCREATE the one passed to CreateWindowEx (then kept with the
// window), afterwards the one kept. Null for the messages that come before WM_NCCREATE.
template <typename T>
T* WindowObject(HWND hwnd, UINT msg, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    T* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return self;
  }
  return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// Runs a message handler; an error escaping it is shown in a stop box under caption, as the kind of
// error and its message (the text of the library's other error reports), and the message counts
// as handled: it never reaches the window system, which has no way to pass it on.
template <typename Handler>
LRESULT HandleGuarded(Handler&& handler, const char* caption) noexcept {
  try {
    return handler();
  } catch (...) {
    try {
      WinMessageBoxPort().Show(DescribeError(std::current_exception()), caption, BoxIcon::Stop,
                               BoxButtons::Ok, /*topmost=*/true);
    } catch (...) {
      // Nothing more can be said; the window goes on.
    }
  }
  return 0;
}

}  // namespace brsm

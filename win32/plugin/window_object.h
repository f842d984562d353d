// The plug-in's windows: one base that registers a window class, binds a window to the object
// that handles its messages, and keeps every error of a handler inside the window procedure.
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

// How a window is made: its frame, place and size, owner, the brush of its class, and the
// caption of the box that reports an error of its handler.
struct WindowFrame {
  DWORD exStyle;
  DWORD style;
  const char* caption;
  int x, y, width, height;
  HWND owner;
  HBRUSH background;
  const char* errorCaption;
};

// The base of a window object. Derived gives its class name (static const char* ClassName()) and
// its handler (LRESULT Handle(UINT, WPARAM, LPARAM)), and makes the base its friend. The window
// keeps its object from WM_NCCREATE on, every message after that runs Handle inside
// HandleGuarded, and the object forgets the window at WM_NCDESTROY. The object outlives its
// window: the owner that holds it destroys the window through it.
template <typename Derived>
class WindowBase {
 public:
  WindowBase(const WindowBase&) = delete;
  WindowBase& operator=(const WindowBase&) = delete;

  HWND Hwnd() const { return hwnd_; }

 protected:
  WindowBase() = default;
  ~WindowBase() { DestroyWindowObject(); }

  // Registers the class once and creates the window bound to this object; false when either
  // fails.
  bool CreateWindowObject(HINSTANCE instance, const WindowFrame& frame) {
    errorCaption_ = frame.errorCaption;
    if (!RegisterClassOnce(instance, Derived::ClassName(), &WindowBase::Proc, frame.background))
      return false;
    CreateWindowExA(frame.exStyle, Derived::ClassName(), frame.caption, frame.style, frame.x,
                    frame.y, frame.width, frame.height, frame.owner, nullptr, instance,
                    static_cast<Derived*>(this));
    return hwnd_ != nullptr;
  }

  // Unbinds the window and destroys it: its last messages go to the default procedure.
  void DestroyWindowObject() {
    if (!hwnd_) return;
    HWND hwnd = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }

  LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd_, msg, wp, lp); }

  HWND hwnd_ = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Derived* self;
    if (msg == WM_NCCREATE) {
      self = static_cast<Derived*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      if (self) static_cast<WindowBase&>(*self).hwnd_ = hwnd;
    } else {
      self = reinterpret_cast<Derived*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    // Before WM_NCCREATE, and after the object let its window go.
    if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
    WindowBase& base = *self;
    const LRESULT result =
        HandleGuarded([&] { return self->Handle(msg, wp, lp); }, base.errorCaption_);
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      base.hwnd_ = nullptr;
    }
    return result;
  }

  const char* errorCaption_ = "";
};

}  // namespace brsm

// TxAbout: the about window that the module's Config shows. Built afresh for every showing:
// creation loads the picture from the library's own JPEG resource; the caller shows the window
// modally and deletes it afterwards.
#pragma once

#include <windows.h>

#include <string>

namespace brsm {

// Decodes the resource `name` of type "JPEG" in `module` into a new top-down 24-bit DIB section
// that the caller owns. Null with *error set (the resource is missing, or libjpeg's message)
// when it cannot.
HBITMAP LoadJpegResource(HMODULE module, const char* name, std::string* error);

class TxAbout {
 public:
  // Creates the hidden window without an owner and runs FormCreate. Null when the window
  // cannot be created.
  static TxAbout* Create(HINSTANCE instance);
  ~TxAbout();

  // Shows the window and returns when the user has closed it. The thread's other windows are
  // disabled meanwhile, as for any modal window.
  void ShowModal();
  // Brings the open window to the front.
  void Activate();
  HWND Handle() const { return hwnd_; }

 private:
  explicit TxAbout(HINSTANCE instance) : instance_(instance) {}
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void CreateControls();
  void FormCreate();
  void DrawControl(const DRAWITEMSTRUCT& item);

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  HBITMAP picture_ = nullptr;  // Img1's picture; null when it could not be loaded
  bool closed_ = false;
};

}  // namespace brsm

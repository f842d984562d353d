// TxAbout: the about window that the module's Config shows. Built afresh for every showing:
// creation loads the picture from the library's own JPEG resource; the caller holds it, shows it
// modally and frees it afterwards.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "controls.h"
#include "window_object.h"

namespace brsm {

// Decodes the resource `name` of type "JPEG" in `module` into a new top-down 24-bit DIB section
// that the caller owns. Null with *error set (the resource is missing, or libjpeg's message)
// when it cannot.
HBITMAP LoadJpegResource(HMODULE module, const char* name, std::string* error);

class TxAbout : public WindowBase<TxAbout> {
 public:
  // Creates the hidden window without an owner and runs FormCreate. Null when the window
  // cannot be created.
  static std::unique_ptr<TxAbout> Create(HINSTANCE instance);
  ~TxAbout();

  // Shows the window and returns when the user has closed it. The thread's other windows are
  // disabled meanwhile, as for any modal window.
  void ShowModal();
  // Brings the open window to the front.
  void Activate();

 private:
  friend class WindowBase<TxAbout>;
  explicit TxAbout(HINSTANCE instance) : instance_(instance) {}
  static const char* ClassName() { return "TxAbout"; }
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void CreateControls();
  void FormCreate();
  void DrawControl(const DRAWITEMSTRUCT& item);

  HINSTANCE instance_;
  FontHandle font_;
  BitmapHandle picture_;  // Img1's picture; null when it could not be loaded
  bool closed_ = false;
};

}  // namespace brsm

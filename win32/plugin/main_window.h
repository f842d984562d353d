// TxMain: the plug-in's always-on-top play-list window.
#pragma once

#include <windows.h>

#include "winamp_vis.h"

namespace brsm {

class TxMain {
 public:
  static TxMain* Create(HINSTANCE instance);
  ~TxMain();

  void Show();
  HWND Handle() const { return hwnd_; }

  winampVisModule* VisModule = nullptr;  // the record last passed to Init or Render

 private:
  TxMain() = default;
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void FormClose();
  void FormHide();

  HWND hwnd_ = nullptr;
};

}  // namespace brsm

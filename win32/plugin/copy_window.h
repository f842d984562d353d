// Tfcopy: the copy window. It draws the rows, the caption and the countdown and forwards its
// events to the copy engine (brasmolt/copy.h), which decides everything.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brasmolt/copy.h"
#include "controls.h"
#include "win_ports.h"
#include "window_object.h"

namespace brsm {

class Tfcopy : public WindowBase<Tfcopy>, public CopyView {
 public:
  // Creates the window hidden; owner is the main window in plug-in mode, or null. button is the
  // main window's "Copy Mp3z" button (plug-in mode), or null. files: the files the run works on,
  // or null for the window's own Windows files.
  static std::unique_ptr<Tfcopy> Create(HINSTANCE instance, HWND owner, CopyButtonHook* button,
                                        FilePort* files = nullptr);
  ~Tfcopy() override;

  CopyRunEnd CopyCompilation(std::string path) { return engine_->CopyCompilation(std::move(path)); }
  CopyEngine& Engine() { return *engine_; }

  // CopyView
  void Show() override;
  void Hide() override;
  void SetCaption(const std::string& caption) override;
  std::string Caption() override;
  void ClearRows() override;
  int AddRow() override;
  void SetRowPicture(int row, int picture) override;
  void SetRowDetails(int row, const CopyRowDetails& details) override;
  bool FirstSelectedRow(CopyRowDetails* details) override;
  void EnableList(bool enabled) override;
  void SetCountdown(bool on) override;

 private:
  friend class WindowBase<Tfcopy>;
  Tfcopy() = default;
  static const char* ClassName() { return "Tfcopy"; }
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  bool CreateControls(HINSTANCE instance);
  void xCloseTT();
  void FormCloseQuery();
  void lv1DblClick();
  // The list shows the rows added and changed since its last drawing, and the window its last
  // caption, at the next tick of the drawing timer (DrawLater), or at once (DrawRows). The scroll
  // to the last row follows in a message of its own (ScrollToLastRow).
  void DrawLater();
  void DrawRows();
  void ScrollToLastRow();
  void ShowCaption();
  void RowChanged(int row);
  // What the list draws in a cell: the picture of column 0, the title in column 1.
  void RowText(int row, int column, UINT mask, int* image, std::string* text) const;
  static LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                   DWORD_PTR data);

  ListView lv1_;
  ToolTip tip_;
  ImageListHandle imgl_;
  FontHandle font_;
  bool placed_ = false;
  bool drawPending_ = false;
  double drawMs_ = 0;  // how long the last drawing of the list took
  std::string caption_;       // the caption last set
  std::string shownCaption_;  // the caption the window has
  bool scrollPending_ = false;
  struct Row {
    int picture = 0;  // 0 failed (as each row starts), 1 copied
    bool hasDetails = false;
    CopyRowDetails details;  // the sub items
  };
  std::vector<Row> rows_;
  size_t shown_ = 0;  // the rows the list knows of

  WinFilePort files_;
  WinPumpPort pump_;
  WinClockPort clock_;
  LcgRandomPort random_;
  WinMessageBoxPort boxes_;
  std::unique_ptr<CopyEngine> engine_;
};

// The copy manager behind the export InitDLL: its own window over `files`, the run on a play
// list, the wait until the window is closed. Ends the process where the run asks for it (exit
// code 0). An error that nothing handled ends it too, as it ends the launcher: the window goes,
// the "Application Error" box names the error, exit code 1. Nothing leaves it.
void InitDllMain(const char* playlistPath, FilePort& files) noexcept;

}  // namespace brsm

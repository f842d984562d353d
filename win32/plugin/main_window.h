// TxMain: the plug-in's always-on-top play-list window. It draws the controls of its layout
// table and forwards clicks and ticks to the compilation logic of the core.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brasmolt/compilation.h"
#include "controls.h"
#include "winamp_vis.h"
#include "window_object.h"

namespace brsm {

class Tfcopy;

// One control of the window, in pixels at 96 DPI. x and y are relative to the parent named in
// `parent` (a group box, or the window's client area for none), as the layout is drawn up; the
// control itself is a child of the window.
struct ControlSpec {
  int id;
  const char* name;
  const char* parent;
  const char* windowClass;
  const char* text;
  int x, y, width, height;  // a label's width and height 0: sized to its text
  DWORD style;
};

extern const ControlSpec kMainLayout[];
extern const size_t kMainLayoutSize;
// The window's client area.
constexpr int kMainClientWidth = 356;
constexpr int kMainClientHeight = 278;

class TxMain : public WindowBase<TxMain>, public MainViewPort {
 public:
  // Creates the window hidden; null when that fails.
  static std::unique_ptr<TxMain> Create(HINSTANCE instance);
  ~TxMain() override;

  void Show();
  MainLogic& Logic() { return *logic_; }

  winampVisModule* VisModule = nullptr;  // the record last passed to Init or Render

  // MainViewPort
  void SetTrackLabel(const std::string& caption, const std::string& hint) override;
  void SetPositionLabel(const std::string& caption, const std::string& hint) override;
  void SetPlaylistLabel(const std::string& caption, const std::string& hint) override;
  void EnableButton(MainButton button, bool enabled) override;
  void RepaintButton(MainButton button) override;
  void BeginRows() override;
  void EndRows() override;
  void ClearRows() override;
  void AddRow(const std::string& number, const std::string& title,
              const EntryRef& entry) override;
  int RowCount() override;
  bool SelectedEntry(EntryRef* entry) override;
  void SetStatusPanel(int panel, const std::string& text) override;

 private:
  struct Ports;
  friend class WindowBase<TxMain>;

  TxMain();
  static const char* ClassName() { return "TxMain"; }
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  bool CreateControls();
  void SetLabel(int id, const std::string& caption, const std::string& hint, bool hintsOn);
  // A control's handle, looked up once per window: GetDlgItem asks the window manager each
  // time, and Render wants several of them 100 times a second.
  HWND Item(int id) const;
  ListView List() const;     // LV1
  StatusBar Status() const;  // SB1
  void Click(int id);
  void FormCreate(HINSTANCE instance);
  void FormCloseQuery();
  void FormClose();
  void FormHide();

  ToolTip tips_;
  FontHandle font_;
  std::vector<int> tipped_;            // labels whose hint is on
  mutable std::map<int, HWND> items_;  // the controls looked up, by identifier
  std::vector<EntryRef> entries_;  // the entry of each row, by row
  std::unique_ptr<Ports> ports_;
  std::unique_ptr<MainLogic> logic_;
  std::unique_ptr<MainCopyButton> copyButton_;
  std::unique_ptr<Tfcopy> copy_;  // the copy window, fcopy
};

}  // namespace brsm

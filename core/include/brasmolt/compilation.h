// The main window's logic: it follows the host's current song, runs the five commands on the
// compilation and rebuilds the list with its totals. The window itself (win32/plugin) only draws
// and forwards; everything it decides lives here, behind the ports below.
#pragma once

#include <cstdint>
#include <string>

#include "brasmolt/copy.h"
#include "brasmolt/ports.h"

namespace brsm {

// The main window's state, one instance for the library's life.
struct Tbrasmolt_opt {
  int32_t TrackPos = 0;        // the host's current playlist index, from 0
  std::string TrackFile;       // that entry's file
  std::string TrackTitle;      // that entry's title as the host shows it
  std::string CompilationDir;  // as the folder chooser gave it
  std::string PlayListFile;    // CompilationDir + "\mp3pl.qsl", or empty
};

extern Tbrasmolt_opt MainOpt;
// Set once the user closed (or anything hid) the main window; never cleared while loaded.
extern bool WindowClosed;

// Texts the window shows.
extern const char kMainCaption[];        // "brasmolt v2.0 - Play List"
extern const char kChooseFolderTitle[];  // "Select Directory for Compilation:"
extern const char kMsgDirNotExists[];
extern const char kMsgAlreadyAdded[];
extern const char kMsgAddedOtherPln[];
extern const char kMsgNotMp3[];
extern const char kMsgFilesNotFound[];
extern const char kStatusTotalsReset[];  // "0m0s/0,00MB"

// ---------------------------------------------------------------------------------------------
// Ports

// The host player's three requests about its playlist. The texts belong to the host; null is an
// answer too (read as empty text).
class HostPort {
 public:
  virtual ~HostPort() = default;
  virtual int32_t GetListPos() = 0;
  virtual const char* GetPlaylistFile(int32_t index) = 0;
  virtual const char* GetPlaylistTitle(int32_t index) = 0;
};

enum class MainButton { AddSong, DeleteSong, NewPlayList, OpenFolder, CopyMp3z };

// The main window as the logic sees it.
class MainViewPort {
 public:
  virtual ~MainViewPort() = default;
  // Labels with their hints: the current title (sf_path), the position (sf_pos), the
  // compilation directory (brsm_f).
  virtual void SetTrackLabel(const std::string& caption, const std::string& hint) = 0;
  virtual void SetPositionLabel(const std::string& caption, const std::string& hint) = 0;
  virtual void SetPlaylistLabel(const std::string& caption, const std::string& hint) = 0;
  virtual void EnableButton(MainButton button, bool enabled) = 0;
  virtual void RepaintButton(MainButton button) = 0;
  // The list: rows of ("pln" + 1, title), each carrying its section's name.
  virtual void ClearRows() = 0;
  virtual void AddRow(const std::string& number, const std::string& title,
                      const std::string& section) = 0;
  virtual int RowCount() = 0;
  // The section of the selected row; false when no row is selected.
  virtual bool SelectedSection(std::string* section) = 0;
  // Status-bar panels 0 to 3.
  virtual void SetStatusPanel(int panel, const std::string& text) = 0;
};

// The shell's folder browser, owned by the main window. Empty when the user chose nothing.
class FolderChooserPort {
 public:
  virtual ~FolderChooserPort() = default;
  virtual std::string ChooseFolder(const std::string& title) = 0;
};

// The copy window that the main window owns: starts a copy run of a play list and returns when it
// has ended; tells whether the window is on screen.
class CopyStarterPort {
 public:
  virtual ~CopyStarterPort() = default;
  virtual void RunCopy(const std::string& playlist) = 0;
  virtual bool CopyWindowVisible() = 0;
};

// The shell opens a folder in its own window.
class ShellPort {
 public:
  virtual ~ShellPort() = default;
  virtual void OpenFolder(const std::string& path) = 0;
};

struct CompilationPorts {
  FilePort& files;
  ClockPort& clock;
  RandomPort& random;
  PumpPort& pump;
  MessageBoxPort& boxes;
  HostPort& host;
  MainViewPort& view;
  FolderChooserPort& chooser;
  CopyStarterPort& copier;
  ShellPort& shell;
};

// ---------------------------------------------------------------------------------------------
// Rules

// The title label: the first 20 characters followed by "..." in every case.
std::string TrackCaption(const std::string& title);
// The directory label: whole up to 50 characters, else the first 50 followed by "...".
std::string DirectoryCaption(const std::string& dir);
// Panel 3: "<minutes>m<seconds>s/<MB with two decimals and the locale's separator>MB".
std::string TotalsText(int64_t seconds, int64_t bytes, char decimalSeparator);

// A directory exists at the path ("" is none).
bool DirExists(FilePort& files, const std::string& path);
// A file that is not a directory exists at the path.
bool FileExists(FilePort& files, const std::string& path);
// The size its directory entry records, low 32 bits; 0 when nothing is there.
uint32_t FindFileSize(FilePort& files, const std::string& path);
// True when the path starts with a drive ("X:") or a share ("\\server\share") whose root cannot
// be seen right now: a file there is out of reach, not known to be gone.
bool RootUnreachable(FilePort& files, const std::string& path);

// ---------------------------------------------------------------------------------------------
// The main window's logic. One object per window; the state lives in MainOpt.

class MainLogic {
 public:
  explicit MainLogic(const CompilationPorts& ports) : p_(ports) {}

  // Asks the host for its current entry, updates the labels and the four buttons; 1 when
  // WindowClosed is set, else 0.
  int RefreshCurrentTrack();
  // The timer's tick: the refresh, the repaints, the waiting messages.
  void TimerTick();

  void NewPlayList();  // xpb3
  void AddSong();      // xpb1
  void DeleteSong();   // xpb2
  void OpenFolder();   // xpb4
  // xpb5. Refused while a run is in progress: a click that slipped through never starts a
  // second run inside the first.
  void CopyMp3z();
  // The copy engine asks for "Copy Mp3z" on or off (end of a run, countdown ticks). The button
  // stays off while the copy window is on screen or a run is in progress; the next refresh turns
  // it on once neither holds.
  void SetCopyButton(bool enabled);
  // From the start of Copy Mp3z's run until the copy run has returned, its final boxes included.
  bool CopyRunInProgress() const { return copyRunning_; }

  // Rebuilds the list and the totals from the play list. Raises IniWriteError.
  void RefreshList();
  // True (after telling the user) when the current song's file is listed already.
  bool IsAlreadyAdded();

 private:
  // Runs a command; a write error ends it with "Unable to write to <path>." in a stop box.
  template <typename Body>
  void Command(Body&& body);

  // "Copy Mp3z" may be on: two rows or more, the copy window hidden, no run in progress.
  bool CopyAllowed();

  CompilationPorts p_;
  bool copyRunning_ = false;
};

// The copy engine's hook on the main window's "Copy Mp3z" button.
class MainCopyButton : public CopyButtonHook {
 public:
  explicit MainCopyButton(MainLogic& logic) : logic_(logic) {}
  void SetCopyButtonEnabled(bool enabled) override { logic_.SetCopyButton(enabled); }

 private:
  MainLogic& logic_;
};

// What Render gives the host when there may be no window: the window's refresh when there is
// one, else only the close flag.
int RenderResult(MainLogic* logic);

}  // namespace brsm

// The main window's logic: it follows the host's current song, runs the five commands on the
// compilation and rebuilds the list with its totals. The window itself (win32/plugin) only draws
// and forwards; everything it decides lives here, behind the ports below.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "brasmolt/codepage.h"
#include "brasmolt/copy.h"
#include "brasmolt/playlist.h"
#include "brasmolt/ports.h"
#include "brasmolt/winpath.h"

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
// Add Song refused: the play list cannot hold the song's path. The reason, then the path.
std::string UnstorablePathText(const std::string& file, const std::string& why);
// Add Song refused: the play list's names are in another code page than the system's.
std::string ForeignCodePageText(uint32_t recorded, uint32_t ours);

// ---------------------------------------------------------------------------------------------
// Ports

// The host player's requests about its playlist. The texts belong to the host; null is an
// answer too (read as empty text).
class HostPort {
 public:
  virtual ~HostPort() = default;
  virtual int32_t GetListPos() = 0;
  virtual const char* GetPlaylistFile(int32_t index) = 0;
  virtual const char* GetPlaylistTitle(int32_t index) = 0;
  // The player's version (request 0): 0x50yx for 5.yx. A player that does not know a request
  // answers 1, a host may answer 0.
  virtual uint32_t GetVersion() = 0;
  // The entry's path in UTF-16 (request 214), empty when the answer is no text. Asked only of a
  // player whose version has the request (HasWideRequests); an answer of 0 or 1 is no address.
  virtual std::u16string GetPlaylistFileWide(int32_t index) = 0;
};

// Whether a player of that version answers the wide playlist requests: 5.13 (0x5013) and later.
// Earlier versions, and the answers 0 and 1 of a player that knows no version request, do not.
bool HasWideRequests(uint32_t version);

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
  // The list: rows of ("pln" + 1, title), each carrying its entry (section, occurrence, file).
  // A refresh brackets its clear and its fill with BeginRows and EndRows (also when a write error
  // ends it): the list need not draw in between. EndRows draws it.
  virtual void BeginRows() {}
  virtual void EndRows() {}
  virtual void ClearRows() = 0;
  virtual void AddRow(const std::string& number, const std::string& title,
                      const EntryRef& entry) = 0;
  virtual int RowCount() = 0;
  // The entry of the selected row; false when no row is selected.
  virtual bool SelectedEntry(EntryRef* entry) = 0;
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

// ---------------------------------------------------------------------------------------------
// What the commands find and do

// What the list refresh makes of an entry's file.
enum class EntryState {
  Present,      // a file stands there
  Gone,         // known gone: its folder is there and the file system answers "not found"
  NoFile,       // its "file" is no full path (such as "Unkn0wn"): it names no file
  Unavailable,  // it could not be looked at (its folder, drive or share is not there, access
                // denied, a network error, a folder stands at the path): it may well come back
};

struct EntryCheck {
  EntryState state = EntryState::Unavailable;
  std::string reason;  // why it is not Present, in words ("not found", "no folder ...")
};

// The rule of the refresh: only a Gone or NoFile entry may be erased; any other is kept and
// listed with its stored size and time.
EntryCheck CheckEntryFile(FilePort& files, const std::string& file);
inline bool Erasable(EntryState state) {
  return state == EntryState::Gone || state == EntryState::NoFile;
}

// What a refresh does with the entries that may be erased: the window's refresh erases them; a
// look (the terminal tool's ls, add and import) lists them as it lists the others.
enum class GoneEntries { Erase, Keep };

// One entry as a refresh saw it.
struct ListedEntry {
  PlaylistEntry entry;  // as read with the refresh's defaults
  EntryState state = EntryState::Present;
  std::string reason;
  bool erased = false;  // erased from the play list; every other entry has a row
  // Gone, but kept: another program changed or erased it while the refresh looked at the songs,
  // or the play list's names are in another code page (ListResult::foreignCodePage).
  bool kept = false;
};

// What a refresh found.
struct ListResult {
  bool ran = false;                  // false: no compilation directory, nothing was touched
  std::vector<ListedEntry> entries;  // every entry visited, in file order
  uint32_t listed = 0;               // the rows, as panel 1 shows them
  int64_t seconds = 0, bytes = 0;    // the totals of panel 3
  // The code page the header records (0: none); when it is not ours, nothing was erased.
  uint32_t codePage = 0;
  bool foreignCodePage = false;
};

// What a command did.
enum class Outcome {
  NothingDone,   // no folder, no song, no selection, cancelled: nothing was touched
  Done,          // New PlayList chose a folder, Delete Song erased its entry, a list was made
  NoDirectory,   // New PlayList: the chosen folder does not exist
  Added,         // Add Song wrote the entry
  AddedNotMp3,   // ... with the file's size and the time 0: the file is not MP3
  AlreadyAdded,  // Add Song refused: the file is listed already
  WriteFailed,   // the play list could not be written; the command stopped there
  Unstorable,    // Add Song refused: the play list cannot hold the song's path (reason says why)
  ForeignCodePage,  // Add Song refused: the play list's names are in another code page
  Changed,       // Delete Song: another program changed or erased the entry meanwhile; kept
};

// An entry that already lists the file that Add Song was asked to add.
struct Duplicate {
  std::string section;
  bool samePln = false;  // under the same playlist number
};

struct CommandResult {
  Outcome outcome = Outcome::NothingDone;
  std::string file;                   // the song (Add Song), the folder (New PlayList)
  std::string section;                // the entry added or erased
  std::string reason;                 // WriteFailed: "Unable to write to <path>"; Unstorable
  std::string lockFile;               // WriteFailed for the lock: the lock file
  bool lockBusy = false;              // ... held by another program as long as we waited
  uint32_t codePage = 0;              // ForeignCodePage: the one the play list records
  std::vector<EntryRef> changed;      // Erase: entries another program changed meanwhile; kept
  std::vector<Duplicate> duplicates;  // AlreadyAdded
  ListResult list;                    // the refresh that ended the command, if one ran
};

// The moments at which the main window tells the user something, each with its facts: the
// window shows its message boxes here (MainBoxes); a caller that only wants the results leaves
// them alone.
class CommandNotices {
 public:
  virtual ~CommandNotices() = default;
  virtual void DirectoryMissing(const std::string& dir) { (void)dir; }
  // Once per entry that lists the song already.
  virtual void AlreadyAdded(const Duplicate& entry) { (void)entry; }
  // After the entry was written, before the refresh that follows.
  virtual void NotMp3(const std::string& file) { (void)file; }
  // Once per refresh that erased entries, after the last one.
  virtual void EntriesErased(const std::vector<ListedEntry>& erased) { (void)erased; }
  // The write error that ended a command: "Unable to write to <path>".
  virtual void WriteFailed(const std::string& message) { (void)message; }
  // Add Song refused the song: the play list cannot hold its path.
  virtual void Unstorable(const std::string& file, const std::string& why) {
    (void)file, (void)why;
  }
  // Add Song refused the song: the play list records another code page.
  virtual void ForeignCodePage(uint32_t recorded, uint32_t ours) { (void)recorded, (void)ours; }
};

// The main window's message boxes: the caption of the window, no owner, top-most.
class MainBoxes : public CommandNotices {
 public:
  explicit MainBoxes(MessageBoxPort& boxes) : boxes_(boxes) {}
  void DirectoryMissing(const std::string& dir) override;
  void AlreadyAdded(const Duplicate& entry) override;
  void NotMp3(const std::string& file) override;
  void EntriesErased(const std::vector<ListedEntry>& erased) override;
  void WriteFailed(const std::string& message) override;
  void Unstorable(const std::string& file, const std::string& why) override;
  void ForeignCodePage(uint32_t recorded, uint32_t ours) override;

 private:
  MessageBoxPort& boxes_;
};

struct CompilationPorts {
  FilePort& files;
  ClockPort& clock;
  RandomPort& random;
  PumpPort& pump;
  CommandNotices& notices;
  HostPort& host;
  MainViewPort& view;
  FolderChooserPort& chooser;
  CopyStarterPort& copier;
  ShellPort& shell;
  WidePathPort& widePaths;
  // The code page the names are in: the system's ANSI code page, or the terminal tool's.
  const TextCodec& codec;
  // How long a write waits for the play list's lock.
  uint32_t lockWaitMs = kPlaylistLockWaitMs;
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

// ---------------------------------------------------------------------------------------------
// The main window's logic. One object per window; the window's state lives in MainOpt.

// A compilation: its folder and its play list.
struct CompilationPlace {
  std::string dir;
  std::string playlist;
};

// A song to add, as the host's playlist gives it.
struct Track {
  int32_t pos = 0;
  std::string file;
  std::string title;
};

// What RefreshCurrentTrack last learnt from the disk, and when it is due to look again. Render
// comes every 10 ms: the track's file and the compilation folder are looked at when either path
// changes, and otherwise at most every kLookEveryMs. A look that took kSlowLookMs or more (a
// sleeping network drive) stops Render's looks by age; the timer's tick still looks once its
// copy is kLookEveryMs old, so no state lags more than one tick.
class DiskLooks {
 public:
  static constexpr uint64_t kLookEveryMs = 250;
  static constexpr uint64_t kSlowLookMs = 50;

  // Whether a refresh at `now` must look at the disk for these paths.
  bool Due(const std::string& file, const std::string& dir, uint64_t now, bool tick) const;
  // Notes a look that started at `start` and ended at `end`.
  void Looked(const std::string& file, const std::string& dir, bool fileExists, bool dirExists,
              uint64_t start, uint64_t end);
  bool FileExists() const { return fileExists_; }
  bool DirExists() const { return dirExists_; }

 private:
  bool looked_ = false;
  std::string file_, dir_;
  bool fileExists_ = false, dirExists_ = false;
  uint64_t at_ = 0;
  bool slow_ = false;
};

// A label's caption and hint as last set, so that an unchanged text is not set again.
struct ShownLabel {
  bool set = false;
  std::string caption, hint;
  // True (and remembers the texts) when they differ from what the label shows.
  bool Change(const std::string& newCaption, const std::string& newHint);
};

class MainLogic {
 public:
  explicit MainLogic(const CompilationPorts& ports) : p_(ports) {}

  // A click on an enabled command button. Commands do not nest: a click that arrives while a
  // command runs (its refresh lets the window's messages through) waits until that command has
  // returned, and runs then if its button's rule still allows it (the command checks its own
  // conditions again as well). Copy Mp3z holds no one up: songs may be added and deleted while
  // a copy runs.
  void Click(MainButton button);

  // Asks the host for its current entry, updates the labels and the four buttons; 1 when
  // WindowClosed is set, else 0.
  int RefreshCurrentTrack() { return RefreshCurrentTrack(false); }
  // The timer's tick: the refresh, the repaints, the waiting messages.
  void TimerTick();

  // The window's commands, on MainOpt. Each tells the notices what the window shows at its
  // moment, and returns what it did.
  CommandResult NewPlayList();  // xpb3
  CommandResult AddSong();      // xpb1
  CommandResult DeleteSong();   // xpb2
  void OpenFolder();            // xpb4
  // xpb5. Refused while a run is in progress: a click that slipped through never starts a
  // second run inside the first.
  void CopyMp3z();
  // The copy engine asks for "Copy Mp3z" on or off (end of a run, countdown ticks). The button
  // stays off while the copy window is on screen or a run is in progress; the next refresh turns
  // it on once neither holds.
  void SetCopyButton(bool enabled);
  // From the start of Copy Mp3z's run until the copy run has returned, its final boxes included.
  bool CopyRunInProgress() const { return copyRunning_; }

  // Rebuilds the list and the totals from the play list of MainOpt, erasing the entries whose
  // files are known to be gone. Raises IniWriteError.
  ListResult RefreshList();
  // True (after telling the user) when the current song's file is listed already.
  bool IsAlreadyAdded();

  // The same work on a compilation given outright, for a caller that keeps no window state (the
  // terminal tool). A write error ends each with WriteFailed.
  CommandResult List(const CompilationPlace& place, GoneEntries gone);
  CommandResult Add(const CompilationPlace& place, const Track& song, GoneEntries gone);
  // Erases the entries (each only while it still names the file it was listed with) in one write.
  // Outcome Changed when none of them did; those that did not are in the result's list as kept.
  CommandResult Erase(const CompilationPlace& place, const std::vector<EntryRef>& entries,
                      GoneEntries gone);
  // A refresh that erases those of the given entries that may still be erased (each file looked
  // at again) and no other.
  CommandResult EraseGone(const CompilationPlace& place, const std::vector<EntryRef>& entries);

 private:
  // Runs a command's body; a write error ends it with WriteFailed, told to the notices.
  template <typename Body>
  CommandResult Command(Body&& body);
  int RefreshCurrentTrack(bool tick);
  void Run(MainButton button);
  // A button's rule, given whether the track's file and the compilation folder are there.
  bool Allows(MainButton button, bool trackFile, bool dir);
  // The refresh; with `only`, Erase erases no entry outside it. It works on `ini` when given
  // (the command's own view of the play list, read once), else on one of its own.
  ListResult Refresh(const CompilationPlace& place, GoneEntries gone,
                     const std::vector<EntryRef>* only, IniFile* ini = nullptr);
  // Runs an edit of the play list under its lock (EditPlaylist), the window answering meanwhile.
  template <typename Edit>
  auto Edit(IniFile& ini, Edit&& edit);
  std::vector<Duplicate> Duplicates(IniFile& ini, const Track& song);
  // The entries that list the song's file, without a look at the file.
  std::vector<Duplicate> ListedAlready(IniFile& ini, const Track& song);

  // "Copy Mp3z" may be on: two rows or more, the copy window hidden, no run in progress.
  bool CopyAllowed();

  // An 8-bit path made from the entry's wide path (for a name outside the code page, whose 8-bit
  // path names no file); empty when the host has no wide request or nothing fits.
  std::string WideTrackFile(int32_t pos);

  CompilationPorts p_;
  bool copyRunning_ = false;
  DiskLooks looks_;
  // The track's file as the last look found it, for the entry and the path the host gave then.
  int32_t lookedPos_ = 0;
  std::string trackFile_;
  ShownLabel trackLabel_, positionLabel_;
  bool running_ = false;               // a command is running
  std::vector<MainButton> waiting_;    // clicks that arrived meanwhile, in order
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

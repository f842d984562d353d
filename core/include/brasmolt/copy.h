// The copy engine: copies every song of a compilation play list into one target folder, one file
// after another in blocks of 64 KiB, and shows the run in the copy window (rows with a success
// or failure picture, the percentage in the caption, a final report, a 60-second countdown).
//
// A copy never touches a file that is already there and never leaves a short file under a song's
// name: each copy is written to a new temporary file in the target folder (PartialCopyName: "~brsm"
// and hexadecimal digits, never longer than the song's name), flushed to the disk and closed, and
// only then given the song's name by a rename that never replaces. A read or write error, a source
// that changes size or goes away, and a stop all count as "not copied" and remove the temporary
// file. A run notes its temporary files in a record of its own (TemporaryRecord) and removes what
// killed runs noted in theirs: never a file for its name alone, and never one a live run holds.
// A run holds its target folder open from its start (FilePort::HoldFolder): every copy is made,
// renamed and removed in the folder it opened, whatever happens to the folder's path meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "brasmolt/codepage.h"
#include "brasmolt/playlist.h"
#include "brasmolt/ports.h"
#include "brasmolt/temp_files.h"
#include "brasmolt/winpath.h"

namespace brsm {

// The copy engine's process-wide state (one instance each).
extern bool CopyAborted;  // the user's stop: set by a close request, read between blocks
extern bool InPlugin;     // true inside the host player; the copy manager's entry clears it
extern int CloseCount;    // seconds counted by the self-close countdown

constexpr size_t kCopyBlockSize = 65536;
constexpr int kCountdownSeconds = 60;
constexpr int kCopied = -1;
constexpr int kNotCopied = 0;

extern const char kCopyEngineBoxCaption[];  // "brasmolt[engine]"

// The name of a copy's temporary file, drawn afresh, for a target whose file name has
// `targetNameLength` characters: never longer than that, so that a target path the platform
// accepts gives a temporary path it accepts too. "~brsm" and 3 to 8 hexadecimal digits, as long as
// the target's name up to 13 characters; for a name shorter than 8 characters, "~" and digits to
// its length (too short to say whose it is: such a file is not taken for a leftover).
std::string PartialCopyName(size_t targetNameLength);
// Whether a file name has the shape of our temporary copies: "~brsm" and 3 to 8 lower-case
// hexadecimal digits, nothing else. The shape proves nothing: only a run's record does.
bool IsPartialCopyName(const std::string& name);

// Why an entry was not copied (kNone for a copy, or before anything was tried).
enum class CopyFailure {
  kNone,
  kSourceMissing,   // no file at the source's path (or a folder there)
  kNotRegularFile,  // a FIFO, a device, a socket at the source's path
  kReadError,       // the source could not be opened or read to its end
  kSourceChanged,   // the source changed size or went away while it was copied
  kWriteError,      // the temporary file could not be created, written or flushed
  kTargetIsFolder,  // a folder bears the copy's name
  kNoFreeName,      // the name and every numbered name were taken
  kBadName,         // the song's name is not one a file may have
  kStopped,         // the user's stop
  kDiffers,         // the copy read back differed from the source and was removed
  kEntryChanged,    // another program changed or erased the entry in the play list meanwhile
};

// What StreamCopyFile needs besides the two paths.
struct StreamCopyContext {
  StreamCopyContext(FilePort& f, PumpPort& p) : files(f), pump(p) {}
  FilePort& files;
  PumpPort& pump;
  // Called after each block with the bytes copied so far and the source's size (optional).
  std::function<void(uint64_t done, uint64_t total)> progress;
  // Another name to try when the target's name was taken while the copy ran: a full path, or ""
  // to give up (optional; without it a taken name means "not copied").
  std::function<std::string()> nextTarget;
  // The path the copy finally got (set when the result is kCopied).
  std::string published;
  // With a clock, the messages are looked at after a block only when kLookIntervalMs have
  // passed since the last look (the stop flag is still tested after every block): asking the
  // window system for messages costs more than copying a block where it is a server round trip.
  ClockPort* clock = nullptr;
  // Sees every block read from the source, in order, before it is written (optional).
  std::function<void(const void* data, size_t n)> data;
  // The path of the temporary file that the call wrote (set when it was created); the file is gone
  // when the call returns.
  std::string partial{};
  // Why the copy was not made (set when the result is kNotCopied).
  CopyFailure failure = CopyFailure::kNone;
  // Tried before the usual name (optional): see CopyPathRules::publishUnderLongName.
  std::function<bool(const std::string& source, const std::string& partial,
                     std::string* published)>
      publishUnderLongName;
  // The copy got the source's long name (set when the result is kCopied).
  bool publishedLong = false;
  // Where the temporary file is noted while it exists (optional; the copy run's record).
  TemporaryRecord* record = nullptr;
};
constexpr uint64_t kLookIntervalMs = 5;

// Copies source to a new file at target; kCopied (-1) or kNotCopied (0). Looks at CopyAborted
// after every block but the first, and at the window messages with it (with a clock, only once
// kLookIntervalMs have passed since the copy began or last looked: a small song's copy takes no
// look of its own); at CopyAborted once more when the copy is on the disk: a stop seen there still
// removes it. A folder at the target's name
// means "not copied".
int StreamCopyFile(const std::string& source, const std::string& target, StreamCopyContext& ctx);

// ---------------------------------------------------------------------------------------------
// The copy window as the run sees it: the list of rows, the caption, the countdown timer.

struct CopyRowDetails {
  std::string title, file, target;
};

class CopyView {
 public:
  virtual ~CopyView() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() = 0;
  virtual void ClearRows() = 0;
  // Adds a row at the end with the failure picture (0) and no sub items; its index.
  virtual int AddRow() = 0;
  virtual void SetRowPicture(int row, int picture) = 0;
  virtual void SetRowDetails(int row, const CopyRowDetails& details) = 0;
  // The first selected row's sub items (empty texts for a row that has none yet); false when no
  // row is selected.
  virtual bool FirstSelectedRow(CopyRowDetails* details) = 0;
  virtual void EnableList(bool enabled) = 0;
  // Switches the one-second timer of the countdown on or off.
  virtual void SetCountdown(bool on) = 0;

  // Progress of a run, for views that show more than the rows (optional).
  virtual void EntryStarted(int index, int count, const std::string& source) {
    (void)index, (void)count, (void)source;
  }
  virtual void BytesCopied(uint64_t done, uint64_t total) { (void)done, (void)total; }
  // A copy that was read back and differed from its source; it has been removed (optional).
  virtual void CopyDiffers(const std::string& source, const std::string& target) {
    (void)source, (void)target;
  }
  // An entry that was not copied, with the reason (optional); `target` is the path the copy
  // would have had.
  virtual void EntryNotCopied(const std::string& source, const std::string& target,
                              CopyFailure why) {
    (void)source, (void)target, (void)why;
  }
};

// The main window's "Copy Mp3z" button, in plug-in mode.
class CopyButtonHook {
 public:
  virtual ~CopyButtonHook() = default;
  virtual void SetCopyButtonEnabled(bool enabled) = 0;
};

// Where copies go when the play list is not on a local drive, and what counts as one.
struct CopyPathRules {
  // "C:\brasmolt\" on Windows; ends with the separator.
  std::string fallbackRoot;
  char separator = '\\';
  // Where a play list's own folder ends: after '\', '/' or ':' on Windows, after '/' on POSIX.
  PathSeparators folderSeparators = PathSeparators::kAnySeparator;
  // A path on a local drive: its own folder is the target.
  std::function<bool(const std::string& path)> onLocalDrive;
  // The code page of the play list's text, for the names of devices; windows-1252 when null.
  const TextCodec* codePage = nullptr;
  // A song stored by its short (8.3) path because its own name does not fit the code page: gives
  // the finished copy `partial` (in the target folder; flushed, and still open, with the sharing
  // that lets its path be renamed) the source's own long name, and the copy's path as the code
  // page can write it (the copy's short path) in *published. False when the
  // source is no such song, or that name is taken or cannot be made: the copy then gets its usual
  // name. Optional; set by the platform whose file names are wider than the play list's text.
  std::function<bool(const std::string& source, const std::string& partial,
                     std::string* published)>
      publishUnderLongName;
};
CopyPathRules WindowsCopyPathRules();

// What the command-line tool adds to a run; the copy window and the copy manager leave it unset.
struct CopyRunOptions {
  // The name a song gets in the target folder, from its file-name part and its position (from 1)
  // among `count` entries; before the changed-name rule.
  std::function<std::string(const std::string& name, int index, int count)> targetName;
  // Called with the target folder and the entries' source paths, in play-list order, before
  // anything is copied; false refuses the run: nothing is copied.
  std::function<bool(const std::string& folder, const std::vector<std::string>& sources)>
      beforeCopy;
  // Reads every copy back and compares its CRC-32 with the source's, computed while copying; a
  // copy that differs is removed and counts as not copied.
  bool verify = false;
  // Whether the song's copy is already at `target` (its name before any number is drawn); such
  // an entry is not copied again and counts as skipped, not as copied or not copied. `files`
  // reaches the target folder as the run holds it.
  std::function<bool(FilePort& files, const PlaylistEntry& entry, const std::string& target)>
      alreadyCopied;
  // Called after each copy that was made, with its entry as the run read it and the path the
  // copy got.
  std::function<void(const PlaylistEntry& entry, const std::string& target)> copied;
};

// The name with its position in front: "01 - name" for up to 99 entries, "001 - name" from 100.
std::string NumberedTargetName(const std::string& name, int index, int count);
// The CRC-32 register over a whole file (started at 0xFFFFFFFF, not inverted at the end); false
// when it cannot be read to its end.
bool FileCrc(FileReadPort& files, const std::string& path, uint32_t* crc);

// The file-name part of a path: what follows its last '\', '/' or ':'.
std::string CopyFileNamePart(const std::string& path);
// Whether a name may be created in the target folder: not empty, not made of dots only (".",
// ".."), not a device name of Windows ("CON", "nul.mp3", "COM1", "LPT².mp3", ...), no '\',
// '/', ':'. The name is text in `codePage` (windows-1252 when null): the device names with a
// superscript digit are judged by its characters, not by its bytes.
bool IsCopyableName(const std::string& name, const TextCodec* codePage = nullptr);
// name without its extension, "(", number, ")", the extension: a.b.mp3 -> a.b(7).mp3, song -> song(7).
std::string NumberedName(const std::string& name, uint32_t number);
// The short date as one folder name: every character that a name cannot hold becomes '-'.
std::string DateFolderName(const std::string& shortDate);
// The caption percentage: done / count * 100, rounded to the nearest, a half to the even one.
int CopyPercent(int done, int count);
// A view draws its list of rows at a pace while a run changes it, not at each change: the delay
// before the next drawing, given how long the last one took. kListDrawMinMs at least; where one
// drawing takes long (some window systems spend more on it than on the copy of a small song),
// long enough that drawing keeps to 1/kListDrawShare of the time; kListDrawMaxMs at most.
constexpr uint32_t kListDrawMinMs = 250, kListDrawMaxMs = 1000, kListDrawShare = 20;
uint32_t ListDrawDelayMs(double lastDrawMs);

std::string CopyDetailsText(const CopyRowDetails& details);
std::string NotCopiedText(int count);
extern const char kDuplicatedNamesText[];  // "Dublicated file names!\r\nAdded extra symbols!"

// The counts of the last run.
struct CopyRunReport {
  int entries = 0;
  int attempted = 0;  // entries whose copy was tried (fewer than entries after a stop)
  int changedNames = 0;
  int notCopied = 0;
  bool started = false;  // false: the play list was missing or the fallback folder declined
  bool refused = false;  // CopyRunOptions::beforeCopy refused the run
  int differed = 0;      // copies removed because they differed from their sources
  int skipped = 0;       // entries found copied already (CopyRunOptions::alreadyCopied)
};

enum class CopyRunEnd {
  Finished,
  EndProcess,  // standalone mode: the run asks to end the process with exit code 0
};

struct CopyPorts {
  FilePort& files;
  WaitingPumpPort& pump;
  ClockPort& clock;
  RandomPort& random;
  MessageBoxPort& boxes;
  CopyView& view;
  CopyButtonHook* button = nullptr;  // the main window's button, in plug-in mode
  CopyPathRules rules = WindowsCopyPathRules();
  CopyRunOptions options = {};
};

// The copy window's behaviour (the Windows class Tfcopy draws it and forwards its events here).
class CopyEngine {
 public:
  explicit CopyEngine(CopyPorts ports) : p_(std::move(ports)) {}

  // The copy run on a play list. The caller clears CopyAborted first. The path is the run's own
  // from its start: the run lets window messages through, which may change the caller's.
  CopyRunEnd CopyCompilation(std::string path);
  // One tick of the countdown timer.
  void xCloseTT();
  // A request to close the window: stops a run, ends the countdown, hides the window. Always
  // refuses the close (false).
  bool FormCloseQuery();
  // A double-click in the list: the details of the first selected row.
  void lv1DblClick();

  const CopyRunReport& LastReport() const { return report_; }

 private:
  struct RunState;
  std::string TargetFolder(const std::string& path, bool* declined);
  CopyRunEnd StopBeforeStart();
  bool MayStart(RunState& run);
  void CopyEntry(RunState& run, int i);
  int CopyToTarget(RunState& run, const PlaylistEntry& entry, int i, std::string* target,
                   CopyFailure* why);
  void EndRun();
  CopyPorts p_;
  CopyRunReport report_;
};

// The copy manager's entry in standalone mode, after the window was made: clears the flags,
// runs the copy, then handles window messages until the run is over and the window is closed or
// has closed itself. Returns what the run asked for.
CopyRunEnd RunCopyManager(CopyEngine& engine, WaitingPumpPort& pump, const std::string& path);

}  // namespace brsm

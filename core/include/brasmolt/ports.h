// The ports through which the portable core reaches the platform. The core never includes
// <windows.h>: the Windows side (win32/) and the POSIX side (posix/) implement these, and the
// native unit tests implement them with fakes.
//
// Paths are Windows paths everywhere in the core: '\' separators, drive letters, 8-bit text in
// the system's ANSI code page, joined as plain text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brsm {

// ---------------------------------------------------------------------------------------------
// Files

struct FileStat {
  bool exists = false;
  bool directory = false;
  // Neither a regular file nor a folder: a device, a FIFO, a socket (POSIX), or a path that opens
  // a device (Windows). Such a thing is never read as a song or a list.
  bool special = false;
  uint64_t size = 0;
  int64_t mtime = 0;      // last write time: nanoseconds since 1970-01-01 00:00 UTC
  uint64_t identity = 0;  // file index (Windows) or device and inode (POSIX)
  bool read_only = false;  // marked read-only (Windows) or without any write permission (POSIX)
};

// A file found in a folder: its name (without the folder) and its last write time (as mtime).
struct FoundFile {
  std::string name;
  int64_t mtime = 0;
};

// A file opened for reading only; other programs may read it meanwhile but not write it.
// Closed when the object is destroyed.
class InFile {
 public:
  virtual ~InFile() = default;
  virtual bool Size(uint64_t* size) = 0;
  // Absolute position from the start. A seek past the end succeeds; a read there gives 0 bytes.
  virtual bool Seek(uint64_t pos) = 0;
  // Reads up to n bytes; *got is 0 at the end of the file. False on a read error.
  virtual bool Read(void* buf, size_t n, size_t* got) = 0;
  // The open file's identity, as Stat gives it for the file's path (FileStat::identity): a
  // reader compares the two to learn whether the path still names the file it read.
  virtual bool Identity(uint64_t* identity) = 0;
  // Whether its path names this file for as long as it is open: no other program can remove,
  // rename or replace it meanwhile (Windows: a file opened without delete sharing). False where
  // the platform gives no such promise; a reader that must know then looks at the path again.
  virtual bool HoldsItsPath() = 0;
};

// What a rename that must not replace anything found.
enum class RenameResult { Done, Exists, Failed };

// A file opened for writing. Destroying it without Commit closes it as it stands.
class OutFile {
 public:
  virtual ~OutFile() = default;
  virtual bool Write(const void* buf, size_t n) = 0;
  // Flushes the data to the disk and closes the file. False when any of it failed.
  virtual bool Commit() = 0;
  // Flushes the data to the disk; the file stays open. False when it failed.
  virtual bool Flush() = 0;
  // Gives the open file the name `to`, never over anything that stands there (Exists); the file
  // stays open under its new name. For a file that CreateNew made (on Windows the file that
  // Create opens has no delete access, which an existing file may not grant: Failed). Where the
  // platform can, the new name is on the disk when this returns Done (POSIX flushes the folder).
  // Held open, a new file cannot be taken by another program (a virus scanner, an indexer)
  // between its flush and its name, and the file system need not find it by its old name again.
  virtual RenameResult RenameNoReplace(const std::string& to) = 0;
  // Hands what was written since the last call to the disk without waiting for it, and waits
  // for what the call before handed over: long writes then keep little unwritten data, and the
  // flush of Commit stays short. A platform that cannot do it says so by doing nothing here.
  virtual void WriteBack() = 0;
  // The open file's identity, as Stat gives it for its path (FileStat::identity).
  virtual bool Identity(uint64_t* identity) = 0;
};

// A small file of our own that several programs share (a play list's lock file, a run's record
// of its temporary files), open for reading and writing and held under its lock: an exclusive
// byte-range lock on its first byte (Windows: LockFileEx; POSIX: an fcntl record lock, which is
// also what Wine makes of LockFileEx, so the programs of both exclude each other). The system
// releases the lock when the file is closed (destroying the object) and when its process ends,
// however it ends. Its bytes are read and written through this object alone.
class LockedFile {
 public:
  virtual ~LockedFile() = default;
  virtual bool Identity(uint64_t* identity) = 0;
  // The whole content.
  virtual bool ReadAll(std::string* bytes) = 0;
  // Replaces the whole content in place. Not flushed: what it records need only outlive the
  // process that wrote it.
  virtual bool Rewrite(std::string_view bytes) = 0;
  virtual bool Append(std::string_view bytes) = 0;
  // Removes the file while it is held, as long as its path still names it (the name goes at once
  // or, on Windows, as it is closed). Only for a file opened New or Existing.
  virtual bool Remove() = 0;
};

// How OpenLocked comes by its file.
enum class LockOpen {
  Any,       // the file, created when it is missing (a lock file that is never deleted)
  New,       // a new file: nothing may stand at the path
  Existing,  // a file that is there
};

// What OpenLocked found.
enum class LockOutcome {
  Locked,  // the file is open and its lock held
  Busy,    // another holder kept the lock for as long as we waited
  Failed,  // the file could not be opened or created, or is no regular file, or the lock failed
};

// What RemoveUnheld found.
enum class RemoveOutcome {
  Removed,
  Gone,        // nothing stands at the path
  Held,        // a program holds the file open (a writer at work)
  NotThatFile, // another file stands at the path now: left alone
  Failed,      // it could not be opened for the removal, or the removal failed
};

// What a look at a full path found (FilePort::Look).
enum class LookResult {
  Found,     // something stands at the path: `stat` says what
  NotFound,  // the file system answers "not found", and the folder that would hold it is there
  NoFolder,  // the folder that would hold it is not there (nor its drive or share, perhaps)
  Failed,    // the platform could not tell: access denied, a network error, ...
  NotAPath,  // the text is no full path: it names no file
};

struct FileLook {
  LookResult result = LookResult::Failed;
  FileStat stat;       // when Found
  std::string reason;  // when Failed: why, in the platform's words where it has them
};

// Reading files, and nothing else: what a reader of songs needs.
class FileReadPort {
 public:
  virtual ~FileReadPort() = default;
  // Opens an existing regular file read-only, sharing reads only, without waiting for a writer or
  // a device. Null when it cannot be opened or is no regular file (a FIFO, a device, a folder).
  virtual std::unique_ptr<InFile> OpenRead(const std::string& path) = 0;
};

// Every method is the platform's own: a port that wraps another and changes a few of them
// derives from ForwardingFilePort (forwarding_file_port.h).
class FilePort : public FileReadPort {
 public:
  // The same as OpenRead, but another program may replace the file (Replace) while it is open:
  // for files that are rewritten by an atomic replace, such as the play list.
  virtual std::unique_ptr<InFile> OpenReadReplaceable(const std::string& path) = 0;
  // False when the platform could not be asked; a missing path is exists = false, true result.
  virtual bool Stat(const std::string& path, FileStat* st) = 0;
  // Stat without the identity (left 0), for a caller that only asks what stands at the path:
  // cheaper where the identity costs an open of the file. A port where it costs nothing answers
  // as Stat does.
  virtual bool Probe(const std::string& path, FileStat* st) = 0;
  // Looks at a full path and tells a file known to be gone (NotFound: its folder is there and
  // the file is not) from one that could not be looked at. A port without a better way answers
  // with LookByProbing.
  virtual FileLook Look(const std::string& path) = 0;
  // Replaces `to` by `from` in one atomic step that survives a crash (the rename is durable).
  // When `to` exists, the new file keeps what the platform marks on it (hidden and system, the
  // permission bits) and is marked as changed (archive); a read-only `to` is not replaced. While
  // another program holds `to` open in a way that stops the replace (a virus scanner reading it),
  // the port tries again for a moment before it fails.
  virtual bool Replace(const std::string& from, const std::string& to) = 0;
  virtual bool Remove(const std::string& path) = 0;
  virtual bool MakeDir(const std::string& path) = 0;
  // The current time of the clock that stamps the files, in the unit of FileStat::mtime; 0 when
  // unknown (whoever compares file times with it then assumes the worst).
  virtual int64_t Now() = 0;
  // The files (no folders) in `folder` whose names begin with `prefix`, compared as the platform
  // compares names. Empty when the folder cannot be read.
  virtual std::vector<FoundFile> FindFiles(const std::string& folder,
                                           const std::string& prefix) = 0;
  // Creates a file that does not exist yet, for writing, shared with nobody for reading or
  // writing (Windows lets a rename by its path go). Null when anything (a file, a folder, a
  // symbolic link) stands at the path already, or on any other failure. While it is open the file
  // is held as a writer's: RemoveUnheld leaves it (Windows: the open refuses an open for delete
  // without sharing; POSIX: it carries an advisory lock).
  virtual std::unique_ptr<OutFile> CreateNew(const std::string& path) = 0;
  // The bytes that the user may still write on the volume that holds `folder`. False when the
  // platform cannot tell.
  virtual bool FreeSpace(const std::string& folder, uint64_t* bytes) = 0;

  // Opens the file at `path` as `how` says, never through a symbolic link as its last part, and
  // takes its lock (LockedFile), waiting up to waitMs while another holder has it. Null, with
  // the reason in *outcome, when it is not held.
  virtual std::unique_ptr<LockedFile> OpenLocked(const std::string& path, LockOpen how,
                                                 uint32_t waitMs, LockOutcome* outcome) = 0;
  // Removes the file at `path` only when it is the file of that identity and no program holds it
  // open as CreateNew's writer does: the file is opened for the removal in a way that such an
  // open refuses (Windows: delete access without sharing; POSIX: its advisory lock taken) and
  // removed through that open, no link followed as its last part.
  virtual RemoveOutcome RemoveUnheld(const std::string& path, uint64_t identity) = 0;
  // The path of the file that `path` names in the end, with the symbolic links on its way
  // followed, as a path of this port: where a file is rewritten by an atomic replace, so that a
  // link to it stays a link and the file it leads to gets the change. The path itself when it
  // holds no link, names nothing yet, or the final path cannot be written as a path of this port.
  virtual std::string FinalPath(const std::string& path) = 0;
  // The folder held open for a run that works in it: a port like this one, except that a file
  // directly in `folder` (a path that ends with its separator) is created, looked at, opened,
  // renamed and removed relative to the folder opened once here, following the links its path
  // holds now and no link as a file's own name (POSIX: openat, renameat2, fstatat with
  // AT_SYMLINK_NOFOLLOW; a link there is no regular file), so that a folder renamed or replaced
  // meanwhile changes nothing (Windows: the folder is held open without delete sharing, so that
  // it cannot be renamed or replaced while the port lives). Null when the folder cannot be opened.
  // The returned port uses this one for everything else and must not outlive it.
  virtual std::unique_ptr<FilePort> HoldFolder(const std::string& folder) = 0;
};

// The look of FilePort::Look made of Probe: it takes the full Windows paths of FolderOfFullPath
// and asks about the path, then about its folder.
FileLook LookByProbing(FilePort& files, const std::string& path);

// The rest of an opened file, appended to `bytes` (room for all of it is made first when the
// file tells its size). False when a read fails or `in` is null; the caller chooses how the file
// is opened (who else may use it meanwhile).
bool ReadToEnd(std::unique_ptr<InFile> in, std::string* bytes);

// ---------------------------------------------------------------------------------------------
// Clock and locale

class ClockPort {
 public:
  virtual ~ClockPort() = default;
  // The current local time as the user's locale writes a long time ("21:07:35", "9:07:35 PM").
  virtual std::string LongTimeText() = 0;
  // The current local date as the user's locale writes a short date.
  virtual std::string ShortDateText() = 0;
  // Milliseconds since midnight, local time.
  virtual uint32_t MillisecondsOfDay() = 0;
  // The decimal separator of the user's locale.
  virtual char DecimalSeparator() = 0;
  // A steadily increasing count of milliseconds, for timeouts and countdowns.
  virtual uint64_t TickMs() = 0;
};

// ---------------------------------------------------------------------------------------------
// Random numbers

class RandomPort {
 public:
  virtual ~RandomPort() = default;
  virtual void Seed(uint32_t seed) = 0;
  // A whole number from 0 to range - 1.
  virtual uint32_t Next(uint32_t range) = 0;
};

// ---------------------------------------------------------------------------------------------
// Message pump: lets the windows handle their waiting messages between steps of long work.

class PumpPort {
 public:
  virtual ~PumpPort() = default;
  virtual void ProcessMessages() = 0;
  // Runs a job that may take long (a flush, the removal of a large file, the parse of a long play
  // list) and keeps the messages handled until it has ended; its result, or what it raised. The
  // job may run on another thread: it touches nothing that the handled messages touch. Where
  // there are no windows, the job simply runs. `look` is each look at the messages meanwhile (a
  // pump that wraps another passes its own look); a job that ends before the first look is due
  // takes none. `beside`, when given, runs once on the calling thread as the job starts (where
  // the job runs on this thread, just before it): work of the caller's that need not wait for
  // the job's end. It touches nothing the job touches.
  virtual bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>& look,
                               const std::function<void()>& beside) = 0;
  // The same with nothing beside it.
  bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>& look) {
    return RunWhileLooking(job, look, nullptr);
  }
  // The same, looking through this pump's own ProcessMessages.
  bool RunWhileLooking(const std::function<bool()>& job) {
    return RunWhileLooking(job, [this] { ProcessMessages(); }, nullptr);
  }
};

// The pump of the copy manager, which also waits for the next message.
class WaitingPumpPort : public PumpPort {
 public:
  // Waits until a message arrives and handles it. False when the thread's message loop is told
  // to end (there will be nothing more to wait for); where there are no windows, at once.
  virtual bool HandleNextMessage() = 0;
};

// ---------------------------------------------------------------------------------------------
// Message boxes: no owner window; top-most unless told otherwise.

enum class BoxIcon { Information, Warning, Stop };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No, Other };

class MessageBoxPort {
 public:
  virtual ~MessageBoxPort() = default;
  virtual BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                         BoxButtons buttons, bool topmost = true) = 0;
};

}  // namespace brsm

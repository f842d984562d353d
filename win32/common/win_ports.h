// The ports on Windows.
#pragma once

#include "brasmolt/codepage.h"
#include "brasmolt/lcg_random.h"
#include "brasmolt/ports.h"
#include "brasmolt/winpath.h"

#include <memory>

namespace brsm {

// The system's words for a Windows error code (GetLastError), without the final period and line
// break; "error N" when the system has none.
std::string SystemErrorText(unsigned long code);

class WinFilePort : public FilePort {
 public:
  std::unique_ptr<InFile> OpenRead(const std::string& path) override;
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& path) override;
  bool Stat(const std::string& path, FileStat* st) override;
  bool Probe(const std::string& path, FileStat* st) override;
  FileLook Look(const std::string& path) override;
  bool Replace(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool MakeDir(const std::string& path) override;
  int64_t Now() override;
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& prefix) override;
  std::unique_ptr<OutFile> CreateNew(const std::string& path) override;
  bool FreeSpace(const std::string& folder, uint64_t* bytes) override;
  // LockFileEx on the first byte, tried again every few milliseconds while another holds it.
  std::unique_ptr<LockedFile> OpenLocked(const std::string& path, LockOpen how, uint32_t waitMs,
                                         LockOutcome* outcome) override;
  // Opened for delete and write without any sharing: a writer's open (CreateNew's, which shares
  // delete), or any other open, refuses it. Removed through that open.
  RemoveOutcome RemoveUnheld(const std::string& path, uint64_t identity) override;
  // Only a path whose last part is a reparse point (a symbolic link) is followed:
  // GetFinalPathNameByHandle, without its "\\?\" prefix.
  std::string FinalPath(const std::string& path) override;
  // The folder is held open without delete sharing, so that it cannot be renamed, removed or
  // replaced while the port lives; the paths stay as they are. A file in it that is a reparse
  // point (a symbolic link) is no regular file to its Stat.
  std::unique_ptr<FilePort> HoldFolder(const std::string& folder) override;
};

class WinClockPort : public ClockPort {
 public:
  std::string LongTimeText() override;
  std::string ShortDateText() override;
  uint32_t MillisecondsOfDay() override;
  char DecimalSeparator() override;
  uint64_t TickMs() override;
};

// Handles the waiting messages of the calling thread's windows.
class WinPumpPort : public WaitingPumpPort {
 public:
  WinPumpPort();
  // Ends the job thread: not to be destroyed while the loader lock is held (inside DllMain).
  ~WinPumpPort() override;
  WinPumpPort(const WinPumpPort&) = delete;
  WinPumpPort& operator=(const WinPumpPort&) = delete;

  void ProcessMessages() override;
  bool HandleNextMessage() override;
  // The job runs on another thread while this thread keeps handling messages: one thread of this
  // port's own, started at the first job and kept for the next ones (a copy run flushes each of
  // its files there, and a new thread for each costs more than the flush of a small file).
  using WaitingPumpPort::RunWhileLooking;
  bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>& look,
                       const std::function<void()>& beside) override;

 private:
  struct JobThread;
  std::unique_ptr<JobThread> jobs_;
};

// The system's ANSI code page, the one the *A functions take their texts in.
class WinAnsiCodec : public TextCodec {
 public:
  std::string Name() const override;
  uint32_t Number() const override;
  bool FromUtf8(const std::string& utf8, std::string* out) const override;
  std::string ToUtf8(const std::string& text) const override;
};

// The system's names of a file given as UTF-16: the ANSI code page's fit and the short (8.3)
// path.
class WinWidePathPort : public WidePathPort {
 public:
  bool ToAnsi(const std::u16string& text, std::string* out) override;
  std::u16string ShortPath(const std::u16string& path) override;
};

// CopyPathRules::publishUnderLongName on Windows: a source named by a short path whose long name
// does not fit the ANSI code page gives the finished copy that long name (written with the wide
// API), and the copy's short path as its 8-bit path.
bool PublishUnderLongName(const std::string& source, const std::string& partial,
                          std::string* published);

class WinMessageBoxPort : public MessageBoxPort {
 public:
  BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                 BoxButtons buttons, bool topmost) override;
};

}  // namespace brsm

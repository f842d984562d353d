// The ports on Linux: what the native tests and the command-line tool run on.
#pragma once

#include <map>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "brasmolt/lcg_random.h"
#include "brasmolt/ports.h"

namespace brsm {

// Files on a POSIX file system. A Windows path "X:\a\b" maps to <folder of X>/a/b when a folder
// is given for drive X; any other path is taken as a native path unchanged.
class PosixFilePort : public FilePort {
 public:
  PosixFilePort() = default;
  explicit PosixFilePort(std::map<char, std::string> drives) : drives_(std::move(drives)) {}

  // The native path that a path of the core names ("" when its drive is not mapped).
  std::string Native(const std::string& path) const;

  std::unique_ptr<InFile> OpenRead(const std::string& path) override;
  // A rename replaces a file that is open, so every file opened for reading is replaceable.
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& path) override;
  bool Stat(const std::string& path, FileStat* st) override;
  // The identity comes with the rest: the same as Stat.
  bool Probe(const std::string& path, FileStat* st) override;
  // A path of a mapped drive is looked at in its folder; a drive that is not mapped, and any
  // share (\\server\share), is not here: NoFolder. Native paths start with '/'.
  FileLook Look(const std::string& path) override;
  // Keeps the replaced file's permission bits; a file without any write permission counts as
  // read-only and is not replaced.
  bool Replace(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool MakeDir(const std::string& path) override;
  int64_t Now() override;
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& prefix) override;
  std::unique_ptr<OutFile> CreateNew(const std::string& path) override;
  bool FreeSpace(const std::string& folder, uint64_t* bytes) override;
  std::unique_ptr<LockedFile> OpenLocked(const std::string& path, LockOpen how, uint32_t waitMs,
                                         LockOutcome* outcome) override;
  RemoveOutcome RemoveUnheld(const std::string& path, uint64_t identity) override;
  // A path of a mapped drive stays one when the final file lies under a mapped folder (else the
  // path is given back as it is); a native path becomes the resolved native path.
  std::string FinalPath(const std::string& path) override;
  std::unique_ptr<FilePort> HoldFolder(const std::string& folder) override;

 private:
  std::map<char, std::string> drives_;
};

// Local time and the "C" locale's formats (24-hour long time, dd.mm.yyyy short date, ',').
class PosixClockPort : public ClockPort {
 public:
  std::string LongTimeText() override;
  std::string ShortDateText() override;
  uint32_t MillisecondsOfDay() override;
  char DecimalSeparator() override { return ','; }
  uint64_t TickMs() override;
};

}  // namespace brsm

// The ports on Linux: what the native tests and the command-line tool run on.
#pragma once

#include <map>
#include <string>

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
  std::unique_ptr<OutFile> Create(const std::string& path) override;
  bool Stat(const std::string& path, FileStat* st) override;
  bool Replace(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool MakeDir(const std::string& path) override;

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

// The same generator as the Windows side, so a seed gives the same draws everywhere.
class LcgRandomPort : public RandomPort {
 public:
  void Seed(uint32_t seed) override { state_ = seed; }
  uint32_t Next(uint32_t range) override;

 private:
  uint32_t state_ = 0;
};

}  // namespace brsm

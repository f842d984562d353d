#include "brasmolt/posix_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "brasmolt/winpath.h"

namespace brsm {
namespace {

class PosixInFile : public InFile {
 public:
  explicit PosixInFile(int fd) : fd_(fd) {}
  ~PosixInFile() override { ::close(fd_); }
  bool Size(uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  bool Seek(uint64_t pos) override {
    if (pos > static_cast<uint64_t>(INT64_MAX)) return false;
    return ::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) >= 0;
  }
  bool Read(void* buf, size_t n, size_t* got) override {
    // A signal (Ctrl+C) that interrupts a read ends it as a failed read: a read that waits on a
    // slow device must not hold a stop request back.
    ssize_t r = ::read(fd_, buf, n);
    if (r < 0) return false;
    *got = static_cast<size_t>(r);
    return true;
  }
  bool Identity(uint64_t* identity) override;
  // A POSIX file can be renamed, removed or replaced by its path while it is open.
  bool HoldsItsPath() override { return false; }

 private:
  int fd_;
};

RenameResult RenameNoReplaceNative(const std::string& from, const std::string& to);

class PosixOutFile : public OutFile {
 public:
  // fd: the file open for writing at `native`; `port` gives other paths their native form.
  PosixOutFile(int fd, const PosixFilePort& port, std::string native)
      : fd_(fd), port_(port), native_(std::move(native)) {}
  PosixOutFile(const PosixOutFile&) = delete;
  PosixOutFile& operator=(const PosixOutFile&) = delete;
  ~PosixOutFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Write(const void* buf, size_t n) override {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
      ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
      written_ += static_cast<uint64_t>(w);
    }
    return true;
  }
  void WriteBack() override {
#ifdef SYNC_FILE_RANGE_WRITE
    if (written_ > handed_) {
      ::sync_file_range(fd_, static_cast<off_t>(handed_), static_cast<off_t>(written_ - handed_),
                        SYNC_FILE_RANGE_WRITE);
    }
    if (handed_ > waited_) {
      ::sync_file_range(fd_, static_cast<off_t>(waited_), static_cast<off_t>(handed_ - waited_),
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER);
    }
    waited_ = handed_;
    handed_ = written_;
#endif
  }
  bool Commit() override {
    bool ok = ::fsync(fd_) == 0;
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    return ok;
  }
  bool Flush() override { return ::fsync(fd_) == 0; }
  // The file's path is renamed: an open file keeps its data under any name.
  RenameResult RenameNoReplace(const std::string& to) override {
    const std::string t = port_.Native(to);
    if (t.empty()) return RenameResult::Failed;
    const RenameResult r = RenameNoReplaceNative(native_, t);
    if (r == RenameResult::Done) native_ = t;
    return r;
  }

 private:
  int fd_;
  const PosixFilePort& port_;
  std::string native_;
  uint64_t written_ = 0, handed_ = 0, waited_ = 0;  // byte counts: written, handed to the disk, done
};

std::string ParentOf(const std::string& native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

}  // namespace

std::string PosixFilePort::Native(const std::string& path) const {
  if (StartsWithDrive(path)) {
    auto it = drives_.find(UpperAscii(path[0]));
    if (it == drives_.end()) return drives_.empty() ? path : std::string();
    std::string out = it->second;
    for (size_t i = 2; i < path.size(); ++i) out += path[i] == '\\' ? '/' : path[i];
    return out;
  }
  return path;
}

std::unique_ptr<InFile> PosixFilePort::OpenRead(const std::string& path) {
  std::string n = Native(path);
  if (n.empty()) return nullptr;
  // Without blocking: opening a FIFO for reading would wait for a writer. Only a regular file is
  // taken; a FIFO, a device (/dev/zero, a terminal) or a folder reads without end or not at all.
  int fd = ::open(n.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixInFile>(fd);
}

std::unique_ptr<InFile> PosixFilePort::OpenReadReplaceable(const std::string& path) {
  return OpenRead(path);
}

std::unique_ptr<OutFile> PosixFilePort::Create(const std::string& path) {
  std::string n = Native(path);
  if (n.empty()) return nullptr;
  int fd = ::open(n.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOutFile>(fd, *this, n);
}

namespace {

void Fill(const struct stat& st, FileStat* out) {
  out->exists = true;
  out->directory = S_ISDIR(st.st_mode);
  out->special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  out->size = static_cast<uint64_t>(st.st_size);
  out->mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out->identity = (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
  out->read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool PosixInFile::Identity(uint64_t* identity) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  FileStat fs;
  Fill(st, &fs);
  *identity = fs.identity;
  return true;
}

namespace {

bool IsShareForm(const std::string& path) {
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

}  // namespace

bool PosixFilePort::Stat(const std::string& path, FileStat* out) {
  *out = FileStat{};
  std::string n = Native(path);
  if (n.empty()) return true;
  struct stat st;
  if (::stat(n.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  Fill(st, out);
  return true;
}

bool PosixFilePort::Probe(const std::string& path, FileStat* out) { return Stat(path, out); }

FileLook PosixFilePort::Look(const std::string& path) {
  FileLook look;
  std::string native, folder;
  if (StartsWithDrive(path) || IsShareForm(path)) {
    // A Windows path: its drive is one of the mapped folders, or it is not here at all.
    const std::string windowsFolder = FolderOfFullPath(path);
    if (windowsFolder.empty()) {
      look.result = LookResult::NotAPath;
      return look;
    }
    native = StartsWithDrive(path) ? Native(path) : std::string();
    if (native.empty() || drives_.empty()) {
      look.result = LookResult::NoFolder;
      return look;
    }
    folder = Native(windowsFolder);
  } else if (!path.empty() && path[0] == '/') {
    native = path;
    folder = ParentOf(path);
  } else {
    look.result = LookResult::NotAPath;
    return look;
  }
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) {
    Fill(st, &look.stat);
    look.result = LookResult::Found;
    return look;
  }
  if (errno == ENOTDIR) {
    look.result = LookResult::NoFolder;
    return look;
  }
  if (errno != ENOENT) {
    look.result = LookResult::Failed;
    look.reason = std::strerror(errno);
    return look;
  }
  if (::stat(folder.c_str(), &st) == 0) {
    look.result = S_ISDIR(st.st_mode) ? LookResult::NotFound : LookResult::NoFolder;
  } else if (errno == ENOENT || errno == ENOTDIR) {
    look.result = LookResult::NoFolder;
  } else {
    look.result = LookResult::Failed;
    look.reason = std::strerror(errno);
  }
  return look;
}

bool PosixFilePort::Replace(const std::string& from, const std::string& to) {
  std::string f = Native(from), t = Native(to);
  if (f.empty() || t.empty()) return false;
  struct stat old;
  if (::stat(t.c_str(), &old) == 0) {
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      errno = EACCES;
      return false;
    }
    if (::chmod(f.c_str(), old.st_mode & 07777) != 0) return false;
  }
  if (::rename(f.c_str(), t.c_str()) != 0) return false;
  // Make the rename itself durable.
  int dir = ::open(ParentOf(t).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::unique_ptr<OutFile> PosixFilePort::CreateNew(const std::string& path) {
  std::string n = Native(path);
  if (n.empty()) return nullptr;
  int fd = ::open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixOutFile>(fd, *this, n);
}

bool PosixFilePort::FreeSpace(const std::string& folder, uint64_t* bytes) {
  std::string n = Native(folder);
  struct statvfs v;
  if (n.empty() || ::statvfs(n.c_str(), &v) != 0) return false;
  *bytes = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
  return true;
}

namespace {

RenameResult RenameNoReplaceNative(const std::string& f, const std::string& t) {
  int r = ::renameat2(AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a hard link never replaces either.
    r = ::link(f.c_str(), t.c_str());
    if (r == 0) ::unlink(f.c_str());
  }
  if (r != 0) return errno == EEXIST ? RenameResult::Exists : RenameResult::Failed;
  int dir = ::open(ParentOf(t).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return RenameResult::Done;
}

}  // namespace

bool PosixFilePort::Remove(const std::string& path) {
  std::string n = Native(path);
  return !n.empty() && ::unlink(n.c_str()) == 0;
}

bool PosixFilePort::MakeDir(const std::string& path) {
  std::string n = Native(path);
  return !n.empty() && ::mkdir(n.c_str(), 0777) == 0;
}

int64_t PosixFilePort::Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::vector<FoundFile> PosixFilePort::FindFiles(const std::string& folder,
                                                const std::string& prefix) {
  std::vector<FoundFile> out;
  std::string n = folder.empty() ? std::string(".") : Native(folder);
  if (n.empty()) return out;
  DIR* dir = ::opendir(n.c_str());
  if (!dir) return out;
  while (const struct dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size()) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    out.push_back({name, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec});
  }
  ::closedir(dir);
  return out;
}

std::string PosixClockPort::LongTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string PosixClockPort::ShortDateText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

uint32_t PosixClockPort::MillisecondsOfDay() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  std::time_t secs = tv.tv_sec;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return static_cast<uint32_t>(((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000 +
                               tv.tv_usec / 1000);
}

uint64_t PosixClockPort::TickMs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace brsm

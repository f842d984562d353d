#include "brasmolt/posix_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include "brasmolt/forwarding_file_port.h"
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

// A file of a port as the system reaches it: a name relative to an open folder (a held folder),
// or a native path (dir AT_FDCWD).
struct NativeAt {
  int dir = AT_FDCWD;
  std::string name;
};
// Where a port puts a path of the core; false when the path names nothing this port reaches.
using NativeAtOf = std::function<bool(const std::string& path, NativeAt* at)>;

RenameResult RenameNoReplaceAt(const NativeAt& from, const NativeAt& to);

// An advisory lock on a file's first byte, taken without waiting: 0, or the error (EAGAIN or
// EACCES while another holds a lock that conflicts). An open file description's own lock where
// the system has them (Linux): it conflicts with every other open of the file, in this process
// too, and with the record locks of other processes, which is what Wine takes for LockFileEx. A
// process's record lock elsewhere.
int LockFirstByte(int fd, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 1;
#ifdef F_OFD_SETLK
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
  if (errno != EINVAL) return errno;
#endif
  return ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : errno;
}

bool IsBusy(int error) { return error == EAGAIN || error == EACCES; }

uint64_t IdentityOf(const struct stat& st) {
  return (static_cast<uint64_t>(st.st_dev) << 40) ^ static_cast<uint64_t>(st.st_ino);
}

class PosixOutFile : public OutFile {
 public:
  // fd: the file open for writing at `at`; `where` places the paths it is renamed to.
  PosixOutFile(int fd, NativeAt at, NativeAtOf where)
      : fd_(fd), at_(std::move(at)), where_(std::move(where)) {}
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
  // The file's name is renamed: an open file keeps its data under any name.
  RenameResult RenameNoReplace(const std::string& to) override {
    NativeAt t;
    if (!where_(to, &t)) return RenameResult::Failed;
    const RenameResult r = RenameNoReplaceAt(at_, t);
    if (r == RenameResult::Done) at_ = std::move(t);
    return r;
  }
  bool Identity(uint64_t* identity) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    *identity = IdentityOf(st);
    return true;
  }

 private:
  int fd_;
  NativeAt at_;
  NativeAtOf where_;
  uint64_t written_ = 0, handed_ = 0, waited_ = 0;  // byte counts: written, handed to the disk, done
};

std::string ParentOf(const std::string& native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

void Fill(const struct stat& st, FileStat* out) {
  out->exists = true;
  out->directory = S_ISDIR(st.st_mode);
  out->special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
  out->size = static_cast<uint64_t>(st.st_size);
  out->mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out->identity = IdentityOf(st);
  out->read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Makes a rename or a new name durable: the folder that holds it is flushed.
void FlushFolderOf(const NativeAt& at) {
  if (at.dir != AT_FDCWD && at.name.find('/') == std::string::npos) {
    ::fsync(at.dir);
    return;
  }
  int dir = ::open(ParentOf(at.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// Opens a regular file for reading without waiting: opening a FIFO for reading would wait for a
// writer. A FIFO, a device (/dev/zero, a terminal) or a folder reads without end or not at all;
// `flags` may add O_NOFOLLOW.
std::unique_ptr<InFile> OpenReadAt(const NativeAt& at, int flags) {
  int fd = ::openat(at.dir, at.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return std::make_unique<PosixInFile>(fd);
}

// A new file, never through a link (O_EXCL refuses anything that stands at the name), held as a
// writer's by a lock on its first byte for as long as it is open.
std::unique_ptr<OutFile> CreateNewAt(const NativeAt& at, NativeAtOf where) {
  int fd = ::openat(at.dir, at.name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  if (LockFirstByte(fd, F_WRLCK) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlinkat(at.dir, at.name.c_str(), 0);
    errno = error;
    return nullptr;
  }
  return std::make_unique<PosixOutFile>(fd, at, std::move(where));
}

// Stat (following links, or not), as the port gives it: false only when the system could not be
// asked; a missing path is exists = false.
bool StatAt(const NativeAt& at, bool follow, FileStat* out) {
  *out = FileStat{};
  struct stat st;
  if (::fstatat(at.dir, at.name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR;
  Fill(st, out);
  return true;
}

RemoveOutcome RemoveUnheldAt(const NativeAt& at, uint64_t identity) {
  int fd = ::openat(at.dir, at.name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return RemoveOutcome::Gone;
    return errno == ELOOP ? RemoveOutcome::NotThatFile : RemoveOutcome::Failed;
  }
  struct stat st;
  RemoveOutcome out = RemoveOutcome::Failed;
  if (::fstat(fd, &st) != 0) {
    out = RemoveOutcome::Failed;
  } else if (!S_ISREG(st.st_mode) || IdentityOf(st) != identity) {
    out = RemoveOutcome::NotThatFile;
  } else if (const int e = LockFirstByte(fd, F_RDLCK); e != 0) {
    out = IsBusy(e) ? RemoveOutcome::Held : RemoveOutcome::Failed;
  } else {
    // The name still names the file that was opened (nothing of ours renames onto such a name).
    struct stat now;
    if (::fstatat(at.dir, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(now) != identity)
      out = RemoveOutcome::NotThatFile;
    else
      out = ::unlinkat(at.dir, at.name.c_str(), 0) == 0 ? RemoveOutcome::Removed
                                                         : RemoveOutcome::Failed;
  }
  ::close(fd);
  return out;
}

uint64_t MonotonicUs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

class PosixLockedFile : public LockedFile {
 public:
  PosixLockedFile(int fd, NativeAt at) : fd_(fd), at_(std::move(at)) {}
  ~PosixLockedFile() override { ::close(fd_); }  // the lock goes with the open
  PosixLockedFile(const PosixLockedFile&) = delete;
  PosixLockedFile& operator=(const PosixLockedFile&) = delete;

  bool Identity(uint64_t* identity) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    *identity = IdentityOf(st);
    return true;
  }
  bool ReadAll(std::string* bytes) override {
    bytes->clear();
    char buf[4096];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buf, sizeof buf, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      bytes->append(buf, static_cast<size_t>(n));
      at += n;
    }
  }
  bool Rewrite(std::string_view bytes) override {
    return ::ftruncate(fd_, 0) == 0 && WriteAt(bytes, 0);
  }
  bool Append(std::string_view bytes) override {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && WriteAt(bytes, st.st_size);
  }
  bool Remove() override {
    struct stat mine, there;
    if (::fstat(fd_, &mine) != 0 ||
        ::fstatat(at_.dir, at_.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(mine) != IdentityOf(there))
      return false;
    return ::unlinkat(at_.dir, at_.name.c_str(), 0) == 0;
  }

 private:
  bool WriteAt(std::string_view bytes, off_t at) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
      const ssize_t w = ::pwrite(fd_, p, n, at);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
      at += w;
    }
    return true;
  }
  int fd_;
  NativeAt at_;
};

std::unique_ptr<LockedFile> OpenLockedAt(const NativeAt& at, LockOpen how, uint32_t waitMs,
                                         LockOutcome* outcome) {
  *outcome = LockOutcome::Failed;
  int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (how == LockOpen::Any) flags |= O_CREAT;
  if (how == LockOpen::New) flags |= O_CREAT | O_EXCL;
  const int fd = ::openat(at.dir, at.name.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // Tried again every few milliseconds, until waitMs have passed.
  const uint64_t start = MonotonicUs(), wait = uint64_t{waitMs} * 1000;
  for (uint64_t pause = 1000;; pause = pause < 16000 ? pause * 2 : pause) {
    const int e = LockFirstByte(fd, F_WRLCK);
    if (e == 0) break;
    const uint64_t waited = MonotonicUs() - start;
    if (!IsBusy(e) || waited >= wait) {
      if (IsBusy(e)) *outcome = LockOutcome::Busy;
      ::close(fd);
      return nullptr;
    }
    ::usleep(static_cast<useconds_t>(std::min(pause, wait - waited)));
  }
  *outcome = LockOutcome::Locked;
  return std::make_unique<PosixLockedFile>(fd, at);
}

std::vector<FoundFile> FindFilesAt(int dirfd, const std::string& prefix) {
  std::vector<FoundFile> out;
  DIR* dir = ::fdopendir(dirfd);  // takes dirfd
  if (!dir) {
    ::close(dirfd);
    return out;
  }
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

RenameResult RenameNoReplaceAt(const NativeAt& f, const NativeAt& t) {
  int r = ::renameat2(f.dir, f.name.c_str(), t.dir, t.name.c_str(), RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a hard link never replaces either.
    r = ::linkat(f.dir, f.name.c_str(), t.dir, t.name.c_str(), 0);
    if (r == 0) ::unlinkat(f.dir, f.name.c_str(), 0);
  }
  if (r != 0) return errno == EEXIST ? RenameResult::Exists : RenameResult::Failed;
  FlushFolderOf(t);
  return RenameResult::Done;
}

// A folder held open for a run (FilePort::HoldFolder): the files directly in it are reached
// relative to the folder opened once; every other path goes to the port that made it.
class PosixHeldFolder : public ForwardingFilePort {
 public:
  PosixHeldFolder(PosixFilePort& port, std::string folder, int dirfd)
      : ForwardingFilePort(port), port_(port), folder_(std::move(folder)), dirfd_(dirfd) {}
  ~PosixHeldFolder() override { ::close(dirfd_); }
  PosixHeldFolder(const PosixHeldFolder&) = delete;
  PosixHeldFolder& operator=(const PosixHeldFolder&) = delete;

  std::unique_ptr<InFile> OpenRead(const std::string& path) override {
    NativeAt at;
    if (!Inside(path, &at)) return Inner().OpenRead(path);
    return OpenReadAt(at, O_NOFOLLOW);
  }
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& path) override {
    return OpenRead(path);
  }
  bool Stat(const std::string& path, FileStat* st) override {
    NativeAt at;
    if (!Inside(path, &at)) return Inner().Stat(path, st);
    return StatAt(at, false, st);
  }
  bool Probe(const std::string& path, FileStat* st) override { return Stat(path, st); }
  FileLook Look(const std::string& path) override {
    NativeAt at;
    if (!Inside(path, &at)) return Inner().Look(path);
    FileLook look;
    if (!StatAt(at, false, &look.stat)) {
      look.result = LookResult::Failed;
      look.reason = std::strerror(errno);
    } else {
      look.result = look.stat.exists ? LookResult::Found : LookResult::NotFound;
    }
    return look;
  }
  bool Remove(const std::string& path) override {
    NativeAt at;
    if (!Inside(path, &at)) return Inner().Remove(path);
    return ::unlinkat(at.dir, at.name.c_str(), 0) == 0;
  }
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& prefix) override {
    if (!IsFolder(folder)) return Inner().FindFiles(folder, prefix);
    const int fd = ::openat(dirfd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    return FindFilesAt(fd, prefix);
  }
  std::unique_ptr<OutFile> CreateNew(const std::string& path) override {
    NativeAt at;
    if (!Inside(path, &at)) return Inner().CreateNew(path);
    return CreateNewAt(at, Where());
  }
  bool FreeSpace(const std::string& folder, uint64_t* bytes) override {
    if (!IsFolder(folder)) return Inner().FreeSpace(folder, bytes);
    struct statvfs v;
    if (::fstatvfs(dirfd_, &v) != 0) return false;
    *bytes = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
    return true;
  }
  std::unique_ptr<LockedFile> OpenLocked(const std::string& path, LockOpen how, uint32_t waitMs,
                                         LockOutcome* outcome) override {
    NativeAt at;
    if (!Inside(path, &at)) return Inner().OpenLocked(path, how, waitMs, outcome);
    return OpenLockedAt(at, how, waitMs, outcome);
  }
  RemoveOutcome RemoveUnheld(const std::string& path, uint64_t identity) override {
    NativeAt at;
    if (!Inside(path, &at)) return Inner().RemoveUnheld(path, identity);
    return RemoveUnheldAt(at, identity);
  }

 private:
  // Whether `folder` is the held folder, with or without its final separator.
  bool IsFolder(const std::string& folder) const {
    if (folder == folder_) return true;
    return folder.size() + 1 == folder_.size() && folder_.compare(0, folder.size(), folder) == 0;
  }
  // A path directly in the folder: the folder's descriptor and the file's name.
  bool Inside(const std::string& path, NativeAt* at) const {
    if (path.size() <= folder_.size() || path.compare(0, folder_.size(), folder_) != 0)
      return false;
    std::string name = path.substr(folder_.size());
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
      return false;
    at->dir = dirfd_;
    at->name = std::move(name);
    return true;
  }
  NativeAtOf Where() const {
    return [this](const std::string& path, NativeAt* at) {
      if (Inside(path, at)) return true;
      at->dir = AT_FDCWD;
      at->name = port_.Native(path);
      return !at->name.empty();
    };
  }

  PosixFilePort& port_;
  std::string folder_;  // as given, with its final separator
  int dirfd_;
};

bool IsShareForm(const std::string& path) {
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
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

namespace {

// Where the plain port puts a path: its native path.
bool At(const PosixFilePort& port, const std::string& path, NativeAt* at) {
  at->dir = AT_FDCWD;
  at->name = port.Native(path);
  return !at->name.empty();
}

}  // namespace

std::unique_ptr<InFile> PosixFilePort::OpenRead(const std::string& path) {
  NativeAt at;
  if (!At(*this, path, &at)) return nullptr;
  return OpenReadAt(at, 0);
}

std::unique_ptr<InFile> PosixFilePort::OpenReadReplaceable(const std::string& path) {
  return OpenRead(path);
}

bool PosixInFile::Identity(uint64_t* identity) {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  *identity = IdentityOf(st);
  return true;
}

bool PosixFilePort::Stat(const std::string& path, FileStat* out) {
  NativeAt at;
  if (!At(*this, path, &at)) {
    *out = FileStat{};
    return true;
  }
  return StatAt(at, true, out);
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
  FlushFolderOf(NativeAt{AT_FDCWD, t});
  return true;
}

std::unique_ptr<OutFile> PosixFilePort::CreateNew(const std::string& path) {
  NativeAt at;
  if (!At(*this, path, &at)) return nullptr;
  return CreateNewAt(at, [this](const std::string& p, NativeAt* a) { return At(*this, p, a); });
}

bool PosixFilePort::FreeSpace(const std::string& folder, uint64_t* bytes) {
  std::string n = Native(folder);
  struct statvfs v;
  if (n.empty() || ::statvfs(n.c_str(), &v) != 0) return false;
  *bytes = static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
  return true;
}

std::unique_ptr<LockedFile> PosixFilePort::OpenLocked(const std::string& path, LockOpen how,
                                                      uint32_t waitMs, LockOutcome* outcome) {
  NativeAt at;
  if (!At(*this, path, &at)) {
    *outcome = LockOutcome::Failed;
    return nullptr;
  }
  return OpenLockedAt(at, how, waitMs, outcome);
}

RemoveOutcome PosixFilePort::RemoveUnheld(const std::string& path, uint64_t identity) {
  NativeAt at;
  if (!At(*this, path, &at)) return RemoveOutcome::Failed;
  return RemoveUnheldAt(at, identity);
}

std::string PosixFilePort::FinalPath(const std::string& path) {
  const std::string native = Native(path);
  if (native.empty()) return path;
  char* real = ::realpath(native.c_str(), nullptr);
  if (!real) return path;
  std::string resolved = real;
  std::free(real);
  if (resolved == native) return path;
  if (drives_.empty()) return resolved;
  // Back to a path of a mapped drive, where the file lies under one.
  for (const auto& [letter, folder] : drives_) {
    char* root = ::realpath(folder.c_str(), nullptr);
    if (!root) continue;
    const std::string r = root;
    std::free(root);
    if (resolved.compare(0, r.size(), r) != 0 ||
        (resolved.size() > r.size() && resolved[r.size()] != '/'))
      continue;
    std::string out = std::string(1, letter) + ":";
    for (size_t i = r.size(); i < resolved.size(); ++i) out += resolved[i] == '/' ? '\\' : resolved[i];
    return out;
  }
  return path;
}

std::unique_ptr<FilePort> PosixFilePort::HoldFolder(const std::string& folder) {
  const std::string native = Native(folder);
  if (native.empty()) return nullptr;
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::string held = folder;
  if (held.empty() || (held.back() != '\\' && held.back() != '/'))
    held += StartsWithDrive(folder) ? '\\' : '/';
  return std::make_unique<PosixHeldFolder>(*this, std::move(held), fd);
}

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
  std::string n = folder.empty() ? std::string(".") : Native(folder);
  if (n.empty()) return {};
  const int fd = ::open(n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  return FindFilesAt(fd, prefix);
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

/*
 * Implements the tool's platform functions on POSIX, where file names are UTF-8 while the core
 * works in the play list's code page. A command gets a codec from PlaylistCodec, turns its
 * arguments into core text with ArgPath and ArgText, and passes core paths to the port from
 * TextFiles, which converts each one back to UTF-8 before the system sees it. The codec is held by
 * reference throughout, so it has to outlive that port and whatever the port hands out that still
 * uses it. Files() converts nothing and takes names as the file system has them.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "brasmolt/forwarding_file_port.h"
#include "brasmolt/posix_ports.h"
#include "brasmolt/terminal_text.h"
#include "brasmolt/winpath.h"
#include "platform.h"

namespace brsm::cli {
namespace {

// The POSIX clock with the decimal separator of the user's locale (LC_NUMERIC).
class LocaleClock : public PosixClockPort {
 public:
  // The locale is switched only long enough to read its separator, then put back, so number
  // formatting elsewhere in the process does not change. A separator longer than one byte does not
  // fit the char and leaves '.' in place.
  LocaleClock() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the first one returned.
    std::string keep = old ? old : "C";
    if (std::setlocale(LC_NUMERIC, "")) {
      const char* point = std::localeconv()->decimal_point;
      if (point && point[0] && !point[1]) separator_ = point[0];
    }
    std::setlocale(LC_NUMERIC, keep.c_str());
  }
  char DecimalSeparator() override { return separator_; }

 private:
  char separator_ = '.';
};

// The core's paths are text in the play list's code page; the file system's names are UTF-8.
class CodePageFilePort : public FilePort {
 public:
  explicit CodePageFilePort(const TextCodec& codec)
      : codec_(codec), owned_(std::make_unique<PosixFilePort>()), real_(owned_.get()) {}
  // Over a port of the file system's names that it owns (a held folder).
  CodePageFilePort(const TextCodec& codec, std::unique_ptr<FilePort> real)
      : codec_(codec), owned_(std::move(real)), real_(owned_.get()) {}

  std::unique_ptr<InFile> OpenRead(const std::string& p) override {
    return real_->OpenRead(N(p));
  }
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& p) override {
    return real_->OpenReadReplaceable(N(p));
  }
  bool Stat(const std::string& p, FileStat* st) override { return real_->Stat(N(p), st); }
  bool Probe(const std::string& p, FileStat* st) override { return real_->Probe(N(p), st); }
  FileLook Look(const std::string& p) override { return real_->Look(N(p)); }
  bool Replace(const std::string& f, const std::string& t) override {
    return real_->Replace(N(f), N(t));
  }
  bool Remove(const std::string& p) override { return real_->Remove(N(p)); }
  bool MakeDir(const std::string& p) override { return real_->MakeDir(N(p)); }
  int64_t Now() override { return real_->Now(); }
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& prefix) override {
    std::vector<FoundFile> out;
    for (FoundFile& f : real_->FindFiles(N(folder), N(prefix))) {
      std::string name;
      // Such a file is left out of the result, so a caller cannot take an empty result as proof
      // that the folder holds no match.
      if (!codec_.FromUtf8(f.name, &name)) continue;  // a name the play list could not hold
      f.name = name;
      out.push_back(f);
    }
    return out;
  }
  std::unique_ptr<OutFile> CreateNew(const std::string& p) override {
    return Wrap(real_->CreateNew(N(p)));
  }
  bool FreeSpace(const std::string& folder, uint64_t* bytes) override {
    return real_->FreeSpace(N(folder), bytes);
  }
  std::unique_ptr<LockedFile> OpenLocked(const std::string& p, LockOpen how, uint32_t waitMs,
                                         LockOutcome* outcome) override {
    return real_->OpenLocked(N(p), how, waitMs, outcome);
  }
  RemoveOutcome RemoveUnheld(const std::string& p, uint64_t identity) override {
    return real_->RemoveUnheld(N(p), identity);
  }
  // A final path the code page cannot hold is no path of the core: the path as it was given.
  std::string FinalPath(const std::string& p) override {
    std::string out;
    return codec_.FromUtf8(real_->FinalPath(N(p)), &out) ? out : p;
  }
  std::unique_ptr<FilePort> HoldFolder(const std::string& folder) override {
    std::unique_ptr<FilePort> held = real_->HoldFolder(N(folder));
    if (!held) return nullptr;
    // The new port owns the held folder's port but shares this one's codec.
    return std::make_unique<CodePageFilePort>(codec_, std::move(held));
  }

 private:
  // A file being written is renamed to a path of the core's too.
  class Out : public ForwardingOutFile {
   public:
    Out(std::unique_ptr<OutFile> inner, const CodePageFilePort& port)
        : ForwardingOutFile(std::move(inner)), port_(port) {}
    RenameResult RenameNoReplace(const std::string& to) override {
      return Inner().RenameNoReplace(port_.N(to));
    }

   private:
    // A reference to the port that created the file: that port must still exist when the file is
    // renamed.
    const CodePageFilePort& port_;
  };
  std::unique_ptr<OutFile> Wrap(std::unique_ptr<OutFile> file) const {
    if (!file) return nullptr;
    return std::make_unique<Out>(std::move(file), *this);
  }
  std::string N(const std::string& p) const { return codec_.ToUtf8(p); }
  const TextCodec& codec_;
  // Declared before real_, since members are initialised in this order and real_ is taken from
  // owned_.get().
  std::unique_ptr<FilePort> owned_;
  FilePort* real_;
};

}  // namespace

FilePort& Files() {
  static PosixFilePort files;
  return files;
}

ClockPort& Clock() {
  static LocaleClock clock;
  return clock;
}

RandomPort& Random() {
  static LcgRandomPort random;
  return random;
}

void BinaryOutput() {}

void TerminalOutput() {}

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

char PathSeparator() { return '/'; }

CopyPathRules CopyRules() {
  CopyPathRules rules;
  const char* home = std::getenv("HOME");
  // With HOME unset or empty the root becomes "/brasmolt/".
  rules.fallbackRoot = std::string(home && *home ? home : "") + "/brasmolt/";
  rules.separator = '/';
  rules.folderSeparators = PathSeparators::kSlash;
  rules.onLocalDrive = [](const std::string& p) {
    // "/music/a" counts as local; "//host/a" and a relative or empty path do not.
    return !p.empty() && p[0] == '/' && p.compare(0, 2, "//") != 0;
  };
  return rules;
}

bool IsTerminal(std::FILE* f) { return ::isatty(::fileno(f)) != 0; }

void OnInterrupt(void (*handler)(int)) {
  // Zeroed flags leave the handler installed after the first signal, and a blocking system call it
  // interrupts may fail with EINTR instead of restarting.
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

void WaitMs(unsigned ms) { ::usleep(ms * 1000u); }

bool KeepModificationTime(const std::string& from, const std::string& to, const TextCodec& codec) {
  struct stat st;
  if (::stat(codec.ToUtf8(from).c_str(), &st) != 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT keeps the target's access time; only times[1], the modification time, is written.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = st.st_mtim;
  return ::utimensat(AT_FDCWD, codec.ToUtf8(to).c_str(), times, 0) == 0;
}

std::unique_ptr<TextCodec> PlaylistCodec(const std::string& name, std::string* error) {
  // An empty name selects 1252. *error is written only when the lookup fails.
  auto codec = FindCodePage(name.empty() ? "1252" : name);
  if (!codec) *error = "unknown code page '" + name + "' (known: " + KnownCodePages() + ")";
  return codec;
}

FilePort& TextFiles(const TextCodec& codec) {
  static std::unique_ptr<CodePageFilePort> files;
  // Each call destroys the port made by the call before, so a reference obtained earlier must not
  // be used after it.
  files = std::make_unique<CodePageFilePort>(codec);
  return *files;
}

bool ArgPath(const std::string& arg, const TextCodec& codec, std::string* out) {
  std::string full = arg;
  if (full.empty() || full[0] != '/') {
    std::vector<char> cwd(4096);
    // Fails, and ArgPath with it, when the current folder's path does not fit the buffer or can no
    // longer be determined.
    if (!::getcwd(cwd.data(), cwd.size())) return false;
    full = std::string(cwd.data()) + "/" + full;
  }
  // A path that starts with exactly two slashes keeps them: POSIX leaves its meaning to the
  // system, and the copy run takes it for a path that is not on a local drive.
  const size_t root = full.compare(0, 2, "//") == 0 && full.compare(0, 3, "///") != 0 ? 2 : 1;
  return codec.FromUtf8(ResolveDots(full, root, '/'), out);
}

bool ArgText(const std::string& arg, const TextCodec& codec, std::string* out) {
  return codec.FromUtf8(arg, out);
}

std::string Shown(const std::string& text, const TextCodec& codec) {
  return TerminalSafe(codec.ToUtf8(text), true);
}

std::string ArgNameUtf8(const std::string& arg) {
  if (IsUtf8(arg)) return arg;
  std::string out;
  // One malformed sequence makes the whole name go byte by byte: a lone 0xE9 becomes U+00E9,
  // written as C3 A9.
  for (unsigned char c : arg) AppendUtf8(c, &out);
  return out;
}

}  // namespace brsm::cli

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace brsm::cli {
std::string WhyNotOpened(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting for one, and O_NOCTTY keeps
  // a terminal device from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  // Opening a folder read-only succeeds on POSIX, so its error text has to be produced here.
  if (known && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (known && !S_ISREG(st.st_mode)) return kNotRegularFile;
  return "";
}
}  // namespace brsm::cli

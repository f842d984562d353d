// File ports over the real POSIX files that change a few calls for a test: faults on demand
// (FaultFilePort) and a clock and file times of the test's choosing (TimedFilePort). Every call
// they do not change goes to the real port.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brasmolt/forwarding_file_port.h"
#include "brasmolt/posix_ports.h"

namespace brsm::test {

// Faults on demand: a failing open, create, read, write, flush, replace, rename or folder
// creation, a hook on every read (to change the source meanwhile) and fixed points at which the
// process kills itself. Files opened for reading, replaceable or not, are the same to it.
class FaultFilePort : public ForwardingFilePort {
 public:
  // Drive letters map to folders as in PosixFilePort; without any, paths are native.
  explicit FaultFilePort(std::map<char, std::string> drives = {})
      : ForwardingFilePort(std::make_unique<PosixFilePort>(std::move(drives))) {}

  bool fail_open = false, fail_create = false, fail_commit = false, fail_mkdir = false;
  bool fail_replace = false, rename_fails = false;
  int fail_read_at = 0, fail_write_at = 0;  // the N-th call fails (1-based, over the port's life)
  enum class Kill { None, AtWrite, BeforeCommit, AfterCommit, AfterRename };
  Kill kill = Kill::None;
  int kill_write = 1;                     // with AtWrite: the N-th write dies half way
  std::function<void(int read)> on_read;  // before the N-th read
  int reads = 0, writes = 0;  // calls of InFile::Read and OutFile::Write
  int replaces = 0;           // calls of Replace: a file written anew, however many writes it took
  std::vector<std::string> created_new;                       // every path CreateNew was given
  std::function<void(const std::string&)> before_create_new;  // e.g. to put a file there first
  // Files opened for reading say that they hold their paths (as on Windows), and what that left:
  // the files open for reading now and as the last rename came, and every path looked at.
  bool sources_hold_paths = false;
  int open_reads = 0, open_reads_at_rename = -1;
  std::vector<std::string> looked_at;

  PosixFilePort& Real() { return static_cast<PosixFilePort&>(Inner()); }

  std::unique_ptr<InFile> OpenRead(const std::string& p) override {
    return fail_open ? nullptr : WrapIn(Inner().OpenRead(p));
  }
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& p) override {
    return fail_open ? nullptr : WrapIn(Inner().OpenReadReplaceable(p));
  }
  std::unique_ptr<OutFile> CreateNew(const std::string& p) override {
    created_new.push_back(p);
    if (before_create_new) before_create_new(p);
    return fail_create ? nullptr : WrapOut(Inner().CreateNew(p));
  }
  bool Replace(const std::string& f, const std::string& t) override {
    ++replaces;
    return !fail_replace && Inner().Replace(f, t);
  }
  bool MakeDir(const std::string& p) override { return !fail_mkdir && Inner().MakeDir(p); }
  bool Stat(const std::string& p, FileStat* st) override {
    looked_at.push_back(p);
    return Inner().Stat(p, st);
  }

  static void Die() { ::kill(::getpid(), SIGKILL); }

 private:
  class In : public ForwardingInFile {
   public:
    In(std::unique_ptr<InFile> f, FaultFilePort* port) : ForwardingInFile(std::move(f)), port_(port) {
      ++port_->open_reads;
    }
    ~In() override { --port_->open_reads; }
    bool HoldsItsPath() override { return port_->sources_hold_paths; }
    bool Read(void* buf, size_t n, size_t* got) override {
      ++port_->reads;
      if (port_->on_read) port_->on_read(port_->reads);
      if (port_->fail_read_at && port_->reads >= port_->fail_read_at) return false;
      return Inner().Read(buf, n, got);
    }

   private:
    FaultFilePort* port_;
  };
  class Out : public ForwardingOutFile {
   public:
    Out(std::unique_ptr<OutFile> f, FaultFilePort* port) : ForwardingOutFile(std::move(f)), port_(port) {}
    bool Write(const void* buf, size_t n) override {
      ++port_->writes;
      if (port_->kill == Kill::AtWrite && port_->writes == port_->kill_write) {
        Inner().Write(buf, n / 2);
        Die();
      }
      if (port_->fail_write_at && port_->writes >= port_->fail_write_at) {
        Inner().Write(buf, n / 2);  // part of it arrives, as on a full disk
        return false;
      }
      return Inner().Write(buf, n);
    }
    bool Commit() override {
      if (port_->kill == Kill::BeforeCommit) Die();
      const bool ok = Inner().Commit();
      if (port_->kill == Kill::AfterCommit) Die();
      return ok && !port_->fail_commit;
    }
    bool Flush() override {
      if (port_->kill == Kill::BeforeCommit) Die();
      const bool ok = Inner().Flush();
      if (port_->kill == Kill::AfterCommit) Die();
      return ok && !port_->fail_commit;
    }
    RenameResult RenameNoReplace(const std::string& to) override {
      port_->open_reads_at_rename = port_->open_reads;
      if (port_->rename_fails) return RenameResult::Failed;
      const RenameResult r = Inner().RenameNoReplace(to);
      if (port_->kill == Kill::AfterRename) Die();
      return r;
    }

   private:
    FaultFilePort* port_;
  };

  std::unique_ptr<InFile> WrapIn(std::unique_ptr<InFile> f) {
    if (!f) return nullptr;
    return std::make_unique<In>(std::move(f), this);
  }
  std::unique_ptr<OutFile> WrapOut(std::unique_ptr<OutFile> f) {
    if (!f) return nullptr;
    return std::make_unique<Out>(std::move(f), this);
  }
};

// The real files with a clock and file times that the test sets: Stat gives every file the time
// `file_time`, Now gives `now`. It counts the opens for reading and the calls of Stat.
class TimedFilePort : public ForwardingFilePort {
 public:
  TimedFilePort() : ForwardingFilePort(std::make_unique<PosixFilePort>()) {}

  int64_t now = 0, file_time = 0;
  int opens = 0;
  int stats = 0;

  std::unique_ptr<InFile> OpenRead(const std::string& p) override {
    ++opens;
    return Inner().OpenRead(p);
  }
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& p) override {
    ++opens;
    return Inner().OpenReadReplaceable(p);
  }
  bool Stat(const std::string& p, FileStat* st) override {
    ++stats;
    if (!Inner().Stat(p, st)) return false;
    if (st->exists) st->mtime = file_time;
    return true;
  }
  bool Probe(const std::string& p, FileStat* st) override {
    if (!Inner().Probe(p, st)) return false;
    if (st->exists) st->mtime = file_time;
    return true;
  }
  int64_t Now() override { return now; }
};

}  // namespace brsm::test

// Shared by the INI and play-list tests: a scratch folder, file helpers and a file port that
// fails on demand.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brasmolt/posix_ports.h"

namespace brsm_test {

namespace fs = std::filesystem;

// A string literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  return std::string(s, N - 1);
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("brsm_ini_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t FilesIn() const {
    size_t n = 0;
    for (auto it = fs::directory_iterator(root_); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  fs::path root_;
  brsm::PosixFilePort files_;
};

// A file port over the real one whose writes fail from the N-th call of Write on (counting from
// 1 over the port's life), or whose Create, Commit or Replace fails.
class FailingFilePort : public brsm::FilePort {
 public:
  int fail_write_at = 0;  // 0: never
  bool fail_create = false, fail_commit = false, fail_replace = false;
  bool kill_at_write = false;  // the process dies in the middle of its first Write
  bool fail_open = false;  // an existing file cannot be opened (held by another program)
  int writes = 0;

  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    return fail_open ? nullptr : real_.OpenRead(p);
  }
  std::unique_ptr<brsm::OutFile> Create(const std::string& p) override {
    if (fail_create) return nullptr;
    auto f = real_.Create(p);
    if (!f) return nullptr;
    return std::make_unique<Out>(std::move(f), this);
  }
  bool Stat(const std::string& p, brsm::FileStat* st) override { return real_.Stat(p, st); }
  bool Replace(const std::string& from, const std::string& to) override {
    return !fail_replace && real_.Replace(from, to);
  }
  bool Remove(const std::string& p) override { return real_.Remove(p); }
  bool MakeDir(const std::string& p) override { return real_.MakeDir(p); }
  int64_t Now() override { return real_.Now(); }
  std::vector<brsm::FoundFile> FindFiles(const std::string& folder,
                                         const std::string& prefix) override {
    return real_.FindFiles(folder, prefix);
  }

 private:
  class Out : public brsm::OutFile {
   public:
    Out(std::unique_ptr<brsm::OutFile> f, FailingFilePort* port) : f_(std::move(f)), port_(port) {}
    bool Write(const void* buf, size_t n) override {
      ++port_->writes;
      if (port_->kill_at_write) {
        f_->Write(buf, n / 2);
        ::kill(::getpid(), SIGKILL);
      }
      if (port_->fail_write_at && port_->writes >= port_->fail_write_at) {
        // Half of the data reaches the file before the failure, as on a full disk.
        f_->Write(buf, n / 2);
        return false;
      }
      return f_->Write(buf, n);
    }
    bool Commit() override { return f_->Commit() && !port_->fail_commit; }

   private:
    std::unique_ptr<brsm::OutFile> f_;
    FailingFilePort* port_;
  };
  brsm::PosixFilePort real_;
};

// A file port over the real one whose clock and file times the test sets: Stat gives every file
// the time `file_time`, Now gives `now`. It counts the opens for reading.
class TimedFilePort : public brsm::FilePort {
 public:
  int64_t now = 0, file_time = 0;
  int opens = 0;
  int stats = 0;  // calls of Stat

  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    ++opens;
    return real_.OpenRead(p);
  }
  std::unique_ptr<brsm::OutFile> Create(const std::string& p) override { return real_.Create(p); }
  bool Stat(const std::string& p, brsm::FileStat* st) override {
    ++stats;
    if (!real_.Stat(p, st)) return false;
    if (st->exists) st->mtime = file_time;
    return true;
  }
  bool Replace(const std::string& from, const std::string& to) override {
    return real_.Replace(from, to);
  }
  bool Remove(const std::string& p) override { return real_.Remove(p); }
  bool MakeDir(const std::string& p) override { return real_.MakeDir(p); }
  int64_t Now() override { return now; }

 private:
  brsm::PosixFilePort real_;
};

constexpr int64_t kSecond = 1000000000;

}  // namespace brsm_test

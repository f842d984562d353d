// Fakes of the copy engine's ports and a scratch folder mapped to drive letters, shared by the
// copy tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "brasmolt/copy.h"
#include "brasmolt/posix_ports.h"
#include "fake_boxes.h"

namespace brsm_copy_test {

namespace fs = std::filesystem;

// The real POSIX files with faults on demand: a failing open, create, read, write, flush or
// rename, a hook on every read (to change the source meanwhile) and fixed points at which the
// process kills itself.
class FaultFilePort : public brsm::FilePort {
 public:
  explicit FaultFilePort(std::map<char, std::string> drives) : real_(std::move(drives)) {}

  bool fail_open = false, fail_create = false, fail_commit = false, fail_mkdir = false;
  int fail_read_at = 0, fail_write_at = 0;  // the N-th call fails (1-based, over the port's life)
  bool rename_fails = false;
  enum class Kill { None, AtWrite, BeforeCommit, AfterCommit, AfterRename };
  Kill kill = Kill::None;
  int kill_write = 1;                   // with AtWrite: the N-th write dies half way
  std::function<void(int read)> on_read;  // before the N-th read
  int reads = 0, writes = 0;
  std::vector<std::string> created_new;                       // every path CreateNew was given
  std::function<void(const std::string&)> before_create_new;  // e.g. to put a file there first

  brsm::PosixFilePort& Real() { return real_; }

  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    if (fail_open) return nullptr;
    auto f = real_.OpenRead(p);
    if (!f) return nullptr;
    return std::make_unique<In>(std::move(f), this);
  }
  std::unique_ptr<brsm::OutFile> Create(const std::string& p) override {
    return fail_create ? nullptr : Wrap(real_.Create(p));
  }
  std::unique_ptr<brsm::OutFile> CreateNew(const std::string& p) override {
    created_new.push_back(p);
    if (before_create_new) before_create_new(p);
    return fail_create ? nullptr : Wrap(real_.CreateNew(p));
  }
  int64_t Now() override { return real_.Now(); }
  std::vector<brsm::FoundFile> FindFiles(const std::string& folder,
                                         const std::string& prefix) override {
    return real_.FindFiles(folder, prefix);
  }
  bool Stat(const std::string& p, brsm::FileStat* st) override { return real_.Stat(p, st); }
  bool Replace(const std::string& f, const std::string& t) override { return real_.Replace(f, t); }
  brsm::RenameResult RenameNoReplace(const std::string& f, const std::string& t) override {
    if (rename_fails) return brsm::RenameResult::Failed;
    auto r = real_.RenameNoReplace(f, t);
    if (kill == Kill::AfterRename) Die();
    return r;
  }
  bool Remove(const std::string& p) override { return real_.Remove(p); }
  bool MakeDir(const std::string& p) override { return !fail_mkdir && real_.MakeDir(p); }

  static void Die() { ::kill(::getpid(), SIGKILL); }

 private:
  std::unique_ptr<brsm::OutFile> Wrap(std::unique_ptr<brsm::OutFile> f) {
    if (!f) return nullptr;
    return std::make_unique<Out>(std::move(f), this);
  }
  class In : public brsm::InFile {
   public:
    In(std::unique_ptr<brsm::InFile> f, FaultFilePort* port) : f_(std::move(f)), port_(port) {}
    bool Size(uint64_t* s) override { return f_->Size(s); }
    bool Seek(uint64_t pos) override { return f_->Seek(pos); }
    bool Read(void* buf, size_t n, size_t* got) override {
      ++port_->reads;
      if (port_->on_read) port_->on_read(port_->reads);
      if (port_->fail_read_at && port_->reads >= port_->fail_read_at) return false;
      return f_->Read(buf, n, got);
    }

   private:
    std::unique_ptr<brsm::InFile> f_;
    FaultFilePort* port_;
  };
  class Out : public brsm::OutFile {
   public:
    Out(std::unique_ptr<brsm::OutFile> f, FaultFilePort* port) : f_(std::move(f)), port_(port) {}
    bool Write(const void* buf, size_t n) override {
      ++port_->writes;
      if (port_->kill == Kill::AtWrite && port_->writes == port_->kill_write) {
        f_->Write(buf, n / 2);
        Die();
      }
      if (port_->fail_write_at && port_->writes >= port_->fail_write_at) {
        f_->Write(buf, n / 2);  // part of it arrives, as on a full disk
        return false;
      }
      return f_->Write(buf, n);
    }
    void WriteBack() override { f_->WriteBack(); }
    bool Commit() override {
      if (port_->kill == Kill::BeforeCommit) Die();
      bool ok = f_->Commit();
      if (port_->kill == Kill::AfterCommit) Die();
      return ok && !port_->fail_commit;
    }

   private:
    std::unique_ptr<brsm::OutFile> f_;
    FaultFilePort* port_;
  };
  brsm::PosixFilePort real_;
};

// Calls a hook at every look at the messages; a wait gives the next scripted event.
class FakePump : public brsm::PumpPort {
 public:
  void ProcessMessages() override {
    ++calls;
    if (on_pump) on_pump(calls);
  }
  bool HandleNextMessage() override {
    ++waits;
    if (waits > 10000 || !on_wait) return false;
    on_wait(waits);
    return true;
  }
  // The job runs, and the messages that arrive meanwhile are handled (during_job) before it ends.
  bool RunWhileLooking(const std::function<bool()>& job) override {
    ++jobs;
    const bool ok = job();
    if (during_job) during_job(jobs);
    return ok;
  }
  int calls = 0, waits = 0, jobs = 0;
  std::function<void(int call)> on_pump;
  std::function<void(int wait)> on_wait;
  std::function<void(int job)> during_job;
};

class FakeClock : public brsm::ClockPort {
 public:
  std::string LongTimeText() override { return "21:07:35"; }
  std::string ShortDateText() override { return date; }
  uint32_t MillisecondsOfDay() override { return 1234; }
  char DecimalSeparator() override { return ','; }
  // Each reading is `step` ms later; with 10 the copy looks at the messages after every block.
  uint64_t TickMs() override { return tick += step; }
  uint64_t tick = 0, step = 10;
  std::string date = "15.12.2026";
};

// Draws from a script (each value taken modulo the range), then 0.
class FakeRandom : public brsm::RandomPort {
 public:
  void Seed(uint32_t) override {}
  uint32_t Next(uint32_t range) override {
    if (script.empty()) return 0;
    uint32_t v = script.front();
    script.pop_front();
    return v % range;
  }
  std::deque<uint32_t> script;
};

struct FakeRow {
  int picture = 0;
  bool hasDetails = false;
  brsm::CopyRowDetails details;
};

class FakeView : public brsm::CopyView {
 public:
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  void SetCaption(const std::string& c) override {
    caption = c;
    captions.push_back(c);
  }
  std::string Caption() override { return caption; }
  void ClearRows() override { rows.clear(); }
  int AddRow() override {
    rows.push_back({});
    return static_cast<int>(rows.size()) - 1;
  }
  void SetRowPicture(int row, int picture) override { rows.at(row).picture = picture; }
  void SetRowDetails(int row, const brsm::CopyRowDetails& d) override {
    rows.at(row).hasDetails = true;
    rows.at(row).details = d;
  }
  // As the window: any selected row, with empty texts while it has no sub items.
  bool FirstSelectedRow(brsm::CopyRowDetails* d) override {
    if (selected < 0 || selected >= static_cast<int>(rows.size())) return false;
    *d = rows[selected].details;
    return true;
  }
  void EnableList(bool e) override {
    listEnabled = e;
    enables.push_back(e);
  }
  void SetCountdown(bool on) override { countdown = on; }

  bool visible = false, listEnabled = true, countdown = false;
  int selected = -1;
  std::string caption = "brasmolt - Copy Engine (0%)";
  std::vector<std::string> captions;
  std::vector<bool> enables;  // the EnableList calls
  std::vector<FakeRow> rows;
};

// The main window's button: as there, a request to enable it is refused while the copy window
// shows (when it is given the view).
class FakeButton : public brsm::CopyButtonHook {
 public:
  explicit FakeButton(const FakeView* view = nullptr) : view_(view) {}
  void SetCopyButtonEnabled(bool e) override {
    enabled = e && !(view_ && view_->visible);
    changes.push_back(e);
  }
  bool enabled = false;
  std::vector<bool> changes;  // the requests

 private:
  const FakeView* view_;
};

// A scratch folder with drives C:, D: (the compilation) and E: (the music) mapped into it.
class CopyScratch : public ::testing::Test {
 public:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("brsm_copy_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* d : {"C", "D", "E"}) fs::create_directories(root_ / d);
    brsm::CopyAborted = false;
    brsm::InPlugin = false;
    brsm::CloseCount = 0;
  }
  void TearDown() override {
    fs::remove_all(root_);
    brsm::CopyAborted = false;
    brsm::InPlugin = true;
  }
  std::map<char, std::string> Drives() const {
    return {{'C', (root_ / "C").string()}, {'D', (root_ / "D").string()},
            {'E', (root_ / "E").string()}};
  }
  // The native path of a drive path ("D:\comp\x" -> <root>/D/comp/x).
  std::string N(const std::string& winPath) const {
    std::string out = (root_ / std::string(1, winPath[0])).string();
    for (size_t i = 2; i < winPath.size(); ++i) out += winPath[i] == '\\' ? '/' : winPath[i];
    return out;
  }
  void Put(const std::string& winPath, const std::string& bytes) const {
    fs::create_directories(fs::path(N(winPath)).parent_path());
    std::ofstream(N(winPath), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& winPath) const {
    std::ifstream in(N(winPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& winPath) const { return fs::exists(N(winPath)); }
  // The names in a folder, sorted.
  std::vector<std::string> Names(const std::string& winFolder) const {
    std::vector<std::string> out;
    if (!fs::exists(N(winFolder))) return out;
    for (auto& e : fs::directory_iterator(N(winFolder))) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A name of a copy's temporary file: "~brsm" and digits, or the short form "~" and digits.
  static bool IsTemporaryCopy(const std::string& name) {
    return brsm::IsPartialCopyName(name) ||
           (!name.empty() && name[0] == '~' &&
            name.find_first_not_of("0123456789abcdef", 1) == std::string::npos);
  }
  // Every file under the root whose name says it is a partial copy.
  std::vector<std::string> Partials() const {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root_)) {
      if (IsTemporaryCopy(e.path().filename().string())) out.push_back(e.path().string());
    }
    return out;
  }
  static std::string Pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    return s;
  }

  fs::path root_;
};

}  // namespace brsm_copy_test

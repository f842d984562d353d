// The copy tests' view, button and scratch folder mapped to drive letters; the fakes of the other
// ports come from the test support.
#pragma once

#include <gtest/gtest.h>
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
#include "fake_clock.h"
#include "fake_pump.h"
#include "fake_random.h"
#include "fault_file_port.h"

namespace brsm_copy_test {

namespace fs = std::filesystem;

using brsm::test::FakePump;
using brsm::test::FaultFilePort;

// The clock of the copy tests: each reading is `step` ms later; with 10 the copy looks at the
// messages after every block.
class FakeClock : public brsm::test::FakeClock {
 public:
  FakeClock() {
    date = "15.12.2026";
    ms = 1234;
    step = 10;
  }
};

// Draws from a script (each value taken modulo the range), then 0.
class FakeRandom : public brsm::test::ScriptedRandom {
 public:
  FakeRandom() { repeat_last = false; }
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
  void EntryNotCopied(const std::string&, const std::string&, brsm::CopyFailure why) override {
    failures.push_back(why);
  }

  std::vector<brsm::CopyFailure> failures;  // the reasons of the entries not copied, in order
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
  // The names in a folder, sorted, but for a play list's lock file (which a run's looks at the
  // list make, and nobody deletes).
  std::vector<std::string> Names(const std::string& winFolder) const {
    std::vector<std::string> out;
    if (!fs::exists(N(winFolder))) return out;
    for (auto& e : fs::directory_iterator(N(winFolder))) {
      const std::string name = e.path().filename();
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".lock") != 0) out.push_back(name);
    }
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

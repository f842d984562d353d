#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "brasmolt/error_report.h"
#include "brasmolt/filetype.h"
#include "brasmolt/ini.h"
#include "fake_boxes.h"

namespace {

using Log = std::vector<std::string>;

// Records the calls; any of them can be made to fail for a chosen key.
class FakeRegistry : public brsm::RegistryPort {
 public:
  bool OpenRoot() override {
    log.push_back("open root");
    return !failRoot;
  }
  void CloseRoot() override { log.push_back("close root"); }
  bool CreateKey(const std::string& key) override {
    log.push_back("create " + key);
    return !failCreate.count(key);
  }
  bool OpenKey(const std::string& key) override {
    log.push_back("open " + key);
    current_ = key;
    return !failOpen.count(key);
  }
  bool SetDefaultValue(const std::string& text) override {
    log.push_back("set " + text);
    return !failSet.count(current_);
  }
  void CloseKey() override { log.push_back("close key"); }

  bool failRoot = false;
  std::set<std::string> failCreate, failOpen, failSet;
  Log log;

 private:
  std::string current_;
};

const char kOwn[] = "C:\\Program Files\\BrasMolt\\BrasMoltV20.EXE";

Log Row(const std::string& key, const std::string& value) {
  return {"create " + key, "open " + key, "set " + value, "close key"};
}

Log Join(std::initializer_list<Log> parts) {
  Log out;
  for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(RegisterFileType, WritesTheSixRowsInOrderWithTheLowerCasedQuotedPath) {
  FakeRegistry reg;
  brsm::RegisterFileType(kOwn, reg);
  EXPECT_EQ(reg.log,
            Join({{"open root"},
                  Row(".qsl", "qslfile"),
                  Row("qslfile", "brasmolt v2.0 Play List"),
                  Row("qslfile\\DefaultIcon", "c:\\program files\\brasmolt\\brasmoltv20.exe,0"),
                  Row("qslfile\\Shell", "Open"),
                  Row("qslfile\\Shell\\open", "brasmolt(Make Compilation)"),
                  Row("qslfile\\Shell\\open\\command",
                      "\"c:\\program files\\brasmolt\\brasmoltv20.exe\" copymgr \"%1\""),
                  {"close root"}}));
}

TEST(RegisterFileType, OnlyAsciiLettersOfThePathAreLowerCased) {
  auto rows = brsm::FileTypeRows("C:\\\xC4\xE8\xF1\xEA \xC0\\X.EXE");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[2].value, "c:\\\xC4\xE8\xF1\xEA \xC0\\x.exe,0");
  EXPECT_EQ(rows[5].value, "\"c:\\\xC4\xE8\xF1\xEA \xC0\\x.exe\" copymgr \"%1\"");
}

// Each failure: what is raised, how far the writing got, and that the root is closed.
TEST(RegisterFileType, FailuresRaiseTheirErrorAndCloseTheRoot) {
  struct Case {
    const char* name;
    void (*arrange)(FakeRegistry&);
    const char* error;  // nullptr: no error
    Log tail;           // the log from the failing row on
  };
  const Case cases[] = {
      {"create of the second key", [](FakeRegistry& r) { r.failCreate.insert("qslfile"); },
       "Failed to create key qslfile",  // the row before stays written
       Join({{"open root"}, Row(".qsl", "qslfile"), {"create qslfile", "close root"}})},
      {"create of the command key",
       [](FakeRegistry& r) { r.failCreate.insert("qslfile\\Shell\\open\\command"); },
       "Failed to create key qslfile\\Shell\\open\\command",
       {"create qslfile\\Shell\\open\\command", "close root"}},
      {"value of the icon key", [](FakeRegistry& r) { r.failSet.insert("qslfile\\DefaultIcon"); },
       "Failed to set data for ''",
       {"create qslfile\\DefaultIcon", "open qslfile\\DefaultIcon",
        "set c:\\program files\\brasmolt\\brasmoltv20.exe,0", "close key", "close root"}},
      // A key that cannot be opened for writing is passed over without a word.
      {"open of the verb key", [](FakeRegistry& r) { r.failOpen.insert("qslfile\\Shell"); },
       nullptr,
       Join({{"create qslfile\\Shell", "open qslfile\\Shell"},
             Row("qslfile\\Shell\\open", "brasmolt(Make Compilation)"),
             Row("qslfile\\Shell\\open\\command",
                 "\"c:\\program files\\brasmolt\\brasmoltv20.exe\" copymgr \"%1\""),
             {"close root"}})},
      {"the root", [](FakeRegistry& r) { r.failRoot = true; }, "Failed to create key .qsl",
       {"open root"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry reg;
    c.arrange(reg);
    std::string raised;
    try {
      brsm::RegisterFileType(kOwn, reg);
    } catch (const brsm::RegistryError& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, c.error ? c.error : "");
    ASSERT_GE(reg.log.size(), c.tail.size());
    EXPECT_EQ(Log(reg.log.end() - c.tail.size(), reg.log.end()), c.tail);
  }
}

TEST(UnexpectedError, TheBoxNamesTheKindAndTheMessageAndTheExitCodeIsOne) {
  struct Case {
    const char* name;
    void (*raise)();
    std::string text;
  };
  const Case cases[] = {
      {"registry", [] { throw brsm::RegistryError("Failed to create key qslfile"); },
       "Registry error: Failed to create key qslfile"},
      {"play-list write", [] { throw brsm::IniWriteError("C:\\mix\\mp3pl.qsl"); },
       "File error: Unable to write to C:\\mix\\mp3pl.qsl"},
      {"other standard error", [] { throw std::logic_error("broken"); }, "Error: broken"},
      {"no standard error", [] { throw 42; }, "Unknown error: no message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    brsm::test::FakeBoxes boxes;
    int code = 0;
    try {
      c.raise();
    } catch (...) {
      code = brsm::ReportUnexpectedError(boxes);
    }
    EXPECT_EQ(code, 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Application Error");
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].icon, brsm::BoxIcon::Stop);
    EXPECT_EQ(boxes.shown[0].buttons, brsm::BoxButtons::Ok);
  }
}

// A box port that fails itself must not turn the report into a second error.
TEST(UnexpectedError, AFailingBoxStillGivesTheExitCode) {
  struct ThrowingBoxes : brsm::MessageBoxPort {
    brsm::BoxAnswer Show(const std::string&, const std::string&, brsm::BoxIcon, brsm::BoxButtons,
                         bool) override {
      throw std::runtime_error("no display");
    }
  } boxes;
  int code = 0;
  try {
    throw std::runtime_error("first");
  } catch (...) {
    code = brsm::ReportUnexpectedError(boxes);
  }
  EXPECT_EQ(code, 1);
}

}  // namespace

/*
 * Checks two things against fakes: the registry rows written for a file type, and the message box
 * and exit code produced from an exception in flight. The registration tests pass a recording
 * registry to RegisterFileType and compare its log with one shared list of six rows, either whole
 * or as a prefix when a write is made to fail. The error tests throw, catch everything, and call
 * ReportUnexpectedError from inside the handler.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "brasmolt/error_report.h"
#include "brasmolt/filetype.h"
#include "brasmolt/ini.h"
#include "fake_boxes.h"

namespace {

using Log = std::vector<std::string>;

// Records the rows written; a chosen key's write can end in any of the failures.
class FakeRegistry : public brsm::RegistryPort {
 public:
  brsm::RowWrite SetDefaultValue(const std::string& key, const std::string& text) override {
    // Logging comes before the failure lookup, so a row whose write fails still appears in the log
    // and counts as asked for.
    log.push_back(key + "=" + text);
    auto it = fail.find(key);
    return it == fail.end() ? brsm::RowWrite::Written : it->second;
  }

  // Outcome by key; a key that is not listed here is written successfully.
  std::map<std::string, brsm::RowWrite> fail;
  Log log;
};

const char kOwn[] = "C:\\Program Files\\BrasMolt\\BrasMoltV20.EXE";

// Expected log as key=value in writing order. The path is the lower-case form of kOwn, and the
// order matters because the failure cases compare against the first rows of this list.
const Log kSixRows = {
    ".qsl=qslfile",
    "qslfile=brasmolt v2.0 Play List",
    "qslfile\\DefaultIcon=c:\\program files\\brasmolt\\brasmoltv20.exe,0",
    "qslfile\\Shell=Open",
    "qslfile\\Shell\\open=brasmolt(Make Compilation)",
    "qslfile\\Shell\\open\\command=\"c:\\program files\\brasmolt\\brasmoltv20.exe\" copymgr \"%1\"",
};

TEST(RegisterFileType, WritesTheSixRowsInOrderWithTheLowerCasedQuotedPath) {
  FakeRegistry reg;
  brsm::RegisterFileType(kOwn, reg);
  EXPECT_EQ(reg.log, kSixRows);
}

TEST(RegisterFileType, OnlyAsciiLettersOfThePathAreLowerCased) {
  // The bytes above 0x7F must come back unchanged while C and X.EXE turn lower-case; a
  // locale-dependent conversion could alter them.
  auto rows = brsm::FileTypeRows("C:\\\xC4\xE8\xF1\xEA \xC0\\X.EXE");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[2].value, "c:\\\xC4\xE8\xF1\xEA \xC0\\x.exe,0");
  EXPECT_EQ(rows[5].value, "\"c:\\\xC4\xE8\xF1\xEA \xC0\\x.exe\" copymgr \"%1\"");
}

// Each failure: what is raised and how far the writing got.
TEST(RegisterFileType, FailuresRaiseTheirErrorAndStopTheWriting) {
  using brsm::RowWrite;
  struct Case {
    const char* name;
    const char* key;
    RowWrite outcome;
    const char* error;  // nullptr: no error
    size_t written;     // rows asked for, the failing one included
  };
  const Case cases[] = {
      // The rows before stay written.
      {"create of the second key", "qslfile", RowWrite::NotCreated, "Failed to create key qslfile",
       2},
      {"create of the command key", "qslfile\\Shell\\open\\command", RowWrite::NotCreated,
       "Failed to create key qslfile\\Shell\\open\\command", 6},
      {"value of the icon key", "qslfile\\DefaultIcon", RowWrite::NotSet,
       "Failed to set data for ''", 3},
      // A key that cannot be opened for writing is passed over without a word.
      {"open of the verb key", "qslfile\\Shell", RowWrite::NotOpened, nullptr, 6},
      // Without the class root the first key cannot be created.
      {"the root", ".qsl", RowWrite::NotCreated, "Failed to create key .qsl", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRegistry reg;
    reg.fail[c.key] = c.outcome;
    // Stays empty when nothing is thrown; an exception of another type is not caught here and
    // fails the test.
    std::string raised;
    try {
      brsm::RegisterFileType(kOwn, reg);
    } catch (const brsm::RegistryError& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, c.error ? c.error : "");
    // With written = 3 the log must equal the first three rows, ending with the DefaultIcon one,
    // so a further write after the failure would show up.
    EXPECT_EQ(reg.log, Log(kSixRows.begin(), kSixRows.begin() + c.written));
  }
}

TEST(UnexpectedError, TheBoxNamesTheKindAndTheMessageAndTheExitCodeIsOne) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer.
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
      // The exception is not passed along, so the call has to happen while this handler is still
      // active.
      code = brsm::ReportUnexpectedError(boxes);
    }
    EXPECT_EQ(code, 1);
    // Fatal on mismatch, because the lines below index the first box.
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
      // Thrown while the first exception is still being handled; if it escaped the report, the
      // test would fail before reaching the exit code check.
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

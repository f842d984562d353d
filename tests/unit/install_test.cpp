/*
 * Drives InstallPlugin with a scripted disk, folder browser and message boxes, and checks the
 * whole sequence of what it did. The fake platform and the fake boxes write into one shared log,
 * so a test can compare the order of browsing, questions, copies and the final start with an
 * expected list. The scripts are queues: each browse takes the next folder and each question the
 * next answer, while copies fail a set number of times for a given file name. Nothing touches a
 * real disk or starts a program.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "brasmolt/install.h"
#include "brasmolt/launcher.h"
#include "brasmolt/winpath.h"
#include "fake_boxes.h"

namespace {

using brsm::BoxAnswer;
using brsm::BoxButtons;
using brsm::BoxIcon;

using Log = std::vector<std::string>;

// Boxes that write into the platform's log, so the order of boxes and copies shows. The scripted
// answers go to the questions only.
class LoggingBoxes : public brsm::test::FakeBoxes {
 public:
  explicit LoggingBoxes(Log& log) : log_(log) {}
  // Questions are logged with "? " and plain notices with "i ", the prefixes that the expected
  // texts below carry. A notice is recorded and answered here, without going to the base class, so
  // it cannot use up an answer meant for a question.
  BoxAnswer Show(const std::string& text, const std::string& caption, BoxIcon icon,
                 BoxButtons buttons, bool topmost) override {
    log_.push_back((buttons == BoxButtons::YesNo ? "? " : "i ") + text);
    if (buttons == BoxButtons::Ok) {
      shown.push_back({text, caption, icon, buttons, topmost});
      return BoxAnswer::Ok;
    }
    return FakeBoxes::Show(text, caption, icon, buttons, topmost);
  }

 private:
  // A reference to the platform's log, so that log must outlive the boxes.
  Log& log_;
};

// A disk that ignores letter case, as Windows' does; folders chosen from a script.
class FakeInstallPlatform : public brsm::InstallPlatform {
 public:
  enum Kind { kFolder, kFile };

  // The lower-cased path is the key, and Is lower-cases what it looks up in the same way. Adding a
  // path again replaces its kind.
  void Add(const std::string& path, Kind kind) { entries_[brsm::LowerAscii(path)] = kind; }

  // An empty string stands for a cancelled browser. It is also what comes back once the script has
  // run out, so an unexpected extra call shows in the log as "browse " with nothing after it.
  std::string InstallDirectory() override {
    std::string folder = chosen.empty() ? std::string() : chosen.front();
    if (!chosen.empty()) chosen.pop_front();
    log.push_back("browse " + folder);
    return folder;
  }
  bool IsFolder(const std::string& path) override { return Is(path, kFolder); }
  bool IsFile(const std::string& path) override { return Is(path, kFile); }
  bool CopyOver(const std::string& from, const std::string& to) override {
    // Indexing the map creates a count of 0 for a file name that was not scripted, so such a copy
    // succeeds at once. The reference lets the count go down in place.
    int& failures = copyFailures[brsm::FileNamePart(to, brsm::PathSeparators::kBackslashOrColon)];
    bool ok = failures == 0;
    // A count of 2 gives two failed copies, and the third succeeds.
    if (!ok) --failures;
    log.push_back("copy " + from + " > " + to + (ok ? "" : " FAILS"));
    return ok;
  }
  void StartProgram(const std::string& program, const std::string& parameters,
                    const std::string& folder) override {
    log.push_back("start " + program + " " + parameters + " in " + folder);
  }

  std::deque<std::string> chosen;
  std::map<std::string, int> copyFailures;  // by the target's file name
  Log log;

 private:
  // A path that was never added is neither a folder nor a file, and one added as a folder is not a
  // file. The checks for a missing entry and for one of the wrong kind both rest on this.
  bool Is(const std::string& path, Kind kind) {
    auto it = entries_.find(brsm::LowerAscii(path));
    return it != entries_.end() && it->second == kind;
  }
  std::map<std::string, Kind> entries_;
};

// Mixed letter case on purpose: the expected log can then tell where the path is used lower-cased
// and where the file name is kept as given.
const char kOwn[] = "D:\\Setup Files\\BrasMoltV20.EXE";
const char kWindows[] = "C:\\WINDOWS";
const char kWinamp[] = "C:\\Program Files\\Winamp";

const char kNotExists[] = "? Directory NOT Exists!\r\nTry again? OR exit Install";
const char kNoExe[] =
    "? Winamp executable not found in this directory\r\nChange Directory? OR exit Install";
const char kNoPlugins[] =
    "? Winamp Plugins Directory not found in this Folder\r\nChange Directory? OR exit Install";
const char kPluginRetry[] =
    "? Unable to Install vis_brsm.dll!\r\nPlease close Winamp!\r\nTry again? OR exit Install";
const char kLauncherRetry[] =
    "? Unable to Install brasmolt v2.0 Engine!\r\nPlease close all opened brasmolt v2.0 "
    "Engine's\r\nTry again? OR exit Install";
const char kPluginDone[] = "i Installing vis_brsm.dll - SUCCESSFUL!";
const char kLauncherDone[] = "i Installing brasmolt v2.0 Engine - SUCCESSFUL!";

// The library that the launcher's run wrote beside it.
const char kLibrary[] = "D:\\Setup Files\\vis_brsm.dll";

// The plug-in is the library that the run wrote, the launcher comes from its lower-cased path;
// the copy in the Windows folder is started by the file name as it was.
const std::string kCopyPlugin = std::string("copy ") + kLibrary + " > " + kWinamp +
                                "\\Plugins\\vis_brsm.dll";
// Source and target are both in lower case here, while the start line below has the name in its
// first spelling. On a disk that ignores case both mean the same file.
const std::string kCopyLauncher =
    "copy d:\\setup files\\brasmoltv20.exe > C:\\WINDOWS\\brasmoltv20.exe";
const std::string kStart = "start C:\\WINDOWS\\BrasMoltV20.EXE /register in C:\\WINDOWS";

const std::string kBrowseWinamp = std::string("browse ") + kWinamp;
// The tail of a run in which no copy fails. It copies the strings above it, so it has to be
// defined after them: objects in one source file are initialised in the order they are written.
const Log kCompletion = {kCopyPlugin, kPluginDone, kCopyLauncher, kLauncherDone, kStart};

// Takes the head by value, so the shared lists are not changed by joining them.
Log Then(Log head, const Log& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct InstallRun {
  Log log;
  FakeInstallPlatform platform;
  // Has to come after platform, since members are set up in the order they are declared and the
  // boxes refer to that platform's log.
  LoggingBoxes boxes{platform.log};
  bool result = false;

  InstallRun() {
    platform.Add(kWinamp, FakeInstallPlatform::kFolder);
    platform.Add(std::string(kWinamp) + "\\Winamp.exe", FakeInstallPlatform::kFile);
    platform.Add(std::string(kWinamp) + "\\Plugins", FakeInstallPlatform::kFolder);
    // Exists but holds nothing, so it passes the folder check and fails at the one for the
    // executable.
    platform.Add("C:\\Empty", FakeInstallPlatform::kFolder);
    // Winamp.exe that is itself a folder.
    platform.Add("C:\\ExeDir", FakeInstallPlatform::kFolder);
    // The path exists, yet as a folder, so a check that asked only whether it exists would wrongly
    // pass.
    platform.Add("C:\\ExeDir\\Winamp.exe", FakeInstallPlatform::kFolder);
    platform.Add("C:\\ExeDir\\Plugins", FakeInstallPlatform::kFolder);
    platform.Add("C:\\NoPlugins", FakeInstallPlatform::kFolder);
    platform.Add("C:\\NoPlugins\\Winamp.exe", FakeInstallPlatform::kFile);
    // Names that differ from the expected ones in letter case only.
    platform.Add("E:\\", FakeInstallPlatform::kFolder);
    // A drive root already ends in a backslash and another is put before the file name, which
    // gives two. The fake disk compares text and does not fold them, so the entries must hold
    // both.
    platform.Add("E:\\\\WINAMP.EXE", FakeInstallPlatform::kFile);
    platform.Add("E:\\\\plugins", FakeInstallPlatform::kFolder);
  }
};

TEST(InstallPlugin, WalksTheChecksQuestionsCopiesAndRetries) {
  struct Case {
    const char* name;
    // An empty string is a cancelled browser.
    std::vector<std::string> chosen;  // what the browser gives, one per call
    std::vector<BoxAnswer> answers;   // to the questions, in order
    std::map<std::string, int> copyFailures;
    bool result;
    // The complete log, so any extra, missing or misplaced step fails the row.
    Log log;
  };
  const BoxAnswer Y = BoxAnswer::Yes, N = BoxAnswer::No;
  // The checks go from the folder to the executable to the plug-in folder, and the first that
  // fails asks its question. In the row with every check in turn, three Yes answers lead through
  // three bad choices to a fourth, right one. A cancelled browser and a folder that does not exist
  // get the same question.
  const Case cases[] = {
      {"first folder right", {kWinamp}, {}, {}, true, Then({kBrowseWinamp}, kCompletion)},
      {"cancelled, then Yes", {"", kWinamp}, {Y}, {}, true,
       Then({"browse ", kNotExists, kBrowseWinamp}, kCompletion)},
      {"cancelled, then No", {""}, {N}, {}, false, {"browse ", kNotExists}},
      {"missing folder, then Yes", {"C:\\Gone", kWinamp}, {Y}, {}, true,
       Then({"browse C:\\Gone", kNotExists, kBrowseWinamp}, kCompletion)},
      {"no Winamp.exe, then Yes", {"C:\\Empty", kWinamp}, {Y}, {}, true,
       Then({"browse C:\\Empty", kNoExe, kBrowseWinamp}, kCompletion)},
      {"no Winamp.exe, then No", {"C:\\Empty"}, {N}, {}, false, {"browse C:\\Empty", kNoExe}},
      {"Winamp.exe is a folder", {"C:\\ExeDir", kWinamp}, {Y}, {}, true,
       Then({"browse C:\\ExeDir", kNoExe, kBrowseWinamp}, kCompletion)},
      // Yes asks for a folder again rather than creating Plugins.
      {"no Plugins, then Yes", {"C:\\NoPlugins", kWinamp}, {Y}, {}, true,
       Then({"browse C:\\NoPlugins", kNoPlugins, kBrowseWinamp}, kCompletion)},
      {"no Plugins, then No", {"C:\\NoPlugins"}, {N}, {}, false,
       {"browse C:\\NoPlugins", kNoPlugins}},
      {"every check in turn", {"", "C:\\Empty", "C:\\NoPlugins", kWinamp}, {Y, Y, Y}, {}, true,
       Then({"browse ", kNotExists, "browse C:\\Empty", kNoExe, "browse C:\\NoPlugins",
             kNoPlugins, kBrowseWinamp},
            kCompletion)},
      {"a drive root, names in other letter case", {"E:\\"}, {}, {}, true,
       {"browse E:\\", std::string("copy ") + kLibrary + " > E:\\\\Plugins\\vis_brsm.dll",
        kPluginDone, kCopyLauncher, kLauncherDone, kStart}},
      // A retried copy goes into the same folder, without the browser or the checks again.
      {"plug-in copy retried twice", {kWinamp}, {Y, Y}, {{"vis_brsm.dll", 2}}, true,
       Then({kBrowseWinamp, kCopyPlugin + " FAILS", kPluginRetry, kCopyPlugin + " FAILS",
             kPluginRetry},
            kCompletion)},
      {"plug-in copy, then No", {kWinamp}, {N}, {{"vis_brsm.dll", 1}}, false,
       {kBrowseWinamp, kCopyPlugin + " FAILS", kPluginRetry}},
      {"launcher copy retried", {kWinamp}, {Y}, {{"brasmoltv20.exe", 1}}, true,
       {kBrowseWinamp, kCopyPlugin, kPluginDone, kCopyLauncher + " FAILS", kLauncherRetry,
        kCopyLauncher, kLauncherDone, kStart}},
      {"launcher copy, then No", {kWinamp}, {N}, {{"brasmoltv20.exe", 1}}, false,
       {kBrowseWinamp, kCopyPlugin, kPluginDone, kCopyLauncher + " FAILS", kLauncherRetry}},
      // Only Yes goes on: a box closed another way counts as No.
      {"question closed", {""}, {BoxAnswer::Other}, {}, false, {"browse ", kNotExists}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallRun r;
    r.platform.chosen.assign(c.chosen.begin(), c.chosen.end());
    r.boxes.answers.assign(c.answers.begin(), c.answers.end());
    r.platform.copyFailures = c.copyFailures;
    EXPECT_EQ(brsm::InstallPlugin(kWindows, kOwn, kLibrary, r.platform, r.boxes), c.result);
    EXPECT_EQ(r.platform.log, c.log);
    // An answer left over means that fewer questions were asked than the row expects.
    EXPECT_TRUE(r.boxes.answers.empty()) << "unanswered questions left";
  }
}

TEST(InstallPlugin, BoxesCarryTheLauncherCaptionIconsAndButtons) {
  InstallRun r;
  // The cancelled first choice brings up one question; the right second choice then leads to the
  // two success notices, three boxes in all.
  r.platform.chosen = {"", kWinamp};
  r.boxes.answers = {BoxAnswer::Yes};
  ASSERT_TRUE(brsm::InstallPlugin(kWindows, kOwn, kLibrary, r.platform, r.boxes));
  // Stops the test if the count is wrong, because the lines below index into the list.
  ASSERT_EQ(r.boxes.shown.size(), 3u);
  for (const auto& box : r.boxes.shown) {
    EXPECT_EQ(box.caption, "brasmolt v2.0 Control Engine");
    EXPECT_TRUE(box.topmost);
  }
  EXPECT_EQ(r.boxes.shown[0].icon, BoxIcon::Stop);
  EXPECT_EQ(r.boxes.shown[0].buttons, BoxButtons::YesNo);
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(r.boxes.shown[i].icon, BoxIcon::Information);
    EXPECT_EQ(r.boxes.shown[i].buttons, BoxButtons::Ok);
  }
}

// Run from the Windows folder by a standard user, the launcher wrote its library into the
// temporary folder: that file is the plug-in installed.
TEST(InstallPlugin, ALauncherInTheWindowsFolderCopiesOntoItselfLikeAnyOtherTarget) {
  InstallRun r;
  r.platform.chosen = {kWinamp};
  // Three failures against two Yes answers and a No: the third failed copy meets the No, and the
  // install gives up.
  r.platform.copyFailures["brasmoltv20.exe"] = 3;
  r.boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::No};
  EXPECT_FALSE(brsm::InstallPlugin("C:\\WINDOWS", "C:\\WINDOWS\\BRASMOLTV20.EXE",
                                   "C:\\Users\\Ann\\AppData\\Local\\Temp\\vb00012c.dll",
                                   r.platform, r.boxes));
  // The log holds nine entries: the browse, the plug-in copy and its notice, then three pairs of a
  // failed copy and its question. The last is the question answered with No, so nothing was
  // started.
  EXPECT_EQ(r.platform.log.back(), kLauncherRetry);
  // The source has a temporary name, but the target name stays the fixed one.
  EXPECT_EQ(r.platform.log[1],
            std::string("copy C:\\Users\\Ann\\AppData\\Local\\Temp\\vb00012c.dll > ") + kWinamp +
                "\\Plugins\\vis_brsm.dll");
  // Source and target are the same file once letter case is ignored. The copy is still tried, and
  // its failure is handled like any other.
  EXPECT_EQ(r.platform.log[3], "copy c:\\windows\\brasmoltv20.exe > C:\\WINDOWS\\brasmoltv20.exe FAILS");
}

}  // namespace

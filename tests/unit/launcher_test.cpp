#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "brasmolt/box_style.h"
#include "brasmolt/launcher.h"
#include "brasmolt/winpath.h"
#include "fake_boxes.h"

namespace {

using brsm::BoxIcon;
using brsm::test::FakeBoxes;

// Records what the launcher asks of the platform; each step can be made to fail.
class FakePlatform : public brsm::LauncherPlatform {
 public:
  std::string WindowsFolder() override {
    log.push_back("windows");
    return "C:\\WINDOWS";
  }
  std::string TempFolder() override { return tempFolder; }
  unsigned long ProcessId() override { return 0x12c; }
  bool ProcessRuns(unsigned long pid) override {
    log.push_back("runs " + std::to_string(pid));
    return running.count(pid) != 0;
  }
  std::vector<std::string> TempLibraryCandidates(const std::string& folder) override {
    log.push_back("list " + folder);
    return leftovers;
  }
  bool WriteLibrary(const std::string& path) override {
    log.push_back("write " + path);
    return path.rfind(tempFolder, 0) == 0 && !tempFolder.empty() ? !failTempWrite : !failWrite;
  }
  bool LoadPluginLibrary(const std::string& path) override {
    log.push_back("load " + path);
    return !failLoad;
  }
  bool BindExport(const char* name) override {
    log.push_back(std::string("bind ") + name);
    return !missing.count(name);
  }
  void InitDll(const std::string& playlist) override { log.push_back("initdll [" + playlist + "]"); }
  void UnloadPluginLibrary() override { log.push_back("unload"); }
  void RemoveLibrary(const std::string& path, bool ended) override {
    log.push_back(std::string(ended ? "delete ended " : "delete ") + path);
  }

  // As GetTempPathA gives it, with the '\\' at its end.
  std::string tempFolder = "C:\\Users\\Ann\\AppData\\Local\\Temp\\";
  std::vector<std::string> leftovers;
  std::set<unsigned long> running;
  bool failWrite = false, failTempWrite = false, failLoad = false;
  std::set<std::string> missing;
  std::vector<std::string> log;
};

const char kOwn[] = "C:\\Program Files\\BrasMolt\\BrasMoltV20.EXE";
const char kLower[] = "c:\\program files\\brasmolt\\vis_brsm.dll";
const char kAsIs[] = "C:\\Program Files\\BrasMolt\\vis_brsm.dll";
const char kTemp[] = "C:\\Users\\Ann\\AppData\\Local\\Temp\\";
// This process's library in the temporary folder (the fake's process id is 0x12c).
const char kTempLibrary[] = "C:\\Users\\Ann\\AppData\\Local\\Temp\\vb00012c.dll";

struct LauncherRun {
  FakePlatform platform;
  FakeBoxes boxes;
  std::vector<std::string> commands;
  int exitCode = -1;

  LauncherRun& Go(std::vector<std::string> params) {
    brsm::LauncherCommands c;
    c.installPlugin = [this](const std::string& windows, const std::string& library) {
      commands.push_back("install " + windows + " from " + library);
      return installAnswer;
    };
    c.registerFileType = [this] { commands.push_back("register"); };
    exitCode = brsm::RunLauncher(params, kOwn, platform, boxes, c);
    return *this;
  }
  bool installAnswer = true;
};

TEST(Launcher, NoParametersShowsTheErrorAndWritesNothing) {
  LauncherRun r;
  r.Go({});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.platform.log, (std::vector<std::string>{"windows"}));
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].text, "Invalid StartUp Parameters!");
  EXPECT_EQ(r.boxes.shown[0].caption, "brasmolt v2.0 Control Engine");
  EXPECT_EQ(r.boxes.shown[0].icon, BoxIcon::Stop);
  EXPECT_TRUE(r.boxes.shown[0].topmost);
}

// The failures of writing, loading and binding: each shows its box, ends with its code and goes
// no further.
TEST(Launcher, EachFailureOfWriteLoadAndBindShowsItsBoxAndStops) {
  struct Case {
    const char* name;
    void (*arrange)(FakePlatform&);
    std::string text;
    int exitCode;
    std::string lastStep;
  };
  const Case cases[] = {
      {"write", [](FakePlatform& p) { p.failWrite = p.failTempWrite = true; },
       "Error Installing vis_brsm.dll!\r\nProgram need write access!", 1,
       std::string("write ") + kTempLibrary},
      {"load", [](FakePlatform& p) { p.failLoad = true; }, std::string("Error loading ") + kLower,
       0, std::string("load ") + kAsIs},
      {"InitDLL", [](FakePlatform& p) { p.missing.insert("InitDLL"); },
       std::string("Failed to GetProcAddress for CopyMgr Function\r\nFilename:") + kLower, 0,
       "bind InitDLL"},
      {"InstallDirectory", [](FakePlatform& p) { p.missing.insert("InstallDirectory"); },
       std::string("Failed to GetProcAddress for Install_Plugin Function\r\nFilename:") + kLower,
       0, "bind InstallDirectory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRun r;
    c.arrange(r.platform);
    r.Go({"copymgr", "C:\\x.qsl"});
    EXPECT_EQ(r.exitCode, c.exitCode);
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_EQ(r.boxes.shown[0].text, c.text);
    EXPECT_EQ(r.boxes.shown[0].icon, BoxIcon::Stop);
    EXPECT_EQ(r.platform.log.back(), c.lastStep);  // nothing called, unloaded or deleted after
    EXPECT_TRUE(r.commands.empty());
  }
}

// Write, load and delete go through the one path as the platform gave it: in a folder that tells
// letter case apart, the lower-cased path could name another file (one planted there).
TEST(Launcher, WritesLoadsAndDeletesTheLibraryThroughOnePath) {
  LauncherRun r;
  r.Go({"whatever"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.boxes.shown.empty());
  EXPECT_EQ(r.platform.log,
            (std::vector<std::string>{"windows", std::string("list ") + kTemp,
                                      std::string("write ") + kAsIs, std::string("load ") + kAsIs,
                                      "bind InitDLL", "bind InstallDirectory", "unload",
                                      std::string("delete ") + kAsIs}));
}

// Where the library goes: beside the launcher; where that fails (a folder a standard user may not
// write, or a library another launcher has loaded there), a new file of this process's own in the
// temporary folder, which is then the one loaded, installed and deleted.
TEST(Launcher, FallsBackToAFileOfItsOwnInTheTemporaryFolder) {
  const std::string kWriteError = "Error Installing vis_brsm.dll!\r\nProgram need write access!";
  struct Case {
    const char* name;
    bool besideFails;
    std::string tempFolder;
    bool tempFails;
    bool loadFails;
    int exitCode;
    std::string box;                 // "" when none
    std::vector<std::string> steps;  // after "windows" and the look for leftovers
    std::vector<std::string> commands;
  };
  const std::string tempLib = kTempLibrary;
  const Case cases[] = {
      {"beside the launcher", false, kTemp, false, false, 0, "",
       {std::string("write ") + kAsIs, std::string("load ") + kAsIs, "bind InitDLL",
        "bind InstallDirectory", "unload", std::string("delete ") + kAsIs},
       {std::string("install C:\\WINDOWS from ") + kAsIs}},
      {"in the temporary folder", true, kTemp, false, false, 0, "",
       {std::string("write ") + kAsIs, "write " + tempLib, "load " + tempLib, "bind InitDLL",
        "bind InstallDirectory", "unload", "delete " + tempLib},
       {"install C:\\WINDOWS from " + tempLib}},
      {"a temporary folder without its last backslash", true, "D:\\Tmp", false, false, 0, "",
       {std::string("write ") + kAsIs, "write D:\\Tmp\\vb00012c.dll",
        "load D:\\Tmp\\vb00012c.dll", "bind InitDLL", "bind InstallDirectory", "unload",
        "delete D:\\Tmp\\vb00012c.dll"},
       {"install C:\\WINDOWS from D:\\Tmp\\vb00012c.dll"}},
      {"neither folder may be written", true, kTemp, true, false, 1, kWriteError,
       {std::string("write ") + kAsIs, "write " + tempLib},
       {}},
      // Without a temporary folder to go to, or one named by no full path, nothing more is tried.
      {"no temporary folder", true, "", false, false, 1, kWriteError,
       {std::string("write ") + kAsIs}, {}},
      {"a relative temporary folder", true, "Temp\\", false, false, 1, kWriteError,
       {std::string("write ") + kAsIs}, {}},
      // The messages name the file that was written, lower-cased; it stays for a later start.
      {"the temporary library does not load", true, kTemp, false, true, 0,
       "Error loading c:\\users\\ann\\appdata\\local\\temp\\vb00012c.dll",
       {std::string("write ") + kAsIs, "write " + tempLib, "load " + tempLib},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherRun r;
    r.platform.failWrite = c.besideFails;
    r.platform.failTempWrite = c.tempFails;
    r.platform.failLoad = c.loadFails;
    r.platform.tempFolder = c.tempFolder;
    r.Go({"/install"});
    EXPECT_EQ(r.exitCode, c.exitCode);
    if (c.box.empty()) {
      EXPECT_TRUE(r.boxes.shown.empty());
    } else {
      ASSERT_EQ(r.boxes.shown.size(), 1u);
      EXPECT_EQ(r.boxes.shown[0].text, c.box);
    }
    std::vector<std::string> steps;
    for (const std::string& step : r.platform.log) {
      if (step != "windows" && step.rfind("list ", 0) != 0) steps.push_back(step);
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(r.commands, c.commands);
  }
}

TEST(Launcher, DispatchesOnTheExactLowerCasedFirstParameter) {
  struct Case {
    std::vector<std::string> params;
    std::vector<std::string> commands;  // what ran, in order
    std::string initDll;                // "" when InitDLL was not called
  };
  const Case cases[] = {
      {{"/install"}, {std::string("install C:\\WINDOWS from ") + kAsIs}, ""},
      {{"/INSTALL"}, {std::string("install C:\\WINDOWS from ") + kAsIs}, ""},
      {{"/register"}, {"register"}, ""},
      {{"/Register"}, {"register"}, ""},
      {{"copymgr", "D:\\Mix Tape\\MP3PL.qsl"}, {}, "initdll [D:\\Mix Tape\\MP3PL.qsl]"},
      {{"CopyMgr"}, {}, "initdll []"},
      {{"/install "}, {}, ""},
      {{"install"}, {}, ""},
      {{"/instal"}, {}, ""},
      {{"copymgrx", "a"}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params[0]);
    LauncherRun r;
    r.Go(c.params);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.commands, c.commands);
    bool called = false;
    for (const std::string& step : r.platform.log) called |= step == c.initDll;
    EXPECT_EQ(called, !c.initDll.empty());
    EXPECT_EQ(r.platform.log.back(), std::string("delete ") + kAsIs);
  }
}

TEST(Launcher, RegisterEndsWithTheInformationBox) {
  LauncherRun r;
  r.Go({"/register"});
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].text,
            "Extension .qsl registered!\r\nAll Install Procedures are ready!\r\nHave fun!");
  EXPECT_EQ(r.boxes.shown[0].icon, BoxIcon::Information);
}

TEST(Launcher, InstallEndedByNoEndsAtOnceAndKeepsTheLibrary) {
  LauncherRun r;
  r.installAnswer = false;
  r.Go({"/install"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.platform.log.back(), "bind InstallDirectory");  // neither unloaded nor deleted
}

TEST(Launcher, AnErrorOfACommandReachesTheCallerAndSkipsTheCleanUp) {
  FakePlatform platform;
  FakeBoxes boxes;
  brsm::LauncherCommands c;
  c.registerFileType = [] { throw std::runtime_error("Failed to create key .qsl"); };
  EXPECT_THROW(brsm::RunLauncher({"/register"}, kOwn, platform, boxes, c), std::runtime_error);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(platform.log.back(), "bind InstallDirectory");
}

// A later start removes what launchers that no longer run left in the temporary folder, and only
// that: files of its own name form whose process has ended, or whose id is this process's own.
TEST(Launcher, RemovesLeftoverLibrariesOfLaunchersThatNoLongerRun) {
  LauncherRun r;
  r.platform.leftovers = {
      "vb0000a4.dll",    // ended: removed
      "vb0000a8.dll",    // runs: kept
      "VB0000AC.DLL",    // ended, in other letter case: removed
      "vb00012c.dll",    // this process's own id, so left by one that has ended: removed
      "vb1000000a.dll",  // an id of eight digits, ended: removed
      "vb00a4.dll",      // not a name this launcher writes: neither asked about nor removed
      "vb00000a4.dll", "vb0000g4.dll", "vb0000a4.dl", "xvb0000a4.dll", "vb0000a4.dll.dll",
  };
  r.platform.running = {0xa8, 0x12c};
  r.Go({"whatever"});
  std::vector<std::string> sweep;
  for (const std::string& step : r.platform.log) {
    if (step.rfind("write", 0) == 0) break;  // the sweep comes before the write
    if (step != "windows") sweep.push_back(step);
  }
  EXPECT_EQ(sweep, (std::vector<std::string>{std::string("list ") + kTemp, "runs 164",
                                             std::string("delete ended ") + kTemp + "vb0000a4.dll",
                                             "runs 168", "runs 172",
                                             std::string("delete ended ") + kTemp + "VB0000AC.DLL",
                                             std::string("delete ended ") + kTemp + "vb00012c.dll",
                                             "runs 268435466",
                                             std::string("delete ended ") + kTemp + "vb1000000a.dll"}));
  EXPECT_EQ(r.exitCode, 0);
}

TEST(LauncherPaths, TheTemporaryLibraryNameCarriesTheProcessIdInHex) {
  struct Case {
    unsigned long pid;
    std::string name;
  };
  const Case cases[] = {
      {0, "vb000000.dll"},
      {0x12c, "vb00012c.dll"},
      {0xffffff, "vbffffff.dll"},  // as long as "vis_brsm.dll" up to here
      {0x1000000, "vb1000000.dll"},
      {0xffffffff, "vbffffffff.dll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brsm::TempLibraryName(c.pid), c.name);
    unsigned long back = 1;
    EXPECT_TRUE(brsm::ParseTempLibraryName(c.name, back)) << c.name;
    EXPECT_EQ(back, c.pid) << c.name;
  }
  unsigned long pid = 7;
  for (const char* other : {"vis_brsm.dll", "vb12c.dll", "vb0012c.dll", "vb000000000.dll",
                            "vb00000x.dll", "vb000000.exe", "vb000000", ""}) {
    EXPECT_FALSE(brsm::ParseTempLibraryName(other, pid)) << other;
  }
  EXPECT_EQ(pid, 7u);
}

TEST(LauncherPaths, FolderAndFileNameSplitAtTheLastBackslashOrColon) {
  struct Case {
    std::string path, folder, name;
  };
  const Case cases[] = {
      {"C:\\a\\b.exe", "C:\\a\\", "b.exe"},
      {"C:b.exe", "C:", "b.exe"},
      {"b.exe", "", "b.exe"},
      {"\\\\srv\\share\\x.exe", "\\\\srv\\share\\", "x.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brsm::FolderPart(c.path, brsm::PathSeparators::kBackslashOrColon), c.folder)
        << c.path;
    EXPECT_EQ(brsm::FileNamePart(c.path, brsm::PathSeparators::kBackslashOrColon), c.name)
        << c.path;
  }
  EXPECT_EQ(brsm::LowerAscii("C:\\\xC0\xC1Z\\A.EXE"), "c:\\\xC0\xC1z\\a.exe");  // only A-Z change
}

TEST(LauncherPaths, OnlyFullPathsCount) {
  for (const char* full : {"C:\\a.dll", "z:\\x\\a.dll", "\\\\srv\\share\\a.dll", "\\\\?\\C:\\a.dll"})
    EXPECT_TRUE(brsm::IsFullPath(full)) << full;
  for (const char* partial : {"a.dll", "C:a.dll", "\\a.dll", "sub\\a.dll", "1:\\a.dll", "", "\\\\\\a"})
    EXPECT_FALSE(brsm::IsFullPath(partial)) << partial;
}

// A library path without a folder would be looked for along the search path: never loaded.
TEST(Launcher, NeverLoadsTheLibraryThroughTheSearchPath) {
  FakePlatform platform;
  FakeBoxes boxes;
  EXPECT_EQ(brsm::RunLauncher({"copymgr"}, "brasmoltv20.exe", platform, boxes, {}), 0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Error loading vis_brsm.dll");
  for (const std::string& step : platform.log) EXPECT_NE(step.rfind("load", 0), 0u) << step;
}

}  // namespace

namespace {

TEST(MessageBoxStyle, TheThreeKindsOfLauncherBoxCarryTheirFlagsAndStayOnTop) {
  using brsm::BoxButtons;
  using brsm::MessageBoxStyle;
  // MB_ICONERROR | MB_TOPMOST, with MB_YESNO for questions; MB_ICONINFORMATION | MB_TOPMOST.
  EXPECT_EQ(MessageBoxStyle(BoxIcon::Stop, BoxButtons::Ok, true), 0x40010u);
  EXPECT_EQ(MessageBoxStyle(BoxIcon::Stop, BoxButtons::YesNo, true), 0x40014u);
  EXPECT_EQ(MessageBoxStyle(BoxIcon::Information, BoxButtons::Ok, true), 0x40040u);
  EXPECT_EQ(MessageBoxStyle(BoxIcon::Warning, BoxButtons::Ok, false), 0x30u);
}

}  // namespace

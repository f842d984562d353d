#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "brasmolt/box_style.h"
#include "brasmolt/launcher.h"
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
  bool WriteLibrary(const std::string& path) override {
    log.push_back("write " + path);
    return !failWrite;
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
  void RemoveFile(const std::string& path) override { log.push_back("delete " + path); }

  bool failWrite = false, failLoad = false;
  std::set<std::string> missing;
  std::vector<std::string> log;
};

const char kOwn[] = "C:\\Program Files\\BrasMolt\\BrasMoltV20.EXE";
const char kLower[] = "c:\\program files\\brasmolt\\vis_brsm.dll";
const char kAsIs[] = "C:\\Program Files\\BrasMolt\\vis_brsm.dll";

struct LauncherRun {
  FakePlatform platform;
  FakeBoxes boxes;
  std::vector<std::string> commands;
  int exitCode = -1;

  LauncherRun& Go(std::vector<std::string> params) {
    brsm::LauncherCommands c;
    c.installPlugin = [this](const std::string& windows) {
      commands.push_back("install " + windows);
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

// The failures of steps 3 to 6: each shows its box, ends with its code and goes no further.
TEST(Launcher, EachFailureOfWriteLoadAndBindShowsItsBoxAndStops) {
  struct Case {
    const char* name;
    void (*arrange)(FakePlatform&);
    std::string text;
    int exitCode;
    std::string lastStep;
  };
  const Case cases[] = {
      {"write", [](FakePlatform& p) { p.failWrite = true; },
       "Error Installing vis_brsm.dll!\r\nProgram need write access!", 1,
       std::string("write ") + kLower},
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

TEST(Launcher, WritesLowerCasedLoadsAndDeletesUnchangedPath) {
  LauncherRun r;
  r.Go({"whatever"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.boxes.shown.empty());
  EXPECT_EQ(r.platform.log,
            (std::vector<std::string>{"windows", std::string("write ") + kLower,
                                      std::string("load ") + kAsIs, "bind InitDLL",
                                      "bind InstallDirectory", "unload",
                                      std::string("delete ") + kAsIs}));
}

TEST(Launcher, DispatchesOnTheExactLowerCasedFirstParameter) {
  struct Case {
    std::vector<std::string> params;
    std::vector<std::string> commands;  // what ran, in order
    std::string initDll;                // "" when InitDLL was not called
  };
  const Case cases[] = {
      {{"/install"}, {"install C:\\WINDOWS"}, ""},
      {{"/INSTALL"}, {"install C:\\WINDOWS"}, ""},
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
    EXPECT_EQ(brsm::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(brsm::FileNameOf(c.path), c.name) << c.path;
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

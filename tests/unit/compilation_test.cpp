// The main window's logic against fakes: the host's answers, the window, the folder chooser, the
// copy window and the message boxes. Files are real, under a scratch folder that stands for
// drive C:.
#include "brasmolt/compilation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "brasmolt/ini.h"
#include "brasmolt/mp3info.h"
#include "brasmolt/playlist.h"
#include "brasmolt/posix_ports.h"
#include "brasmolt/forwarding_file_port.h"
#include "brasmolt/winpath.h"
#include "fake_boxes.h"
#include "fake_clock.h"
#include "fake_pump.h"
#include "fake_random.h"
#include "fake_wide_paths.h"

namespace {

namespace fs = std::filesystem;
using brsm::BoxIcon;
using brsm::MainButton;
using brsm::MainOpt;
using brsm::test::FakeBoxes;

class FakeHost : public brsm::HostPort {
 public:
  int32_t pos = 0;
  std::map<int32_t, std::string> files, titles;
  bool null_answers = false;
  uint32_t version = 0;
  std::map<int32_t, std::u16string> wide_files;
  int version_asks = 0, wide_asks = 0;
  int32_t GetListPos() override { return pos; }
  const char* GetPlaylistFile(int32_t i) override { return Answer(files, i); }
  const char* GetPlaylistTitle(int32_t i) override { return Answer(titles, i); }
  uint32_t GetVersion() override {
    ++version_asks;
    return version;
  }
  std::u16string GetPlaylistFileWide(int32_t i) override {
    ++wide_asks;
    auto it = wide_files.find(i);
    return it == wide_files.end() ? std::u16string() : it->second;
  }

 private:
  const char* Answer(const std::map<int32_t, std::string>& m, int32_t i) {
    auto it = m.find(i);
    return null_answers || it == m.end() ? nullptr : it->second.c_str();
  }
};

struct Row {
  std::string number, title, section;
  brsm::EntryRef entry = {};  // as the refresh gave it; not compared
  bool operator==(const Row& o) const {
    return number == o.number && title == o.title && section == o.section;
  }
};

class FakeView : public brsm::MainViewPort {
 public:
  std::string track, track_hint, pos, pos_hint, dir, dir_hint = "(untouched)";
  std::map<MainButton, bool> enabled;
  std::vector<MainButton> repaints;
  std::vector<Row> rows;
  int selected = -1;
  std::string panels[4] = {"Tracks:", "", "Length/Size:", "0m0s/0,00MB"};
  int clears = 0;

  int label_sets = 0;  // calls of SetTrackLabel and SetPositionLabel
  bool filling = false;  // between BeginRows and EndRows
  int fills = 0;
  std::vector<std::string> outside_fill;  // row changes made outside BeginRows and EndRows

  void SetTrackLabel(const std::string& c, const std::string& h) override {
    track = c, track_hint = h, ++label_sets;
  }
  void SetPositionLabel(const std::string& c, const std::string& h) override {
    pos = c, pos_hint = h, ++label_sets;
  }
  void BeginRows() override {
    EXPECT_FALSE(filling) << "BeginRows twice";
    filling = true;
    ++fills;
  }
  void EndRows() override {
    EXPECT_TRUE(filling) << "EndRows without BeginRows";
    filling = false;
  }
  void SetPlaylistLabel(const std::string& c, const std::string& h) override {
    dir = c, dir_hint = h;
  }
  void EnableButton(MainButton b, bool on) override { enabled[b] = on; }
  void RepaintButton(MainButton b) override { repaints.push_back(b); }
  void ClearRows() override {
    rows.clear();
    selected = -1;
    ++clears;
  }
  void AddRow(const std::string& n, const std::string& t, const brsm::EntryRef& e) override {
    if (!filling) outside_fill.push_back(e.section);
    rows.push_back({n, t, e.section, e});
  }
  int RowCount() override { return static_cast<int>(rows.size()); }
  bool SelectedEntry(brsm::EntryRef* e) override {
    if (selected < 0 || selected >= RowCount()) return false;
    *e = rows[selected].entry;
    return true;
  }
  void SetStatusPanel(int panel, const std::string& text) override { panels[panel] = text; }
};

class FakeChooser : public brsm::FolderChooserPort {
 public:
  std::string answer;
  std::vector<std::string> titles;
  std::string ChooseFolder(const std::string& title) override {
    titles.push_back(title);
    return answer;
  }
};

class FakeCopier : public brsm::CopyStarterPort {
 public:
  bool visible = false;
  std::vector<std::string> runs;
  std::function<void()> during;
  void RunCopy(const std::string& playlist) override {
    runs.push_back(playlist);
    if (during) during();
  }
  bool CopyWindowVisible() override { return visible; }
};

class FakeShell : public brsm::ShellPort {
 public:
  std::vector<std::string> opened;
  void OpenFolder(const std::string& path) override { opened.push_back(path); }
};

using brsm::test::FakeClock;
using brsm::test::FakePump;
using brsm::test::ScriptedRandom;

// The real files of drive C: whose writes can be made to fail, and whose looks at given paths
// answer what a test says (a refused look, a network error).
class DriveFiles : public brsm::ForwardingFilePort {
 public:
  explicit DriveFiles(const std::string& c)
      : ForwardingFilePort(std::make_unique<brsm::PosixFilePort>(std::map<char, std::string>{{'C', c}})) {}
  bool fail_writes = false;
  int replaces = 0;  // files written
  int probes = 0;    // calls of Probe: the button rules' looks at the disk
  std::map<std::string, brsm::FileLook> looks;
  bool Probe(const std::string& p, brsm::FileStat* st) override {
    ++probes;
    return Inner().Probe(p, st);
  }
  std::function<void(const std::string&)> on_look;  // before each look
  brsm::FileLook Look(const std::string& p) override {
    if (on_look) on_look(p);
    auto it = looks.find(p);
    return it != looks.end() ? it->second : Inner().Look(p);
  }
  std::unique_ptr<brsm::OutFile> CreateNew(const std::string& p) override {
    return fail_writes ? nullptr : Inner().CreateNew(p);
  }
  bool Replace(const std::string& f, const std::string& t) override {
    if (fail_writes) return false;
    ++replaces;
    return Inner().Replace(f, t);
  }
};

// An MPEG-1 Layer III frame header at 128 kbit/s and 44.1 kHz, then silence: 160000 bytes play
// for 10 seconds.
std::string CbrMp3() {
  std::string data("\xFF\xFB\x90\x00", 4);
  data.resize(160000, '\0');
  return data;
}

struct Entry {
  std::string section, title, pln, file, size, time;
};

// Every draw gives 45 unless the test queues others.
ScriptedRandom Draws45() {
  ScriptedRandom r;
  r.draws = {45};
  return r;
}

class MainLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("brsm_main_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "comp");
    fs::create_directories(root_ / "music");
    files_ = std::make_unique<DriveFiles>(root_.string());
    logic_ = std::make_unique<brsm::MainLogic>(brsm::CompilationPorts{
        .files = *files_, .clock = clock_, .random = random_, .pump = pump_, .notices = notices_,
        .host = host_, .view = view_, .chooser = chooser_, .copier = copier_, .shell = shell_,
        .widePaths = wide_, .codec = *codec_});
    MainOpt = brsm::Tbrasmolt_opt();
    brsm::WindowClosed = false;
    brsm::CreateV3Tag();
  }
  void TearDown() override {
    // Section names draw among 200 numbers.
    for (uint32_t range : random_.ranges) EXPECT_EQ(range, 200u);
    brsm::FreeV3Tag();
    MainOpt = brsm::Tbrasmolt_opt();
    brsm::WindowClosed = false;
    fs::remove_all(root_);
  }

  std::string Native(const std::string& rel) const { return (root_ / rel).string(); }
  void Put(const std::string& rel, const std::string& bytes) const {
    std::ofstream(Native(rel), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(Native(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The compilation in C:\comp, as New PlayList leaves it.
  void UseCompilation() {
    MainOpt.CompilationDir = "C:\\comp";
    MainOpt.PlayListFile = "C:\\comp\\mp3pl.qsl";
  }
  void WritePlaylist(const std::vector<Entry>& entries) const {
    std::string text = "[Main]\r\nTimeCreation=10:00:00\r\nDateCreation=15.12.2026\r\n";
    for (const Entry& e : entries) {
      text += "[" + e.section + "]\r\n";
      if (!e.title.empty()) text += "title=" + e.title + "\r\n";
      if (!e.pln.empty()) text += "pln=" + e.pln + "\r\n";
      if (!e.file.empty()) text += "file=" + e.file + "\r\n";
      if (!e.size.empty()) text += "size=" + e.size + "\r\n";
      if (!e.time.empty()) text += "time=" + e.time + "\r\n";
    }
    Put("comp/mp3pl.qsl", text);
  }
  std::vector<std::string> Sections() {
    brsm::IniFile ini(*files_, "C:\\comp\\mp3pl.qsl");
    return ini.ReadSections();
  }
  void PlayCurrent(const std::string& file, const std::string& title, int32_t pos) {
    host_.pos = pos;
    host_.files[pos] = file;
    host_.titles[pos] = title;
    logic_->RefreshCurrentTrack();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes_.shown) out.push_back(b.text);
    return out;
  }

  fs::path root_;
  std::unique_ptr<DriveFiles> files_;
  FakeClock clock_;
  ScriptedRandom random_ = Draws45();
  FakePump pump_;
  FakeBoxes boxes_;
  brsm::MainBoxes notices_{boxes_};
  FakeHost host_;
  FakeView view_;
  FakeChooser chooser_;
  FakeCopier copier_;
  FakeShell shell_;
  brsm::test::FakeWidePaths wide_;
  std::unique_ptr<brsm::TextCodec> codec_ = brsm::FindCodePage("1252");
  std::unique_ptr<brsm::MainLogic> logic_;
};

// ---------------------------------------------------------------------------------------------
// Current track

// The refresh's rules for the four buttons. "running": the refresh comes while Copy Mp3z's run is
// in progress (from inside the copy run, as a tick or a Render does while its boxes are open).
TEST_F(MainLogicTest, ButtonRulesFollowTrackDirectorySelectionRowsCopyWindowAndRun) {
  struct Case {
    const char* name;
    bool track_exists, dir_exists, track_is_dir;
    int rows, selected;
    bool copy_visible, running;
    bool add, del, open, copy;
  } cases[] = {
      {"nothing chosen", true, false, false, 0, -1, false, false, false, false, false, false},
      {"song and folder", true, true, false, 0, -1, false, false, true, false, true, false},
      {"song missing", false, true, false, 0, -1, false, false, false, false, true, false},
      {"song is a folder", true, true, true, 0, -1, false, false, false, false, true, false},
      {"selected row", true, true, false, 1, 0, false, false, true, true, true, false},
      {"selected row, folder gone", true, false, false, 1, 0, false, false, false, false, false,
       false},
      {"two rows", true, true, false, 2, -1, false, false, true, false, true, true},
      {"two rows, copy window shown", true, true, false, 2, -1, true, false, true, false, true,
       false},
      {"two rows without folder", false, false, false, 2, 1, false, false, false, false, false,
       true},
      {"two rows, run in progress", true, true, false, 2, -1, false, true, true, false, true,
       false},
      {"two rows, run in progress, window shown", true, true, false, 2, -1, true, true, true,
       false, true, false},
      {"one row, run in progress", true, true, false, 1, -1, false, true, true, false, true,
       false},
  };
  Put("music/a.mp3", CbrMp3());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainOpt.CompilationDir = c.dir_exists ? "C:\\comp" : "C:\\gone";
    host_.files[0] = c.track_is_dir   ? "C:\\music"
                     : c.track_exists ? "C:\\music\\a.mp3"
                                      : "C:\\music\\b.mp3";
    view_.rows.assign(c.rows, Row{"1", "t", "s"});
    view_.selected = c.selected;
    copier_.visible = c.copy_visible;
    view_.enabled[MainButton::NewPlayList] = true;
    int result = -1;
    if (c.running) {
      copier_.during = [&] { result = logic_->RefreshCurrentTrack(); };
      logic_->CopyMp3z();
      copier_.during = nullptr;
    } else {
      result = logic_->RefreshCurrentTrack();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(view_.enabled[MainButton::AddSong], c.add);
    EXPECT_EQ(view_.enabled[MainButton::DeleteSong], c.del);
    EXPECT_EQ(view_.enabled[MainButton::OpenFolder], c.open);
    EXPECT_EQ(view_.enabled[MainButton::CopyMp3z], c.copy);
    EXPECT_TRUE(view_.enabled[MainButton::NewPlayList]);  // never touched
  }
}

TEST_F(MainLogicTest, TitleIsCutAtTwentyAndAlwaysFollowedByDots) {
  const struct {
    std::string title, shown;
  } cases[] = {
      {"", "..."},
      {"Song One", "Song One..."},
      {"12345678901234567890", "12345678901234567890..."},
      {"1234567890123456789012345", "12345678901234567890..."},
  };
  for (const auto& c : cases) {
    host_.titles[0] = c.title;
    logic_->RefreshCurrentTrack();
    EXPECT_EQ(view_.track, c.shown) << c.title;
  }
  EXPECT_EQ(brsm::TrackCaption(std::string(5000, 'x')), std::string(20, 'x') + "...");
}

TEST_F(MainLogicTest, PositionLabelAndHintsFromHostAnswers) {
  const std::string longPath = "C:\\music\\" + std::string(3000, 'p') + ".mp3";
  PlayCurrent(longPath, "Song One", 0);
  EXPECT_EQ(view_.track, "Song One...");
  EXPECT_EQ(view_.track_hint, longPath);  // kept whole, whatever its length
  EXPECT_EQ(view_.pos, "1");
  EXPECT_EQ(view_.pos_hint, "1");
  EXPECT_EQ(MainOpt.TrackFile, longPath);

  PlayCurrent("C:\\music\\b.mp3", "B", 41);
  EXPECT_EQ(view_.pos, "42");
  EXPECT_EQ(MainOpt.TrackPos, 41);
  EXPECT_EQ(MainOpt.TrackTitle, "B");

  host_.pos = 2147483647;  // the label shows the number past the 32-bit range, not a wrap
  logic_->RefreshCurrentTrack();
  EXPECT_EQ(view_.pos, "2147483648");
}

TEST_F(MainLogicTest, NullAnswersReadAsEmptyText) {
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  host_.null_answers = true;
  host_.pos = 0;
  EXPECT_EQ(logic_->RefreshCurrentTrack(), 0);
  EXPECT_EQ(MainOpt.TrackFile, "");
  EXPECT_EQ(MainOpt.TrackTitle, "");
  EXPECT_EQ(view_.track, "...");
  EXPECT_EQ(view_.pos, "1");
  EXPECT_FALSE(view_.enabled[MainButton::AddSong]);
}

// A path outside the code page: the short path where the code page cannot hold the long one,
// checked rather than trusted (a volume without short names gives the long path back).
TEST(WidePaths, AnsiPathOfTakesThePathItselfOrAShortPathThatFits) {
  const std::u16string ascii = u"C:\\music\\a.mp3", japanese = u"C:\\music\\\u66f2.mp3";
  const struct {
    const char* name;
    std::u16string path, shortPath;
    std::string ansi;
  } cases[] = {
      {"fits as it is", ascii, u"", "C:\\music\\a.mp3"},
      {"short path fits", japanese, u"C:\\music\\2C4F~1.MP3", "C:\\music\\2C4F~1.MP3"},
      {"no short names: the long path back", japanese, japanese, ""},
      {"a short path that does not fit", japanese, u"C:\\\u66f2\\A.MP3", ""},
      {"no short path", japanese, u"", ""},
      {"no path", u"", u"", ""},
  };
  for (const auto& c : cases) {
    brsm::test::FakeWidePaths wide;
    if (!c.shortPath.empty()) wide.shortPaths[c.path] = c.shortPath;
    EXPECT_EQ(brsm::AnsiPathOf(wide, c.path), c.ansi) << c.name;
  }
}

TEST_F(MainLogicTest, SongOutsideTheCodePageIsFoundByItsShortNameOnPlayersWithWideRequests) {
  Put("music/2C4F~1.MP3", CbrMp3());
  UseCompilation();
  const std::string given = "C:\\music\\?.mp3";  // what the host's ANSI request gives
  const std::u16string wide = u"C:\\music\\\u66f2.mp3";
  const struct {
    uint32_t version;
    bool wide;
  } cases[] = {
      {0, false},      // a host that answers 0 to a request it does not know
      {1, false},      // a player that does not know the version request
      {0x2095, false},  // 2.95
      {0x5012, false},  // 5.12
      {0x10000, false},  // no version of the form 0xMNyx
      {0x5013, true},   // 5.13, the first with the wide requests
      {0x5066, true},
  };
  for (const auto& c : cases) {
    logic_ = std::make_unique<brsm::MainLogic>(brsm::CompilationPorts{
        .files = *files_, .clock = clock_, .random = random_, .pump = pump_, .notices = notices_,
        .host = host_, .view = view_, .chooser = chooser_, .copier = copier_, .shell = shell_,
        .widePaths = wide_, .codec = *codec_});
    host_.version = c.version;
    host_.wide_files[0] = wide;
    wide_.shortPaths[wide] = u"C:\\music\\2C4F~1.MP3";
    host_.wide_asks = 0;
    PlayCurrent(given, "?", 0);
    EXPECT_EQ(host_.wide_asks, c.wide ? 1 : 0) << std::hex << c.version;
    EXPECT_EQ(MainOpt.TrackFile, c.wide ? "C:\\music\\2C4F~1.MP3" : given) << std::hex << c.version;
    EXPECT_EQ(view_.track_hint, MainOpt.TrackFile);
    EXPECT_EQ(MainOpt.TrackTitle, "?");  // as the host gives it
    EXPECT_EQ(view_.enabled[MainButton::AddSong], c.wide) << std::hex << c.version;
  }

  // Add Song stores the short path; the stored size guards the entry should the name change.
  EXPECT_EQ(logic_->AddSong().outcome, brsm::Outcome::Added);
  EXPECT_NE(Get("comp/mp3pl.qsl").find("title=?\r\npln=0\r\nfile=C:\\music\\2C4F~1.MP3\r\n"
                                        "size=160000\r\ntime=10\r\n"),
            std::string::npos)
      << Get("comp/mp3pl.qsl");
}

TEST_F(MainLogicTest, WideRequestsOnlyWhenTheHostsPathNamesNoFileAndNoFitKeepsTodaysPath) {
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  host_.version = 0x5066;
  host_.wide_files[0] = u"C:\\music\\a.mp3";
  PlayCurrent("C:\\music\\a.mp3", "A", 0);
  EXPECT_EQ(host_.version_asks + host_.wide_asks, 0) << "the 8-bit path names the file";
  EXPECT_TRUE(view_.enabled[MainButton::AddSong]);

  // The volume keeps no short names: the long path comes back and does not fit.
  const std::u16string wide = u"C:\\music\\\u66f2.mp3";
  host_.wide_files[1] = wide;
  wide_.shortPaths[wide] = wide;
  PlayCurrent("C:\\music\\?.mp3", "?", 1);
  EXPECT_EQ(host_.wide_asks, 1);
  EXPECT_EQ(wide_.lookups, 1);
  EXPECT_EQ(MainOpt.TrackFile, "C:\\music\\?.mp3");
  EXPECT_FALSE(view_.enabled[MainButton::AddSong]);
  // Render's next refreshes within the look interval ask nothing again.
  logic_->RefreshCurrentTrack();
  EXPECT_EQ(host_.wide_asks, 1);
}

TEST_F(MainLogicTest, SameHostPathAtAnotherPositionIsLookedAtAgain) {
  Put("music/2C4F~1.MP3", CbrMp3());
  Put("music/2C50~1.MP3", CbrMp3());
  UseCompilation();
  host_.version = 0x5066;
  host_.wide_files[0] = u"C:\\music\\\u66f2.mp3";
  host_.wide_files[1] = u"C:\\music\\\u6b4c.mp3";
  wide_.shortPaths[u"C:\\music\\\u66f2.mp3"] = u"C:\\music\\2C4F~1.MP3";
  wide_.shortPaths[u"C:\\music\\\u6b4c.mp3"] = u"C:\\music\\2C50~1.MP3";
  PlayCurrent("C:\\music\\?.mp3", "?", 0);
  EXPECT_EQ(MainOpt.TrackFile, "C:\\music\\2C4F~1.MP3");
  PlayCurrent("C:\\music\\?.mp3", "?", 1);  // the same 8-bit text, no time gone by
  EXPECT_EQ(MainOpt.TrackFile, "C:\\music\\2C50~1.MP3");
}

TEST_F(MainLogicTest, TimerTickRefreshesRepaintsInOrderAndPumps) {
  logic_->TimerTick();
  EXPECT_EQ(view_.repaints,
            (std::vector<MainButton>{MainButton::AddSong, MainButton::DeleteSong,
                                     MainButton::OpenFolder, MainButton::CopyMp3z}));
  EXPECT_EQ(pump_.calls, 1);
  EXPECT_EQ(view_.track, "...");
}

TEST_F(MainLogicTest, RenderResultFollowsWindowClosedWithOrWithoutWindow) {
  EXPECT_EQ(brsm::RenderResult(nullptr), 0);
  EXPECT_EQ(brsm::RenderResult(logic_.get()), 0);
  EXPECT_EQ(view_.track, "...");  // with a window the refresh ran
  brsm::WindowClosed = true;
  host_.titles[0] = "Closed";
  EXPECT_EQ(brsm::RenderResult(nullptr), 1);
  EXPECT_EQ(view_.track, "...");                   // no window: nothing touched, the host not asked
  EXPECT_EQ(brsm::RenderResult(logic_.get()), 1);  // the hidden window still refreshes
  EXPECT_EQ(view_.track, "Closed...");
}

// A label is set when its caption or hint changes, not at every Render.
TEST_F(MainLogicTest, LabelsAreSetOnlyWhenTheirTextChanges) {
  PlayCurrent("C:\\music\\a.mp3", "A", 0);
  EXPECT_EQ(view_.label_sets, 2);
  for (int i = 0; i < 5; ++i) logic_->RefreshCurrentTrack();
  logic_->TimerTick();
  EXPECT_EQ(view_.label_sets, 2);
  host_.titles[0] = "B";  // the title: only sf_path
  logic_->RefreshCurrentTrack();
  EXPECT_EQ(view_.label_sets, 3);
  EXPECT_EQ(view_.track, "B...");
  host_.files[0] = "C:\\music\\b.mp3";  // the hint alone changes
  logic_->RefreshCurrentTrack();
  EXPECT_EQ(view_.label_sets, 4);
  EXPECT_EQ(view_.track_hint, "C:\\music\\b.mp3");
  host_.pos = 1;  // another entry: both labels
  host_.files[1] = "C:\\music\\b.mp3";
  host_.titles[1] = "B";
  logic_->RefreshCurrentTrack();
  EXPECT_EQ(view_.label_sets, 5);
  EXPECT_EQ(view_.pos, "2");
}

// The throttle of the button rules' looks at the disk, on a clock the test sets: a changed path
// looks at once; otherwise every 250 ms; after a slow look Render stops looking by age and the
// tick looks, so no state lags more than one tick.
TEST_F(MainLogicTest, DiskLooksThrottleAndBackOff) {
  using brsm::DiskLooks;
  struct Case {
    const char* what;
    uint64_t lookStart, lookEnd;  // the last look
    const char* file;             // at the next refresh
    uint64_t now;
    bool tick, due;
  } cases[] = {
      {"fresh copy", 0, 1, "a", 100, false, false},
      {"fresh copy, tick", 0, 1, "a", 100, true, false},
      {"track changed", 0, 1, "b", 2, false, true},
      {"250 ms old", 0, 1, "a", 251, false, true},
      {"249 ms old", 0, 1, "a", 250, false, false},
      {"slow look, Render", 0, 60, "a", 1000, false, false},
      {"slow look, tick", 0, 60, "a", 311, true, true},
      {"slow look, tick too early", 0, 60, "a", 300, true, false},
      {"slow look, track changed", 0, 60, "b", 61, false, true},
      {"49 ms is not slow", 0, 49, "a", 300, false, true},
      {"clock went back", 500, 501, "a", 10, false, true},
  };
  for (const Case& c : cases) {
    DiskLooks looks;
    EXPECT_TRUE(looks.Due("a", "C:\\comp", 0, false)) << "never looked";
    looks.Looked("a", "C:\\comp", true, true, c.lookStart, c.lookEnd);
    EXPECT_EQ(looks.Due(c.file, "C:\\comp", c.now, c.tick), c.due) << c.what;
    EXPECT_TRUE(looks.Due("a", "C:\\other", c.lookEnd, false)) << c.what << ": folder changed";
  }

  // Through the window's refresh: a folder removed is seen within 250 ms by Render.
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  clock_.tick = 1000;
  PlayCurrent("C:\\music\\a.mp3", "A", 0);
  EXPECT_TRUE(view_.enabled[MainButton::OpenFolder]);
  const int probes = files_->probes;
  fs::remove_all(root_ / "comp");
  clock_.tick += 100;
  logic_->RefreshCurrentTrack();
  EXPECT_EQ(files_->probes, probes) << "no look within 250 ms";
  EXPECT_TRUE(view_.enabled[MainButton::OpenFolder]);
  clock_.tick += 200;
  logic_->RefreshCurrentTrack();
  EXPECT_FALSE(view_.enabled[MainButton::OpenFolder]);
  EXPECT_FALSE(view_.enabled[MainButton::AddSong]);
  // A slow drive: each look takes 60 ms. Render looks no more by age; the tick does.
  fs::create_directories(root_ / "comp");
  clock_.step = 60;
  clock_.tick += 1000;
  logic_->RefreshCurrentTrack();  // looks (old copy), slowly
  EXPECT_TRUE(view_.enabled[MainButton::OpenFolder]);
  const int slowProbes = files_->probes;
  fs::remove_all(root_ / "comp");
  for (int i = 0; i < 20; ++i) logic_->RefreshCurrentTrack();  // 20 x 60 ms later
  EXPECT_EQ(files_->probes, slowProbes);
  EXPECT_TRUE(view_.enabled[MainButton::OpenFolder]);
  logic_->TimerTick();
  EXPECT_FALSE(view_.enabled[MainButton::OpenFolder]);
}

// ---------------------------------------------------------------------------------------------
// New PlayList

TEST_F(MainLogicTest, NewPlayListCreatesHeaderOnlyPlaylist) {
  chooser_.answer = "C:\\comp";
  logic_->NewPlayList();
  EXPECT_EQ(chooser_.titles, (std::vector<std::string>{"Select Directory for Compilation:"}));
  EXPECT_EQ(MainOpt.CompilationDir, "C:\\comp");
  EXPECT_EQ(MainOpt.PlayListFile, "C:\\comp\\mp3pl.qsl");
  EXPECT_EQ(Get("comp/mp3pl.qsl"),
            "[Main]\r\nTimeCreation=21:07:35\r\nDateCreation=16.12.2026\r\nCodePage=1252\r\n");
  EXPECT_EQ(view_.dir, "C:\\comp");
  EXPECT_EQ(view_.dir_hint, "C:\\comp");
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(view_.panels[1], "0");
  EXPECT_EQ(view_.panels[3], "0m0s/0,00MB");
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainLogicTest, NewPlayListLabelCutAfterFiftyCharacters) {
  const std::string fifty = "C:\\" + std::string(47, 'd');
  const std::string fiftyOne = "C:\\" + std::string(48, 'd');
  EXPECT_EQ(brsm::DirectoryCaption(fifty), fifty);
  EXPECT_EQ(brsm::DirectoryCaption(fiftyOne), fiftyOne.substr(0, 50) + "...");
  EXPECT_EQ(brsm::DirectoryCaption(""), "");

  fs::create_directories(root_ / std::string(48, 'd'));
  chooser_.answer = fiftyOne;
  logic_->NewPlayList();
  EXPECT_EQ(view_.dir, fiftyOne.substr(0, 50) + "...");
  EXPECT_EQ(view_.dir_hint, fiftyOne);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainLogicTest, NewPlayListWarnsForMissingOrCancelledFolder) {
  for (const std::string answer : {"C:\\nowhere", ""}) {
    SCOPED_TRACE(answer);
    boxes_.shown.clear();
    view_.rows.assign(2, Row{"1", "old", "s"});
    view_.panels[3] = "9m9s/9,00MB";
    MainOpt.PlayListFile = "C:\\comp\\mp3pl.qsl";
    chooser_.answer = answer;
    const brsm::CommandResult r = logic_->NewPlayList();
    EXPECT_EQ(r.outcome, brsm::Outcome::NoDirectory);
    EXPECT_EQ(r.file, answer);
    EXPECT_FALSE(r.list.ran);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "OoOoOops!\r\nSorry but the selected directory NOT EXISTS!");
    EXPECT_EQ(boxes_.shown[0].caption, "brasmolt v2.0 - Play List");
    EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(boxes_.shown[0].topmost);
    EXPECT_EQ(MainOpt.PlayListFile, "");
    EXPECT_EQ(view_.dir, answer);
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_EQ(view_.panels[3], "9m9s/9,00MB");  // the refresh does nothing without a folder
  }
  EXPECT_FALSE(fs::exists(root_ / "comp" / "mp3pl.qsl"));
}

// ---------------------------------------------------------------------------------------------
// Add Song

// Whatever the host gives as a title is written whole, its line breaks as blanks: a title cannot
// start a section or a key of its own.
TEST_F(MainLogicTest, AddSongWritesAnyTitleWholeWithBlanksForLineBreaks) {
  Put("music/a.mp3", CbrMp3());
  const std::string longTitle = std::string(3000, 't');
  struct Case {
    std::string title, written;
  } cases[] = {
      {"Artist\r\n[evil]\nfile=C:\\x.mp3\rEnd", "Artist  [evil] file=C:\\x.mp3 End"},
      {longTitle, longTitle},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = "comp" + std::to_string(++n);
    fs::create_directories(root_ / dir);
    chooser_.answer = "C:\\" + dir;
    logic_->NewPlayList();
    PlayCurrent("C:\\music\\a.mp3", c.title, 0);
    logic_->AddSong();
    const std::string text = Get(dir + "/mp3pl.qsl");
    EXPECT_NE(text.find("\r\ntitle=" + c.written + "\r\npln=0\r\n"), std::string::npos) << text;
    brsm::IniFile ini(*files_, "C:\\" + dir + "\\mp3pl.qsl");
    EXPECT_EQ(ini.ReadSections().size(), 2u) << "the header and one entry";
  }
}

TEST_F(MainLogicTest, AddSongWritesTheEntryAndRefreshes) {
  Put("music/a.mp3", CbrMp3());
  chooser_.answer = "C:\\comp";
  logic_->NewPlayList();
  PlayCurrent("C:\\music\\a.mp3", "Artist - Song A", 6);
  const brsm::CommandResult r = logic_->AddSong();
  EXPECT_EQ(r.outcome, brsm::Outcome::Added);
  EXPECT_EQ(r.file, "C:\\music\\a.mp3");
  EXPECT_EQ(r.section, "21:07:3545");
  EXPECT_TRUE(r.list.ran);
  EXPECT_EQ(r.list.listed, 1u);
  EXPECT_TRUE(boxes_.shown.empty()) << BoxTexts()[0];
  EXPECT_EQ(random_.seeds, (std::vector<uint32_t>{76055123}));
  EXPECT_EQ(Get("comp/mp3pl.qsl"),
            "[Main]\r\nTimeCreation=21:07:35\r\nDateCreation=16.12.2026\r\nCodePage=1252\r\n"
            "[21:07:3545]\r\ntitle=Artist - Song A\r\npln=6\r\nfile=C:\\music\\a.mp3\r\n"
            "size=160000\r\ntime=10\r\n");
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"7", "Artist - Song A", "21:07:3545"}}));
  EXPECT_EQ(view_.panels[1], "1");
  EXPECT_EQ(view_.panels[3], "0m10s/0,15MB");
  EXPECT_FALSE(view_.enabled[MainButton::AddSong]);  // the next refresh enables it again
}

TEST_F(MainLogicTest, AddSongRefusesDuplicatesWithOneMessagePerEntry) {
  struct Case {
    const char* name;
    std::vector<Entry> listed;
    std::vector<std::pair<std::string, BoxIcon>> boxes;
  } cases[] = {
      {"same number",
       {{"s1", "A", "3", "C:\\music\\a.mp3", "1", "1"}},
       {{"File Allready added to the compilation!", BoxIcon::Information}}},
      {"other number",
       {{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"}},
       {{"File Allready added with another PL Number\r\nMay be new Winamp PlayList Created?!?",
         BoxIcon::Warning}}},
      {"listed twice",
       {{"s1", "A", "3", "C:\\music\\a.mp3", "1", "1"},
        {"s2", "B", "", "C:\\music\\b.mp3", "", ""},
        {"s3", "A", "", "C:\\music\\a.mp3", "1", "1"}},
       {{"File Allready added to the compilation!", BoxIcon::Information},
        {"File Allready added with another PL Number\r\nMay be new Winamp PlayList Created?!?",
         BoxIcon::Warning}}},
  };
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  PlayCurrent("C:\\music\\a.mp3", "A", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.shown.clear();
    WritePlaylist(c.listed);
    const std::string before = Get("comp/mp3pl.qsl");
    const brsm::CommandResult r = logic_->AddSong();
    EXPECT_EQ(r.outcome, brsm::Outcome::AlreadyAdded);
    EXPECT_FALSE(r.list.ran);  // no refresh
    ASSERT_EQ(boxes_.shown.size(), c.boxes.size());
    ASSERT_EQ(r.duplicates.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(r.duplicates[i].samePln, c.boxes[i].second == BoxIcon::Information);
      EXPECT_EQ(boxes_.shown[i].text, c.boxes[i].first);
      EXPECT_EQ(boxes_.shown[i].icon, c.boxes[i].second);
      EXPECT_EQ(boxes_.shown[i].caption, "brasmolt v2.0 - Play List");
    }
    EXPECT_EQ(Get("comp/mp3pl.qsl"), before);  // nothing written
  }
}

TEST_F(MainLogicTest, DuplicateCheckComparesPathsByteForByte) {
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  WritePlaylist({{"s1", "A", "3", "C:\\MUSIC\\A.MP3", "1", "1"}});
  PlayCurrent("C:\\music\\a.mp3", "A", 3);
  EXPECT_FALSE(logic_->IsAlreadyAdded());
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainLogicTest, AddSongOfNonMp3FileWritesDirectorySizeAndTimeZero) {
  Put("music/notes.txt", std::string(3000, 'n'));
  UseCompilation();
  WritePlaylist({});
  PlayCurrent("C:\\music\\notes.txt", "Notes", 0);
  random_.draws = {199};
  // The warning comes before the refresh: the list is rebuilt once it is closed.
  int clearsAtBox = -1;
  boxes_.during = [&](const brsm::test::ShownBox&) { clearsAtBox = view_.clears; };
  const int clearsBefore = view_.clears;
  const brsm::CommandResult r = logic_->AddSong();
  EXPECT_EQ(r.outcome, brsm::Outcome::AddedNotMp3);
  EXPECT_EQ(r.section, "21:07:35199");
  EXPECT_EQ(clearsAtBox, clearsBefore);
  EXPECT_EQ(view_.clears, clearsBefore + 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text,
            "This file is not an mp3 format!\r\nThe size is calculated but the Length of The "
            "Song is set to 0");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Warning);
  brsm::IniFile ini(*files_, "C:\\comp\\mp3pl.qsl");
  EXPECT_EQ(ini.ReadInteger("21:07:35199", "size", -1), 3000);
  EXPECT_EQ(ini.ReadInteger("21:07:35199", "time", -1), 0);
  EXPECT_EQ(view_.panels[3], "0m0s/0,00MB");
  EXPECT_EQ(view_.rows.size(), 1u);
}

TEST_F(MainLogicTest, AddSongWritesLineBreaksOfTheTitleAsBlanks) {
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  WritePlaylist({});
  PlayCurrent("C:\\music\\a.mp3", "Two\r\nLines", 0);
  logic_->AddSong();
  brsm::IniFile ini(*files_, "C:\\comp\\mp3pl.qsl");
  EXPECT_EQ(ini.ReadString("21:07:3545", "title", ""), "Two  Lines");
  EXPECT_EQ(ini.ReadString("21:07:3545", "size", ""), "160000");
}

TEST_F(MainLogicTest, AddSongDoesNothingWithoutFolderOrFile) {
  Put("music/a.mp3", CbrMp3());
  WritePlaylist({});
  const std::string before = Get("comp/mp3pl.qsl");
  const struct {
    const char* dir;
    const char* file;
  } cases[] = {
      {"", "C:\\music\\a.mp3"}, {"C:\\comp", "C:\\music\\none.mp3"}, {"C:\\comp", "C:\\music"}};
  for (const auto& c : cases) {
    MainOpt.CompilationDir = c.dir;
    MainOpt.PlayListFile = "C:\\comp\\mp3pl.qsl";
    PlayCurrent(c.file, "A", 0);
    logic_->AddSong();
    EXPECT_FALSE(view_.enabled[MainButton::AddSong]);
    EXPECT_EQ(Get("comp/mp3pl.qsl"), before);
  }
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainLogicTest, WriteErrorIsShownWithStopIconAndEndsTheCommand) {
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  WritePlaylist({});
  PlayCurrent("C:\\music\\a.mp3", "A", 0);
  files_->fail_writes = true;
  const brsm::CommandResult r = logic_->AddSong();
  EXPECT_EQ(r.outcome, brsm::Outcome::WriteFailed);
  EXPECT_EQ(r.reason, "Unable to write to C:\\comp\\mp3pl.qsl");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Unable to write to C:\\comp\\mp3pl.qsl.");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Stop);
  EXPECT_EQ(boxes_.shown[0].buttons, brsm::BoxButtons::Ok);
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main"}));

  // New PlayList on a folder whose play list cannot be created: the same box, no list.
  boxes_.shown.clear();
  fs::remove(root_ / "comp" / "mp3pl.qsl");
  chooser_.answer = "C:\\comp";
  logic_->NewPlayList();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Unable to write to C:\\comp\\mp3pl.qsl.");
  EXPECT_FALSE(fs::exists(root_ / "comp" / "mp3pl.qsl"));
}

// ---------------------------------------------------------------------------------------------
// Delete Song

TEST_F(MainLogicTest, DeleteSongErasesTheSelectedSectionEvenWithSameTitles) {
  Put("music/a.mp3", "a");
  Put("music/b.mp3", "b");
  UseCompilation();
  WritePlaylist({{"s1", "Same", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "Same", "1", "C:\\music\\b.mp3", "1", "1"}});
  logic_->RefreshList();
  ASSERT_EQ(view_.rows.size(), 2u);

  logic_->DeleteSong();  // nothing selected: nothing happens
  EXPECT_EQ(Sections().size(), 3u);

  view_.selected = 1;
  const brsm::CommandResult r = logic_->DeleteSong();
  EXPECT_EQ(r.outcome, brsm::Outcome::Done);
  EXPECT_EQ(r.section, "s2");
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1"}));
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "Same", "s1"}}));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainLogicTest, DeleteSongWithFolderGoneClearsListAndLeavesFiles) {
  Put("music/a.mp3", "a");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"}});
  logic_->RefreshList();
  view_.selected = 0;
  MainOpt.CompilationDir = "C:\\gone";
  logic_->DeleteSong();
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1"}));
}

// Delete Song erases the row's entry only while it still names the file it was listed with:
// another program may have erased it, put another entry in its place, or changed it meanwhile.
TEST_F(MainLogicTest, DeleteSongLeavesAnEntryAnotherProgramChanged) {
  Put("music/a.mp3", "a");
  Put("music/b.mp3", "b");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "B", "1", "C:\\music\\b.mp3", "1", "1"}});
  logic_->RefreshList();
  view_.selected = 1;
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "B again", "1", "C:\\music\\a.mp3", "1", "1"}});
  const brsm::CommandResult r = logic_->DeleteSong();
  EXPECT_EQ(r.outcome, brsm::Outcome::Changed);
  ASSERT_EQ(r.changed.size(), 1u);
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1", "s2"}));
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "s1"}, {"2", "B again", "s2"}}));
  EXPECT_TRUE(boxes_.shown.empty());
}

// Sections whose names differ in letter case are entries of their own: each row reads its own
// section, and Delete Song erases the one of its row.
TEST_F(MainLogicTest, RowsOfSectionsNamedAlikeReadAndEraseTheirOwnSection) {
  Put("music/a.mp3", "a");
  Put("music/b.mp3", "b");
  UseCompilation();
  WritePlaylist({{"Song", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"SONG", "B", "1", "C:\\music\\b.mp3", "1", "1"}});
  logic_->RefreshList();
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "Song"}, {"2", "B", "SONG"}}));
  view_.selected = 1;
  EXPECT_EQ(logic_->DeleteSong().outcome, brsm::Outcome::Done);
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "Song"}));
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "Song"}}));
  // With the first file gone, the refresh erases that entry alone.
  WritePlaylist({{"Song", "A", "0", "C:\\music\\gone.mp3", "1", "1"},
                 {"song", "B", "1", "C:\\music\\b.mp3", "1", "1"}});
  logic_->RefreshList();
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "song"}));
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"2", "B", "song"}}));
}

// An entry that another program changed while the refresh looked at the songs is not erased:
// the erase checks each entry under the lock against the file it named when it was listed.
TEST_F(MainLogicTest, RefreshErasesOnlyEntriesStillAsTheyWereListed) {
  Put("music/a.mp3", "a");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "B", "1", "C:\\music\\b.mp3", "1", "1"},
                 {"s3", "C", "2", "C:\\music\\c.mp3", "1", "1"}});
  bool changed = false;
  brsm::FileLook gone;
  gone.result = brsm::LookResult::NotFound;
  files_->looks["C:\\music\\c.mp3"] = gone;
  files_->on_look = [&](const std::string& p) {
    if (p != "C:\\music\\c.mp3" || changed) return;
    changed = true;  // another program points s2 at a song that is there
    WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                   {"s2", "B", "1", "C:\\music\\a.mp3", "1", "1"},
                   {"s3", "C", "2", "C:\\music\\c.mp3", "1", "1"}});
  };
  const brsm::ListResult r = logic_->RefreshList();
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1", "s2"}));
  ASSERT_EQ(r.entries.size(), 3u);
  EXPECT_TRUE(r.entries[1].kept);
  EXPECT_FALSE(r.entries[1].erased);
  EXPECT_TRUE(r.entries[2].erased);
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "s1"}, {"2", "B", "s2"}}));
  EXPECT_EQ(boxes_.shown.size(), 1u);  // for s3
}

// A list whose header records another code page than the system's holds other names than the
// ones read here: the refresh erases none of them (they are listed), and Add Song is refused
// with a box. A list that records none, or ours, works as always.
TEST_F(MainLogicTest, AListInAnotherCodePageLosesNothingAndTakesNothing) {
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  const std::string text =
      "[Main]\r\nTimeCreation=10:00:00\r\nCodePage=1251\r\n"
      "[s1]\r\ntitle=\xC0\r\npln=0\r\nfile=C:\\music\\\xE0.mp3\r\nsize=1\r\ntime=2\r\n";
  Put("comp/mp3pl.qsl", text);
  const brsm::ListResult r = logic_->RefreshList();
  EXPECT_TRUE(r.foreignCodePage);
  EXPECT_EQ(r.codePage, 1251u);
  ASSERT_EQ(r.entries.size(), 1u);
  EXPECT_TRUE(r.entries[0].kept);
  EXPECT_EQ(view_.rows.size(), 1u);
  EXPECT_EQ(Get("comp/mp3pl.qsl"), text);
  EXPECT_TRUE(boxes_.shown.empty());

  PlayCurrent("C:\\music\\a.mp3", "A", 0);
  const brsm::CommandResult add = logic_->AddSong();
  EXPECT_EQ(add.outcome, brsm::Outcome::ForeignCodePage);
  EXPECT_EQ(Get("comp/mp3pl.qsl"), text);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, brsm::ForeignCodePageText(1251, 1252));
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Warning);
  EXPECT_EQ(boxes_.shown[0].caption, "brasmolt v2.0 - Play List");

  Put("comp/mp3pl.qsl", "[Main]\r\nCodePage=1252\r\n");
  EXPECT_EQ(logic_->AddSong().outcome, brsm::Outcome::Added);
}

// A path that would not read back whole from the play list (over 2,047 bytes, a line break) is
// refused with a warning that names the file and why; nothing is written.
TEST_F(MainLogicTest, AddSongRefusesAPathThePlayListCannotHold) {
  UseCompilation();
  logic_->RefreshList();
  const std::string before = Get("comp/mp3pl.qsl");
  std::string deep = "music";
  while (deep.size() < 2100) deep += "/" + std::string(200, 'd');
  fs::create_directories(Native(deep));
  Put(deep + "/a.mp3", CbrMp3());
  std::string longPath = "C:\\" + deep + "\\a.mp3";
  for (char& c : longPath)
    if (c == '/') c = '\\';
  Put("music/line\nbreak.mp3", CbrMp3());
  const struct {
    std::string file, why;
  } cases[] = {
      {longPath, "longer than 2047 characters"},
      {"C:\\music\\line\nbreak.mp3", "it holds a line break or a NUL character"},
  };
  for (const auto& c : cases) {
    boxes_.shown.clear();
    PlayCurrent(c.file, "T", 0);
    const brsm::CommandResult r = logic_->AddSong();
    EXPECT_EQ(r.outcome, brsm::Outcome::Unstorable);
    EXPECT_EQ(r.reason, c.why);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, brsm::UnstorablePathText(c.file, c.why));
    EXPECT_NE(boxes_.shown[0].text.find(c.file), std::string::npos);
    EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Warning);
    EXPECT_EQ(Get("comp/mp3pl.qsl"), before);
  }
}

// The lock held by another program for as long as Add Song waits: the write error, with the
// window's text, and nothing written; the wait ran beside the window.
TEST_F(MainLogicTest, AddSongWaitsForTheLockAndThenFails) {
  Put("music/a.mp3", CbrMp3());
  UseCompilation();
  logic_ = std::make_unique<brsm::MainLogic>(brsm::CompilationPorts{
      .files = *files_, .clock = clock_, .random = random_, .pump = pump_, .notices = notices_,
      .host = host_, .view = view_, .chooser = chooser_, .copier = copier_, .shell = shell_,
      .widePaths = wide_, .codec = *codec_, .lockWaitMs = 50});
  logic_->RefreshList();
  const std::string before = Get("comp/mp3pl.qsl");
  brsm::LockOutcome o;
  auto other = files_->OpenLocked(Native("comp/mp3pl.qsl.lock"), brsm::LockOpen::Any, 0, &o);
  ASSERT_TRUE(other);
  PlayCurrent("C:\\music\\a.mp3", "A", 0);
  const int jobs = pump_.jobs;
  const brsm::CommandResult r = logic_->AddSong();
  EXPECT_EQ(r.outcome, brsm::Outcome::WriteFailed);
  EXPECT_TRUE(r.lockBusy);
  EXPECT_EQ(r.lockFile, "C:\\comp\\mp3pl.qsl.lock");
  EXPECT_GT(pump_.jobs, jobs);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Unable to write to C:\\comp\\mp3pl.qsl.");
  EXPECT_EQ(Get("comp/mp3pl.qsl"), before);
  other.reset();
  EXPECT_EQ(logic_->AddSong().outcome, brsm::Outcome::Added);
}

// ---------------------------------------------------------------------------------------------
// List refresh and totals

TEST_F(MainLogicTest, TotalsText) {
  const struct {
    int64_t seconds, bytes;
    char sep;
    const char* text;
  } cases[] = {
      {0, 0, '.', "0m0s/0.00MB"},
      {195, 4 * 1048576, '.', "3m15s/4.00MB"},
      {195, 4 * 1048576, ',', "3m15s/4,00MB"},
      {3600, 0, ',', "60m0s/0,00MB"},
      {59, 0, ',', "0m59s/0,00MB"},
      {7380, 1048576 + 5243, '.', "123m0s/1.01MB"},
      {0, 3LL * 2147483647, '.', "0m0s/6144.00MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(brsm::TotalsText(c.seconds, c.bytes, c.sep), c.text);
}

TEST_F(MainLogicTest, RefreshListsRowsInFileOrderWithTotals) {
  Put("music/a.mp3", "a");
  Put("music/b.mp3", "b");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "3145728", "100"},
                 {"s2", "", "", "C:\\music\\b.mp3", "1048576", "95"}});
  clock_.separator = '.';
  logic_->RefreshList();
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "s1"}, {"0", "Unknown", "s2"}}));
  EXPECT_EQ(view_.panels[0], "Tracks:");
  EXPECT_EQ(view_.panels[1], "2");
  EXPECT_EQ(view_.panels[2], "Length/Size:");
  EXPECT_EQ(view_.panels[3], "3m15s/4.00MB");
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_FALSE(view_.enabled[MainButton::AddSong]);
}

TEST_F(MainLogicTest, RefreshSumsSizesPastTwoGibibytesIn64Bits) {
  Put("music/a.mp3", "a");
  UseCompilation();
  std::vector<Entry> entries;
  for (int i = 0; i < 3; ++i)
    entries.push_back(
        {"s" + std::to_string(i), "A", "0", "C:\\music\\a.mp3", "2147483647", "1200"});
  WritePlaylist(entries);
  logic_->RefreshList();
  EXPECT_EQ(view_.panels[1], "3");
  EXPECT_EQ(view_.panels[3], "60m0s/6144,00MB");
}

TEST_F(MainLogicTest, RefreshErasesMissingFilesWithOneMessage) {
  Put("music/a.mp3", "a");
  Put("music/c.mp3", "c");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "B", "1", "C:\\music\\b.mp3", "1", "1"},
                 {"s3", "C", "2", "C:\\music\\c.mp3", "1", "1"},
                 {"s4", "D", "3", "", "1", "1"}});  // no "file": reads as Unkn0wn
  // The box comes before the panels are set.
  // The rows are drawn by then: the list draws at EndRows.
  std::string countAtBox;
  bool drawnAtBox = false;
  size_t rowsAtBox = 0;
  boxes_.during = [&](const brsm::test::ShownBox&) {
    countAtBox = view_.panels[1];
    drawnAtBox = !view_.filling;
    rowsAtBox = view_.rows.size();
  };
  logic_->RefreshList();
  EXPECT_EQ(countAtBox, "0");
  EXPECT_TRUE(drawnAtBox);
  EXPECT_EQ(rowsAtBox, 2u);
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "s1"}, {"3", "C", "s3"}}));
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1", "s3"}));
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text,
            "Some of the files not found!\r\nAutomatic removed from the list");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes_.shown[0].caption, "brasmolt v2.0 - Play List");
  EXPECT_TRUE(boxes_.shown[0].topmost);
  EXPECT_EQ(view_.panels[1], "2");

  boxes_.shown.clear();
  logic_->RefreshList();  // each missing file is reported once
  EXPECT_EQ(view_.rows.size(), 2u);
  EXPECT_TRUE(boxes_.shown.empty());
}

// A file on a drive or a share that is out of reach is not known to be gone: it stays listed and
// counted, and stays in the file.
TEST_F(MainLogicTest, RefreshKeepsFilesOnUnreachableDrivesAndShares) {
  UseCompilation();
  WritePlaylist({{"s1", "Stick", "0", "E:\\music\\a.mp3", "1048576", "60"},
                 {"s2", "Nas", "1", "\\\\nas\\music\\b.mp3", "1048576", "30"},
                 {"s3", "Gone", "2", "C:\\music\\gone.mp3", "5", "5"},
                 {"s4", "Bare", "3", "Unkn0wn", "5", "5"}});
  logic_->RefreshList();
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "Stick", "s1"}, {"2", "Nas", "s2"}}));
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1", "s2"}));
  EXPECT_EQ(view_.panels[3], "1m30s/2,00MB");
  EXPECT_EQ(boxes_.shown.size(), 1u);

  // Delete Song sees such an entry as usual.
  view_.selected = 0;
  boxes_.shown.clear();
  logic_->DeleteSong();
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s2"}));
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(MainLogicTest, FolderOfAFullPath) {
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\music\\gone.mp3", "C:\\music"},
      {"c:\\x.mp3", "c:\\"},
      {"E:/a/b.mp3", "E:/a"},
      {"C:\\a\\\\b.mp3", "C:\\a\\"},
      {"\\\\nas\\music\\x.mp3", "\\\\nas\\music\\"},
      {"\\\\nas\\music\\d\\x.mp3", "\\\\nas\\music\\d"},
      // No full path of a file: no folder to look at.
      {"\\\\nas\\music", ""},
      {"\\\\nas\\music\\", ""},
      {"\\\\nas", ""},
      {"\\\\\\x", ""},
      {"C:\\", ""},
      {"C:\\music\\", ""},
      {"E:x.mp3", ""},
      {"Unkn0wn", ""},
      {"", ""},
      {"music\\x.mp3", ""},
      {"\\music\\x.mp3", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(brsm::FolderOfFullPath(c.path), c.folder) << c.path;
}

// The rule of the refresh: an entry is erased only when its file is known to be gone (the folder
// is there and the file is not) or when it names no file; any other entry is kept, listed and
// counted with its stored size and time, and not named by the box.
TEST_F(MainLogicTest, RefreshErasesOnlyFilesKnownToBeGone) {
  Put("music/a.mp3", "a");
  fs::create_directories(root_ / "music" / "folder.mp3");
  brsm::FileLook denied, network;
  denied.reason = "Access is denied";
  network.reason = "The specified network name is no longer available";
  files_->looks["C:\\locked\\d.mp3"] = denied;
  files_->looks["C:\\music\\n.mp3"] = network;
  files_->looks["C:\\music\\q.mp3"] = brsm::FileLook();  // a refused look without words
  UseCompilation();
  using brsm::EntryState;
  const struct Case {
    const char* file;
    EntryState state;
    const char* reason;
  } cases[] = {
      {"C:\\music\\a.mp3", EntryState::Present, ""},
      {"C:\\music\\gone.mp3", EntryState::Gone, "not found"},
      {"C:\\renamed\\a.mp3", EntryState::Unavailable, "its folder cannot be found"},
      {"C:\\locked\\d.mp3", EntryState::Unavailable, "Access is denied"},
      {"C:\\music\\n.mp3", EntryState::Unavailable,
       "The specified network name is no longer available"},
      {"C:\\music\\q.mp3", EntryState::Unavailable, "cannot be looked at"},
      {"E:\\music\\a.mp3", EntryState::Unavailable, "its folder cannot be found"},
      {"\\\\nas\\music\\b.mp3", EntryState::Unavailable, "its folder cannot be found"},
      {"C:\\music\\folder.mp3", EntryState::Unavailable, "a folder stands at its path"},
      {"Unkn0wn", EntryState::NoFile, "not a full path"},
      {"music\\a.mp3", EntryState::NoFile, "not a full path"},
  };
  std::vector<Entry> entries;
  std::vector<Row> kept;
  std::vector<std::string> left = {"Main"};
  int64_t seconds = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string n = std::to_string(i);
    entries.push_back({"s" + n, "T" + n, n, cases[i].file, "1048576", std::to_string(10 + i)});
    if (brsm::Erasable(cases[i].state)) continue;
    kept.push_back({std::to_string(i + 1), "T" + n, "s" + n});
    left.push_back("s" + n);
    seconds += 10 + i;
  }
  WritePlaylist(entries);

  const brsm::ListResult r = logic_->RefreshList();
  ASSERT_EQ(r.entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(r.entries[i].entry.file, cases[i].file);
    EXPECT_EQ(r.entries[i].state, cases[i].state);
    EXPECT_EQ(r.entries[i].reason, cases[i].reason);
    EXPECT_EQ(r.entries[i].erased, brsm::Erasable(cases[i].state));
  }
  EXPECT_EQ(view_.rows, kept);
  EXPECT_EQ(Sections(), left);
  EXPECT_EQ(r.listed, kept.size());
  EXPECT_EQ(view_.panels[1], std::to_string(kept.size()));
  EXPECT_EQ(view_.panels[3], brsm::TotalsText(seconds, 1048576 * kept.size(), ','));
  ASSERT_EQ(boxes_.shown.size(), 1u);  // for the three erased entries

  // The kept ones stay: the next refresh erases nothing and says nothing.
  boxes_.shown.clear();
  EXPECT_EQ(logic_->RefreshList().listed, kept.size());
  EXPECT_EQ(Sections(), left);
  EXPECT_TRUE(boxes_.shown.empty());
}

// A look lists every entry, marks and all, and erases nothing; erasing the gone ones is asked for
// by section, and each is looked at again first.
TEST_F(MainLogicTest, LookListsEverythingAndEraseGoneErasesOnlyWhatItWasGiven) {
  Put("music/a.mp3", "a");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "B", "1", "C:\\music\\b.mp3", "1", "1"},
                 {"s3", "C", "2", "Unkn0wn", "1", "1"},
                 {"s4", "D", "3", "C:\\music\\d.mp3", "1", "1"}});
  const brsm::CompilationPlace place{"C:\\comp", "C:\\comp\\mp3pl.qsl"};
  const std::string before = Get("comp/mp3pl.qsl");
  brsm::CommandResult r = logic_->List(place, brsm::GoneEntries::Keep);
  EXPECT_EQ(r.outcome, brsm::Outcome::Done);
  EXPECT_EQ(r.list.listed, 4u);
  EXPECT_EQ(view_.rows.size(), 4u);
  EXPECT_EQ(view_.panels[1], "4");
  EXPECT_EQ(Get("comp/mp3pl.qsl"), before);
  EXPECT_TRUE(boxes_.shown.empty());

  Put("music/d.mp3", "d");  // came back meanwhile: not erased though it was asked for
  r = logic_->EraseGone(place, {{"s2", 0, "C:\\music\\b.mp3"}, {"s4", 0, "C:\\music\\d.mp3"}});
  EXPECT_EQ(r.outcome, brsm::Outcome::Done);
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1", "s3", "s4"}));
  EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "s1"}, {"3", "C", "s3"}, {"4", "D", "s4"}}));
  ASSERT_EQ(r.list.entries.size(), 4u);
  EXPECT_TRUE(r.list.entries[1].erased);
  EXPECT_FALSE(r.list.entries[2].erased);
  EXPECT_EQ(boxes_.shown.size(), 1u);

  // No compilation folder: nothing done.
  EXPECT_EQ(logic_->List({"C:\\gone", "C:\\gone\\mp3pl.qsl"}, brsm::GoneEntries::Keep).outcome,
            brsm::Outcome::NothingDone);
}

// Over any port's Probe, the look tells a file whose folder is there from one whose folder is
// not, and an unanswered question from both.
TEST(FilePortLook, LookByProbingAsksAboutThePathAndThenItsFolder) {
  class Probed : public brsm::ForwardingFilePort {
   public:
    Probed() : ForwardingFilePort(std::make_unique<brsm::PosixFilePort>()) {}
    std::map<std::string, int> answers;  // 0 nothing there, 1 a file, 2 a folder, -1 no answer
    bool Probe(const std::string& p, brsm::FileStat* st) override {
      *st = brsm::FileStat();
      const int a = answers.count(p) ? answers[p] : 0;
      st->exists = a > 0;
      st->directory = a == 2;
      return a >= 0;
    }
  } port;
  port.answers = {{"C:\\m", 2},     {"C:\\m\\a.mp3", 1}, {"C:\\locked", -1},
                  {"C:\\x\\b", -1}, {"C:\\f", 1},        {"\\\\nas\\s\\", 2}};
  using brsm::LookResult;
  const struct {
    const char* path;
    LookResult result;
  } cases[] = {
      {"C:\\m\\a.mp3", LookResult::Found},
      {"C:\\m\\gone.mp3", LookResult::NotFound},
      {"C:\\away\\a.mp3", LookResult::NoFolder},
      {"C:\\f\\a.mp3", LookResult::NoFolder},  // a file where the folder should be
      {"C:\\locked\\a.mp3", LookResult::Failed},
      {"C:\\x\\b", LookResult::Failed},
      {"\\\\nas\\s\\a.mp3", LookResult::NotFound},
      {"\\\\off\\s\\a.mp3", LookResult::NoFolder},
      {"Unkn0wn", LookResult::NotAPath},
  };
  for (const auto& c : cases) EXPECT_EQ(brsm::LookByProbing(port, c.path).result, c.result) << c.path;
}

TEST_F(MainLogicTest, RefreshWithEveryFileGoneEmptiesTheList) {
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\x.mp3", "1", "1"},
                 {"s2", "B", "1", "C:\\music\\y.mp3", "1", "1"}});
  logic_->RefreshList();
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(view_.panels[1], "0");
  EXPECT_EQ(Sections(), (std::vector<std::string>{"Main"}));
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(MainLogicTest, RefreshWithoutFolderChangesNothing) {
  MainOpt.CompilationDir = "C:\\gone";
  MainOpt.PlayListFile = "C:\\gone\\mp3pl.qsl";
  view_.rows.assign(1, Row{"1", "kept", "s"});
  view_.panels[1] = "1";
  view_.panels[3] = "1m0s/1,00MB";
  logic_->RefreshList();
  EXPECT_EQ(view_.rows.size(), 1u);
  EXPECT_EQ(view_.panels[1], "1");
  EXPECT_EQ(view_.panels[3], "1m0s/1,00MB");
  EXPECT_EQ(pump_.calls, 0);
}

// Between entries the waiting messages run once 10 ms have passed since the last look: a long
// list keeps the window answering without a look at the queue for every entry.
TEST_F(MainLogicTest, RefreshLetsMessagesRunBetweenEntries) {
  Put("music/a.mp3", "a");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "B", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s3", "C", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s4", "D", "0", "C:\\music\\a.mp3", "1", "1"}});
  struct Case {
    uint64_t step;
    std::vector<std::string> seen;
  } cases[] = {
      // After the Add Song button, after each entry, at the end.
      {10, {"0m0s/0,00MB", "0m0s/0,00MB", "0m0s/0,00MB", "0m0s/0,00MB", "0m0s/0,00MB",
            "0m4s/0,00MB"}},
      // Every second entry.
      {5, {"0m0s/0,00MB", "0m0s/0,00MB", "0m0s/0,00MB", "0m4s/0,00MB"}},
      // Fast entries: at the start and at the end only.
      {0, {"0m0s/0,00MB", "0m4s/0,00MB"}},
  };
  for (const Case& c : cases) {
    clock_.step = c.step;
    std::vector<std::string> seen;
    pump_.on_pump = [&](int) { seen.push_back(view_.panels[3]); };
    logic_->RefreshList();
    EXPECT_EQ(seen, c.seen) << "step " << c.step;
  }
}

// The entries gone go in one write after the fill; when it fails the file stays as it was,
// with every one of them, and no "not found" box is shown. The list is filled between BeginRows
// and EndRows, also when the write fails.
TEST_F(MainLogicTest, RefreshErasesEntriesGoneInOneWriteOrNotAtAll) {
  Put("music/a.mp3", "a");
  UseCompilation();
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"},
                 {"s2", "B", "1", "C:\\music\\b.mp3", "1", "1"},
                 {"s3", "C", "2", "C:\\music\\a.mp3", "1", "1"},
                 {"s4", "D", "3", "C:\\music\\d.mp3", "1", "1"},
                 {"s5", "E", "4", "", "1", "1"}});
  const std::string before = Get("comp/mp3pl.qsl");
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "failed write" : "write");
    files_->fail_writes = fail;
    files_->replaces = 0;
    boxes_.shown.clear();
    view_.outside_fill.clear();
    const brsm::CommandResult r =
        logic_->List({"C:\\comp", "C:\\comp\\mp3pl.qsl"}, brsm::GoneEntries::Erase);
    EXPECT_FALSE(view_.filling);
    EXPECT_TRUE(view_.outside_fill.empty());
    EXPECT_EQ(view_.rows, (std::vector<Row>{{"1", "A", "s1"}, {"3", "C", "s3"}}));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    if (fail) {
      EXPECT_EQ(r.outcome, brsm::Outcome::WriteFailed);
      EXPECT_EQ(boxes_.shown[0].text, "Unable to write to C:\\comp\\mp3pl.qsl.");
      EXPECT_EQ(Get("comp/mp3pl.qsl"), before);
      EXPECT_EQ(view_.panels[1], "0");  // the panels keep what they held
      EXPECT_EQ(view_.panels[3], "0m0s/0,00MB");
    } else {
      EXPECT_EQ(files_->replaces, 1);
      EXPECT_EQ(boxes_.shown[0].text,
                "Some of the files not found!\r\nAutomatic removed from the list");
      EXPECT_EQ(Sections(), (std::vector<std::string>{"Main", "s1", "s3"}));
      // The report keeps the file's order.
      std::vector<std::string> erased;
      for (const brsm::ListedEntry& e : r.list.entries)
        if (e.erased) erased.push_back(e.entry.section);
      EXPECT_EQ(erased, (std::vector<std::string>{"s2", "s4", "s5"}));
      EXPECT_EQ(view_.panels[1], "2");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Commands do not nest

// A click that arrives while a command runs (through the refresh's look at the messages) waits
// until the command has returned; then the clicks run in order. During a copy run the other
// commands run at once.
TEST_F(MainLogicTest, ClicksDuringACommandRunAfterIt) {
  Put("music/a.mp3", "a");
  fs::create_directories(root_ / "other");
  WritePlaylist({{"s1", "A", "0", "C:\\music\\a.mp3", "1", "1"}});
  chooser_.answer = "C:\\comp";
  std::vector<std::string> order;
  bool clicked = false;
  pump_.on_pump = [&](int) {
    if (clicked) return;
    clicked = true;
    logic_->Click(MainButton::OpenFolder);
    logic_->Click(MainButton::NewPlayList);
    EXPECT_TRUE(shell_.opened.empty()) << "a command ran inside another";
    EXPECT_EQ(chooser_.titles.size(), 1u) << "a command ran inside another";
  };
  logic_->Click(MainButton::NewPlayList);
  EXPECT_EQ(shell_.opened, (std::vector<std::string>{"C:\\comp"}));
  EXPECT_EQ(chooser_.titles.size(), 2u);
  EXPECT_EQ(view_.rows.size(), 1u);

  // During a copy run: at once.
  pump_.on_pump = nullptr;
  shell_.opened.clear();
  copier_.during = [&] {
    logic_->Click(MainButton::OpenFolder);
    EXPECT_EQ(shell_.opened.size(), 1u);
  };
  logic_->Click(MainButton::CopyMp3z);
  EXPECT_EQ(copier_.runs.size(), 1u);
  EXPECT_EQ(shell_.opened.size(), 1u);
}

// A held click runs only when its button's rule allows it once the command before has returned:
// Copy Mp3z after a Delete Song that leaves one row does not run. Add Song, which the refresh
// itself switches off while it runs, still runs when the song and the folder are there.
TEST_F(MainLogicTest, HeldClicksRunOnlyWhenTheirButtonsRuleAllows) {
  struct Case {
    const char* name;
    int entries;     // before Delete Song erases the first
    bool songThere;  // the current song's file, when the held clicks run
    bool copies, adds;
  } cases[] = {
      {"one row left", 2, true, false, true},
      {"two rows left", 3, true, true, true},
      {"song gone meanwhile", 3, false, true, false},
  };
  UseCompilation();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("music/a.mp3", "a");
    Put("music/b.mp3", "b");
    std::vector<Entry> entries;
    for (int i = 1; i <= c.entries; ++i)
      entries.push_back(
          {"s" + std::to_string(i), "A", std::to_string(i), "C:\\music\\a.mp3", "1", "1"});
    WritePlaylist(entries);
    logic_->RefreshList();
    view_.selected = 0;
    copier_.runs.clear();
    PlayCurrent("C:\\music\\b.mp3", "B", 7);
    bool clicked = false;
    pump_.on_pump = [&](int) {
      if (clicked) return;
      clicked = true;
      EXPECT_FALSE(view_.enabled[MainButton::AddSong]) << "the refresh switches it off";
      logic_->Click(MainButton::CopyMp3z);
      logic_->Click(MainButton::AddSong);
      if (!c.songThere) fs::remove(root_ / "music" / "b.mp3");
    };
    logic_->Click(MainButton::DeleteSong);
    pump_.on_pump = nullptr;
    EXPECT_TRUE(clicked);
    EXPECT_EQ(copier_.runs.size(), c.copies ? 1u : 0u);
    size_t songs = 0;
    for (const Row& r : view_.rows) songs += r.title == "B";
    EXPECT_EQ(songs, c.adds ? 1u : 0u);
    EXPECT_EQ(view_.rows.size(), static_cast<size_t>(c.entries - 1) + (c.adds ? 1 : 0));
  }
}

// ---------------------------------------------------------------------------------------------
// Open Folder and Copy Mp3z

TEST_F(MainLogicTest, OpenFolderOnlyWhenTheFolderExists) {
  logic_->OpenFolder();
  EXPECT_TRUE(shell_.opened.empty());
  UseCompilation();
  logic_->OpenFolder();
  EXPECT_EQ(shell_.opened, (std::vector<std::string>{"C:\\comp"}));
}

TEST_F(MainLogicTest, CopyMp3zClearsTheStopDisablesItsButtonAndRunsTheCopyOnThePlaylist) {
  UseCompilation();
  view_.enabled[MainButton::CopyMp3z] = true;
  brsm::CopyAborted = true;  // left over from a stopped run
  bool disabledDuringRun = false, stopClearedBeforeRun = false;
  copier_.during = [&] {
    disabledDuringRun = !view_.enabled[MainButton::CopyMp3z];
    stopClearedBeforeRun = !brsm::CopyAborted;
  };
  logic_->CopyMp3z();
  EXPECT_EQ(copier_.runs, (std::vector<std::string>{"C:\\comp\\mp3pl.qsl"}));
  EXPECT_TRUE(disabledDuringRun);
  EXPECT_TRUE(stopClearedBeforeRun);
  EXPECT_EQ(pump_.calls, 2);
}

// The run copies the compilation of the click: a New PlayList handled in the messages that the
// run lets through before it starts chooses the next one.
TEST_F(MainLogicTest, CopyMp3zCopiesThePlayListOfTheClick) {
  UseCompilation();
  fs::create_directories(Native("other"));
  std::string seen;
  pump_.on_pump = [&](int) { MainOpt.PlayListFile = "C:\\other\\mp3pl.qsl"; };
  copier_.during = [&] { seen = copier_.runs.back(); };
  logic_->CopyMp3z();
  EXPECT_EQ(seen, "C:\\comp\\mp3pl.qsl");
}

// A click that reaches Copy Mp3z while its run is in progress (through the messages it lets run
// before the copy, or inside the copy's final boxes) starts nothing; once the run has returned,
// even by an error, the next click runs again.
TEST_F(MainLogicTest, CopyMp3zRefusesASecondRunWhileItsRunIsInProgress) {
  UseCompilation();
  int nested = 0;
  pump_.on_pump = [&](int) {
    if (pump_.calls == 1) logic_->CopyMp3z();  // the click waiting before the run starts
  };
  copier_.during = [&] {
    EXPECT_TRUE(logic_->CopyRunInProgress());
    brsm::CopyAborted = true;  // the user closed the copy window: a stopped run
    if (++nested == 1) logic_->CopyMp3z();  // pressed while the final boxes are open
  };
  logic_->CopyMp3z();
  EXPECT_EQ(copier_.runs.size(), 1u);
  EXPECT_EQ(nested, 1);
  EXPECT_FALSE(logic_->CopyRunInProgress());
  EXPECT_TRUE(brsm::CopyAborted);  // not cleared by a refused click

  pump_.on_pump = nullptr;
  copier_.during = [] { throw std::runtime_error("copy window gone"); };
  EXPECT_THROW(logic_->CopyMp3z(), std::runtime_error);
  EXPECT_FALSE(logic_->CopyRunInProgress());
  copier_.during = nullptr;
  logic_->CopyMp3z();
  EXPECT_EQ(copier_.runs.size(), 3u);
}

// The copy engine's requests through the button hook: off always; on only once the copy window
// is hidden (during the countdown the window is still up) and the run has returned.
TEST_F(MainLogicTest, CopyEngineButtonRequestsKeepTheButtonOffWhileTheCopyWindowShowsOrRuns) {
  struct Case {
    bool visible, running, request, was, expected;
  } cases[] = {
      {true, false, true, false, false},   // the countdown ended with the window still up
      {false, false, true, false, true},   // the countdown ended, the window hidden
      {true, false, false, true, false},   // a countdown tick
      {false, false, false, true, false},  // off whatever the window
      {true, true, true, false, false},    // end of a run, the countdown starts
      {false, true, true, false, false},   // end of a stopped run: its boxes are still to come
      {false, true, false, true, false},   // a tick of a countdown inside a run
  };
  brsm::MainCopyButton hook(*logic_);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "visible=" << c.visible << " running=" << c.running
                                      << " request=" << c.request);
    copier_.visible = c.visible;
    auto request = [&] {
      view_.enabled[MainButton::CopyMp3z] = c.was;
      hook.SetCopyButtonEnabled(c.request);
    };
    if (c.running) {
      copier_.during = request;
      logic_->CopyMp3z();
      copier_.during = nullptr;
    } else {
      request();
    }
    EXPECT_EQ(view_.enabled[MainButton::CopyMp3z], c.expected);
  }
}

}  // namespace

// The copy run, the countdown, the close request, the details and the copy manager's entry.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <sys/wait.h>

#include "brasmolt/box_style.h"
#include "copy_fixture.h"

namespace brsm_copy_test {
namespace {

using brsm::BoxAnswer;
using brsm::BoxButtons;
using brsm::BoxIcon;
using brsm::test::FakeBoxes;

const char kNotCopied1[] =
    "1 file(s) are not copied!\r\nCause's of the problem:\r\n1.The file is not found;\r\n"
    "2.Stream Copy Error;\r\n3.NOT Enough Memory;\r\n4.Progress Stoped by user;";

class CopyRun : public CopyScratch {
 protected:
  void SetUp() override {
    CopyScratch::SetUp();
    files_ = std::make_unique<FaultFilePort>(Drives());
    engine_ = std::make_unique<brsm::CopyEngine>(Ports());
  }
  brsm::CopyPorts Ports(brsm::CopyButtonHook* button = nullptr,
                        brsm::CopyPathRules rules = brsm::WindowsCopyPathRules()) {
    return brsm::CopyPorts{.files = *files_, .pump = pump_, .clock = clock_, .random = random_,
                           .boxes = boxes_, .view = view_, .button = button, .rules = rules};
  }
  void WithButton() {
    engine_ = std::make_unique<brsm::CopyEngine>(Ports(&button_));
  }
  // A play list at D:\comp\mp3pl.qsl with a header and one section per (file, title).
  void Playlist(const std::vector<std::pair<std::string, std::string>>& entries,
                const std::string& at = "D:\\comp\\mp3pl.qsl") {
    std::string text = "[Main]\r\nTimeCreation=1:00:00\r\nDateCreation=15.12.2026\r\n";
    int n = 0;
    for (auto& [file, title] : entries) {
      text += "[s" + std::to_string(n++) + "]\r\n";
      if (!title.empty()) text += "title=" + title + "\r\n";
      text += "pln=1\r\n";
      if (!file.empty()) text += "file=" + file + "\r\n";
    }
    Put(at, text);
  }
  // n songs E:\music\songK.mp3, listed with titles "Song K".
  std::vector<std::string> Songs(int n) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::vector<std::string> data;
    for (int k = 1; k <= n; ++k) {
      data.push_back(Pattern(1000 * k + 7, k));
      Put("E:\\music\\song" + std::to_string(k) + ".mp3", data.back());
      entries.push_back({"E:\\music\\song" + std::to_string(k) + ".mp3", "Song " + std::to_string(k)});
    }
    Playlist(entries);
    return data;
  }
  brsm::CopyRunEnd Run(const std::string& path = "D:\\comp\\mp3pl.qsl") {
    return engine_->CopyCompilation(path);
  }
  std::vector<int> Pictures() const {
    std::vector<int> out;
    for (auto& r : view_.rows) out.push_back(r.picture);
    return out;
  }

  std::unique_ptr<FaultFilePort> files_;
  FakePump pump_;
  FakeClock clock_;
  FakeRandom random_;
  FakeBoxes boxes_;
  FakeView view_;
  FakeButton button_{&view_};
  std::unique_ptr<brsm::CopyEngine> engine_;
};

TEST_F(CopyRun, CopiesEveryEntryWithRowsAndPercentages) {
  auto data = Songs(8);
  EXPECT_EQ(Run(), brsm::CopyRunEnd::Finished);
  ASSERT_EQ(view_.rows.size(), 8u);
  EXPECT_EQ(Pictures(), std::vector<int>(8, 1));
  for (int k = 1; k <= 8; ++k) {
    EXPECT_EQ(Get("D:\\comp\\song" + std::to_string(k) + ".mp3"), data[k - 1]);
    const auto& d = view_.rows[k - 1].details;
    EXPECT_EQ(d.title, "Song " + std::to_string(k));
    EXPECT_EQ(d.file, "E:\\music\\song" + std::to_string(k) + ".mp3");
    EXPECT_EQ(d.target, "D:\\comp\\song" + std::to_string(k) + ".mp3");
  }
  // 12.5 goes to the even neighbour; the last entry gives 100.
  const std::vector<std::string> want = {
      "brasmolt - Copy Engine (0%)",  "brasmolt - Copy Engine (12%)",
      "brasmolt - Copy Engine (25%)", "brasmolt - Copy Engine (38%)",
      "brasmolt - Copy Engine (50%)", "brasmolt - Copy Engine (62%)",
      "brasmolt - Copy Engine (75%)", "brasmolt - Copy Engine (88%)",
      "brasmolt - Copy Engine (100%)"};
  EXPECT_EQ(view_.captions, want);
  EXPECT_TRUE(view_.visible);
  EXPECT_TRUE(view_.listEnabled);
  EXPECT_TRUE(view_.countdown);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(Partials().empty());
}

// The list is disabled whenever the run looks at the messages during an entry (the copy's flush
// included) and enabled when it looks between two entries and at the run's end. Its state is set
// only as a look comes and only when it changes: on a fast machine, where the small copies take
// no look of their own and the looks between entries come once, the list is only ever enabled;
// messages that arrive during a flush, or copies slow enough to look, turn it off for that look.
TEST_F(CopyRun, ListIsDisabledWhileAnEntryLooksAtTheMessages) {
  const struct {
    const char* machine;
    uint64_t step;
    bool messagesDuringFlush;
    std::vector<bool> enables;
  } cases[] = {
      {"fast, a quiet flush", 0, false, {true}},
      {"fast, messages during each flush", 0, true, {false, true, false, true}},
      {"slow: every copy looks", 100, false, {false, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    SetUp();
    view_.enables.clear();
    clock_.step = c.step;
    Songs(2);
    Playlist({{"E:\\music\\song1.mp3", "Song 1"},
              {"E:\\music\\gone1.mp3", "Gone 1"},
              {"E:\\music\\gone2.mp3", "Gone 2"},
              {"E:\\music\\song2.mp3", "Song 2"}});
    std::vector<bool> offDuringJobs;
    if (c.messagesDuringFlush)
      pump_.during_job = [&](int) { offDuringJobs.push_back(!view_.listEnabled); };
    Run();
    EXPECT_EQ(Pictures(), (std::vector<int>{1, 0, 0, 1}));
    if (c.messagesDuringFlush) EXPECT_EQ(offDuringJobs, (std::vector<bool>{true, true}));
    EXPECT_EQ(view_.enables, c.enables);
    EXPECT_TRUE(view_.listEnabled);
  }
}

// A run after a stopped one (which left the list disabled) enables the list again at its end,
// even when it has no entry to look during.
TEST_F(CopyRun, RunAfterAStopEnablesTheListAgain) {
  for (const int songs : {0, 2}) {
    SCOPED_TRACE(songs);
    SetUp();
    Songs(songs);
    Playlist(songs ? std::vector<std::pair<std::string, std::string>>{{"E:\\music\\song1.mp3", "1"},
                                                                       {"E:\\music\\song2.mp3", "2"}}
                   : std::vector<std::pair<std::string, std::string>>{});
    view_.listEnabled = false;  // as the stop left it
    Run();
    EXPECT_EQ(view_.rows.size(), static_cast<size_t>(songs));
    EXPECT_TRUE(view_.listEnabled);
  }
}

// The details are read after the copy: a title changed by another program while a copy ran is
// shown once the copy took longer than the run's pause between two looks at the play list.
TEST_F(CopyRun, DetailsAreReadAgainAfterALongCopy) {
  Songs(2);
  pump_.during_job = [&](int job) {
    if (job != 1) return;
    Playlist({{"E:\\music\\song1.mp3", "Renamed 1"}, {"E:\\music\\song2.mp3", "Song 2"}});
    clock_.tick += 1000;
  };
  Run();
  ASSERT_EQ(view_.rows.size(), 2u);
  EXPECT_EQ(view_.rows[0].details.title, "Renamed 1");
  EXPECT_EQ(view_.rows[1].details.title, "Song 2");
}

TEST_F(CopyRun, PercentRounding) {
  const struct {
    int done, count, want;
  } cases[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {1, 3, 33}, {2, 3, 67}, {1, 1, 100},
               {1, 200, 0}, {3, 200, 2}, {7, 8, 88}};
  for (auto c : cases) EXPECT_EQ(brsm::CopyPercent(c.done, c.count), c.want) << c.done << "/" << c.count;
}

TEST(CopyListPace, DrawingKeepsToAShareOfTheTime) {
  const struct {
    double lastMs;
    uint32_t want;
  } cases[] = {{0, 250},     {3, 250},    {12.5, 250}, {12.51, 251},  {35, 700},
               {49.9, 998},  {50, 1000},  {400, 1000}, {-5, 250},     {NAN, 250},
               {INFINITY, 1000}};
  for (auto c : cases) EXPECT_EQ(brsm::ListDrawDelayMs(c.lastMs), c.want) << c.lastMs;
}

TEST_F(CopyRun, HeaderOnlyPlaylist) {
  Playlist({});
  Run();
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(view_.caption, "brasmolt - Copy Engine (0%)");
  EXPECT_TRUE(view_.countdown);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CopyRun, FailedEntriesAreCountedAndReportedOnce) {
  Put("E:\\music\\a.mp3", "a");
  Put("E:\\music\\c.mp3", "c");
  Playlist({{"E:\\music\\a.mp3", "A"}, {"E:\\music\\missing.mp3", "B"}, {"E:\\music\\c.mp3", "C"}});
  Run();
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(view_.rows[1].details.target, "D:\\comp\\missing.mp3");
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kNotCopied1);
  EXPECT_EQ(boxes_.shown[0].caption, "brasmolt - Copy Engine (100%)");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Warning);
  EXPECT_TRUE(boxes_.shown[0].topmost);
  EXPECT_EQ(engine_->LastReport().notCopied, 1);
}

TEST_F(CopyRun, MissingKeysGiveTheDefaults) {
  Put("E:\\music\\a.mp3", "a");
  Playlist({{"E:\\music\\a.mp3", ""}, {"", "No file"}});
  Run();
  ASSERT_EQ(view_.rows.size(), 2u);
  EXPECT_EQ(view_.rows[0].details.title, "UNKNOWN TITLE");
  EXPECT_EQ(view_.rows[1].details.file, "UNKNOWN FILE");
  EXPECT_EQ(view_.rows[1].details.target, "D:\\comp\\FILE_STRING_NOT_FOUND");
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 0}));
}

// A name that is taken gets "(R)" before its extension; the first run keeps every name, a second
// run into the same folder changes every one and says so in one box.
TEST_F(CopyRun, ChangedNames) {
  Put("E:\\music\\a.b.mp3", "ab");
  Put("E:\\music\\song", "song");
  Playlist({{"E:\\music\\a.b.mp3", "AB"}, {"E:\\music\\song", "Song"}});
  Run();
  EXPECT_TRUE(boxes_.shown.empty());
  random_.draws = {7, 999};
  Run();
  EXPECT_EQ(Get("D:\\comp\\a.b(7).mp3"), "ab");
  EXPECT_EQ(Get("D:\\comp\\song(999)"), "song");
  EXPECT_EQ(view_.rows[0].details.target, "D:\\comp\\a.b(7).mp3");
  EXPECT_EQ(view_.rows[1].details.target, "D:\\comp\\song(999)");
  EXPECT_EQ(engine_->LastReport().changedNames, 2);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Dublicated file names!\r\nAdded extra symbols!");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes_.shown[0].caption, "brasmolt - Copy Engine (100%)");
  // The first copies are untouched.
  EXPECT_EQ(Get("D:\\comp\\a.b.mp3"), "ab");
  EXPECT_EQ(Get("D:\\comp\\song"), "song");
}

TEST_F(CopyRun, ChangedNameThatIsTakenDrawsAgainAndGivesUpWhenAllAreTaken) {
  Put("E:\\music\\x.mp3", "new");
  Put("D:\\comp\\x.mp3", "0");
  Put("D:\\comp\\x(5).mp3", "5");
  Playlist({{"E:\\music\\x.mp3", "X"}});
  random_.draws = {5, 0};  // 5 is taken; the next draw picks among the 999 left
  Run();
  EXPECT_EQ(Get("D:\\comp\\x(5).mp3"), "5");
  EXPECT_EQ(Get("D:\\comp\\x(0).mp3"), "new");
  EXPECT_EQ(Pictures(), std::vector<int>{1});

  for (int n = 0; n < 1000; ++n) Put("D:\\comp\\x(" + std::to_string(n) + ").mp3", "t");
  boxes_.shown.clear();
  Run();
  EXPECT_EQ(Pictures(), std::vector<int>{0});
  EXPECT_EQ(engine_->LastReport().notCopied, 1);
  // No name was given: the entry is not copied, and only that is reported.
  EXPECT_EQ(engine_->LastReport().changedNames, 0);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kNotCopied1);
  EXPECT_EQ(Names("D:\\comp").size(), 1002u);  // the play list, x.mp3 and the 1000 numbers
  EXPECT_EQ(Get("D:\\comp\\x.mp3"), "0");
}

// A folder at a song's name changes nothing: the copy fails and counts as not copied only.
TEST_F(CopyRun, FolderAtTheTargetName) {
  Songs(2);
  fs::create_directories(N("D:\\comp\\song1.mp3\\inside"));
  Run();
  EXPECT_EQ(Pictures(), (std::vector<int>{0, 1}));
  EXPECT_EQ(view_.rows[0].details.target, "D:\\comp\\song1.mp3");
  EXPECT_EQ(engine_->LastReport().changedNames, 0);
  EXPECT_EQ(engine_->LastReport().notCopied, 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kNotCopied1);
  EXPECT_EQ(Names("D:\\comp"), (std::vector<std::string>{"mp3pl.qsl", "song1.mp3", "song2.mp3"}));
  EXPECT_EQ(Names("D:\\comp\\song1.mp3"), std::vector<std::string>{"inside"});
  EXPECT_TRUE(Partials().empty());
}

// Each entry that is not copied reaches the view with its reason.
TEST_F(CopyRun, ReasonsOfEntriesNotCopied) {
  using F = brsm::CopyFailure;
  const std::string song1 = N("E:\\music\\song1.mp3");
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::vector<F> why;
  } cases[] = {
      {"source missing", [&] { fs::remove(song1); }, {F::kSourceMissing}},
      {"folder at the name", [&] { fs::create_directories(N("D:\\comp\\song1.mp3")); },
       {F::kTargetIsFolder}},
      {"write error", [&] { files_->fail_write_at = 1; }, {F::kWriteError, F::kWriteError}},
      {"flush fails", [&] { files_->fail_commit = true; }, {F::kWriteError, F::kWriteError}},
      {"no temporary file", [&] { files_->fail_create = true; }, {F::kWriteError, F::kWriteError}},
      {"source grows",
       [&] { files_->on_read = [&](int) { std::ofstream(song1, std::ios::app) << "more"; }; },
       {F::kSourceChanged}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Songs(2);
    c.arrange();
    Run();
    EXPECT_EQ(view_.failures, c.why);
    EXPECT_EQ(engine_->LastReport().notCopied, static_cast<int>(c.why.size()));
    EXPECT_TRUE(Partials().empty());
    view_.failures.clear();
  }
  // A name Windows cannot give a file.
  SetUp();
  Put("E:\\music\\CON.mp3", "x");
  Playlist({{"E:\\music\\CON.mp3", "Con"}});
  Run();
  EXPECT_EQ(view_.failures, std::vector<F>{F::kBadName});
}

// An entry that another program changed or erased after the run listed it is not the one listed:
// it is not copied, with its reason, and the run goes on.
TEST_F(CopyRun, EntriesChangedMeanwhileAreNotCopied) {
  Songs(3);
  clock_.step = 200;  // every reading of the list is a look at the file
  bool changed = false;
  pump_.on_pump = [&](int) {
    if (changed || !Exists("D:\\comp\\song1.mp3")) return;
    changed = true;
    Playlist({{"E:\\music\\song1.mp3", "Song 1"}, {"E:\\music\\song3.mp3", "Song 2 changed"}});
  };
  Run();
  EXPECT_TRUE(changed);
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(view_.failures, (std::vector<brsm::CopyFailure>{brsm::CopyFailure::kEntryChanged,
                                                            brsm::CopyFailure::kEntryChanged}));
  EXPECT_EQ(Names("D:\\comp"), (std::vector<std::string>{"mp3pl.qsl", "song1.mp3"}));
  // The rows show the entries as the list holds them after their turn.
  EXPECT_EQ(view_.rows[1].details.title, "Song 2 changed");
  EXPECT_EQ(view_.rows[2].details.title, "UNKNOWN TITLE");
}

// The run takes its play list's path as it starts: a caller's text that changes while the run
// lets messages through (a New PlayList handled as the window shows) changes nothing.
TEST_F(CopyRun, ThePathIsTheRunsOwnFromItsStart) {
  Songs(1);
  Put("D:\\other\\mp3pl.qsl", "[Main]\r\n");
  std::string path = "D:\\comp\\mp3pl.qsl";
  pump_.on_pump = [&](int call) {
    if (call == 1) path = "D:\\other\\mp3pl.qsl";
  };
  engine_->CopyCompilation(path);
  EXPECT_EQ(Pictures(), std::vector<int>{1});
  EXPECT_TRUE(Exists("D:\\comp\\song1.mp3"));
}

// The target folder is held from the run's start: moved away meanwhile, with a link to another
// folder in its place, it still gets every copy of the run, and the link's folder none.
TEST_F(CopyRun, CopiesGoToTheFolderTheRunOpened) {
  Songs(4);
  fs::create_directories(N("D:\\elsewhere"));
  files_ = std::make_unique<FaultFilePort>(Drives());
  brsm::PosixFilePort real(Drives());
  engine_ = std::make_unique<brsm::CopyEngine>(brsm::CopyPorts{
      .files = real, .pump = pump_, .clock = clock_, .random = random_, .boxes = boxes_,
      .view = view_});
  bool moved = false;
  pump_.on_pump = [&](int) {
    if (moved || !Exists("D:\\comp\\song1.mp3")) return;
    moved = true;
    fs::rename(N("D:\\comp"), N("D:\\comp.moved"));
    fs::create_directory_symlink(N("D:\\elsewhere"), N("D:\\comp"));
  };
  Run();
  EXPECT_TRUE(moved);
  EXPECT_EQ(Pictures(), std::vector<int>(4, 1));
  EXPECT_EQ(Names("D:\\elsewhere"), std::vector<std::string>{});
  EXPECT_EQ(Names("D:\\comp.moved"),
            (std::vector<std::string>{"mp3pl.qsl", "song1.mp3", "song2.mp3", "song3.mp3",
                                      "song4.mp3"}));
}

// A song stored by its short name: the platform may give the copy the source's long name, and
// the copy then counts as named as the song (no changed name), its row naming the path it got.
// Where the platform declines, and where the tool numbers the copies, the usual name is taken.
TEST_F(CopyRun, CopyMayGetTheLongNameOfASongStoredByItsShortName) {
  const struct {
    const char* what;
    bool accept;
    bool numbered;
    const char* target;  // the copy's path as the row shows it
  } cases[] = {
      {"the long name", true, false, "D:\\comp\\LONGNA~1.MP3"},
      {"declined", false, false, "D:\\comp\\SONG~1.MP3"},
      {"numbered by the tool", true, true, "D:\\comp\\01 - SONG~1.MP3"},
  };
  Put("E:\\music\\SONG~1.MP3", "abc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_ = FakeView();
    Playlist({{"E:\\music\\SONG~1.MP3", "Song"}});
    std::vector<std::string> asked;
    brsm::CopyPathRules rules = brsm::WindowsCopyPathRules();
    rules.publishUnderLongName = [&](const std::string& source, const std::string& partial,
                                     std::string* published) {
      asked.push_back(source);
      if (!c.accept) return false;
      // The long name stands in for one the code page cannot write; the copy's short path is
      // what the play list's text can hold.
      EXPECT_TRUE(files_->Replace(partial, "D:\\comp\\LONGNA~1.MP3"));  // nothing there
      *published = "D:\\comp\\LONGNA~1.MP3";
      return true;
    };
    brsm::CopyPorts ports = Ports(nullptr, rules);
    if (c.numbered)
      ports.options.targetName = [](const std::string& name, int index, int) {
        return "0" + std::to_string(index) + " - " + name;
      };
    engine_ = std::make_unique<brsm::CopyEngine>(ports);
    EXPECT_EQ(Run(), brsm::CopyRunEnd::Finished);
    EXPECT_EQ(Get(c.target), "abc");
    ASSERT_EQ(view_.rows.size(), 1u);
    EXPECT_EQ(view_.rows[0].details.target, c.target);
    EXPECT_EQ(engine_->LastReport().changedNames, 0);
    EXPECT_EQ(asked.size(), c.numbered ? 0u : 1u);
    EXPECT_TRUE(Partials().empty());
  }
}

// The tool's hooks: a song found copied already is skipped (neither copied nor not copied, no
// read of its source by the run), and each copy made is announced with the path it got.
TEST_F(CopyRun, AlreadyCopiedAndCopiedHooks) {
  Songs(3);
  std::vector<std::string> asked, copied;
  brsm::CopyPorts ports = Ports();
  ports.options.alreadyCopied = [&](brsm::FilePort&, const brsm::PlaylistEntry& entry,
                                    const std::string& target) {
    asked.push_back(target);
    return entry.file == "E:\\music\\song2.mp3";
  };
  ports.options.copied = [&](const brsm::PlaylistEntry&, const std::string& target) {
    copied.push_back(target);
  };
  engine_ = std::make_unique<brsm::CopyEngine>(ports);
  Run();
  const brsm::CopyRunReport& r = engine_->LastReport();
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.notCopied, 0);
  EXPECT_EQ(r.attempted, 3);
  EXPECT_EQ(asked, (std::vector<std::string>{"D:\\comp\\song1.mp3", "D:\\comp\\song2.mp3",
                                             "D:\\comp\\song3.mp3"}));
  EXPECT_EQ(copied, (std::vector<std::string>{"D:\\comp\\song1.mp3", "D:\\comp\\song3.mp3"}));
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 1, 1}));
  EXPECT_FALSE(fs::exists(N("D:\\comp\\song2.mp3")));
  EXPECT_TRUE(boxes_.shown.empty());
}

// Temporary copies that a killed run left in the target folder go when the next run there starts:
// the ones its record names, and its record. A file of the same shape that no record names is a
// user's, whatever its age; a live run's record and the copy it has under way are left alone.
TEST_F(CopyRun, RemovesWhatKilledRunsNotedAndNothingElse) {
  Songs(1);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
  const char* const users[] = {
      "D:\\comp\\~brsm0a1",     "D:\\comp\\~brsm0123abcd", "D:\\comp\\~1a2b",
      "D:\\comp\\~brsm12ab.mp3", "D:\\comp\\~brsm-0123abcd.run",  // a record's name, no record
      "E:\\music\\~brsm0a1b",
  };
  for (const char* path : users) {
    Put(path, "a user's file");
    fs::last_write_time(N(path), old);
  }
  // A run killed half way through its copy.
  Put("E:\\music\\big.mp3", Pattern(300000));
  Playlist({{"E:\\music\\big.mp3", "Big"}}, "D:\\killed\\mp3pl.qsl");
  fs::create_directories(N("D:\\comp"));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FaultFilePort files(Drives());
    files.kill = FaultFilePort::Kill::AtWrite;
    files.kill_write = 2;
    brsm::CopyEngine engine(brsm::CopyPorts{.files = files, .pump = pump_, .clock = clock_,
                                            .random = random_, .boxes = boxes_, .view = view_});
    engine.CopyCompilation("D:\\killed\\mp3pl.qsl");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left;
  for (const std::string& name : Names("D:\\killed"))
    if (name != "mp3pl.qsl") left.push_back(name);
  ASSERT_EQ(left.size(), 2u);  // the partial copy and the run's record
  EXPECT_TRUE(brsm::IsTemporaryRecordName(left[0]) || brsm::IsTemporaryRecordName(left[1]));
  // A live run in the same folder: its record held, its partial copy open for writing.
  brsm::PosixFilePort live(Drives());
  auto liveRecord = std::make_unique<brsm::TemporaryRecord>(live, "D:\\killed\\");
  auto writing = liveRecord->CreateNew("~brsm77");
  ASSERT_TRUE(writing);
  // The next run in that folder.
  Playlist({{"E:\\music\\song1.mp3", "Song 1"}}, "D:\\killed\\mp3pl.qsl");
  Run("D:\\killed\\mp3pl.qsl");
  EXPECT_EQ(Pictures(), std::vector<int>{1});
  std::vector<std::string> after = Names("D:\\killed");
  for (const std::string& name : left) EXPECT_EQ(std::count(after.begin(), after.end(), name), 0) << name;
  EXPECT_EQ(std::count(after.begin(), after.end(), "~brsm77"), 1);
  EXPECT_EQ(std::count_if(after.begin(), after.end(), brsm::IsTemporaryRecordName), 1);
  // The user's files stay in the first folder after a run there too.
  Run();
  for (const char* path : users) EXPECT_EQ(Get(path), "a user's file") << path;
  // The live run ends: its copy is renamed, and its record goes with it.
  writing->RenameNoReplace("D:\\killed\\done.mp3");
  liveRecord->Done("~brsm77");
  writing.reset();
  liveRecord.reset();
  EXPECT_EQ(Names("D:\\killed"), (std::vector<std::string>{"done.mp3", "mp3pl.qsl", "song1.mp3"}));
}

TEST_F(CopyRun, SourceInTheTargetFolderIsCopiedBesideItself) {
  Put("D:\\comp\\here.mp3", "here");
  Playlist({{"D:\\comp\\here.mp3", "Here"}});
  random_.draws = {42};
  Run();
  EXPECT_EQ(Get("D:\\comp\\here(42).mp3"), "here");
  EXPECT_EQ(Get("D:\\comp\\here.mp3"), "here");
}

// "file" values that must never write outside the target folder nor crash: the target name is
// what follows the last '\', '/' or ':'.
TEST_F(CopyRun, FileValuesTable) {
  Put("E:\\music\\x.mp3", "x");
  Put("D:\\x.mp3", "outside");
  std::ofstream((root_ / "x.mp3").string()) << "up";
  fs::create_directories(N("E:\\music\\folder.mp3"));
  const std::string longName(300, 'a');
  const struct {
    std::string file;
    bool copied;
    std::string name;  // the copy's name in D:\comp
  } cases[] = {
      {"E:\\music\\x.mp3", true, "x.mp3"},
      {"E:/music/x.mp3", true, "x.mp3"},
      {"E:\\music/../music\\x.mp3", true, "x.mp3"},
      {"E:\\music\\../../x.mp3", true, "x.mp3"},  // the source is outside; the copy is not
      {"E:\\music\\..", false, ""},
      {"E:\\music\\.", false, ""},
      {"E:\\music\\", false, ""},
      {"E:\\music/", false, ""},
      {"E:", false, ""},
      {"E:..", false, ""},
      {"..", false, ""},
      {"E:\\music\\folder.mp3", false, ""},  // a folder
      {"CON", false, ""},
      {"NUL", false, ""},
      {"E:\\music\\nul.mp3", false, ""},
      {"E:\\music\\COM1", false, ""},
      {"E:\\music\\" + longName + ".mp3", false, ""},
      {"D:x.mp3", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(N("D:\\comp"));
    Playlist({{c.file, "T"}});
    boxes_.shown.clear();
    Run();
    ASSERT_EQ(view_.rows.size(), 1u);
    EXPECT_EQ(view_.rows[0].picture, c.copied ? 1 : 0);
    auto names = Names("D:\\comp");
    std::vector<std::string> want = {"mp3pl.qsl"};
    if (c.copied) want.push_back(c.name);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    EXPECT_EQ(Names("D:\\"), (std::vector<std::string>{"comp", "x.mp3"}));
    EXPECT_EQ(Get("D:\\x.mp3"), "outside");
    EXPECT_TRUE(Partials().empty());
  }
}

TEST_F(CopyRun, NameRules) {
  const struct {
    const char* path;
    const char* name;
    bool copyable;
  } cases[] = {
      {"E:\\m\\a.mp3", "a.mp3", true},   {"E:/m/a.mp3", "a.mp3", true},
      {"E:a.mp3", "a.mp3", true},        {"a.mp3", "a.mp3", true},
      {"E:\\m\\..\\", "", false},        {"E:\\m\\..", "..", false},
      {"E:\\m\\...", "...", false},      {"E:\\m\\.", ".", false},
      {"E:\\m\\aux.txt", "aux.txt", false}, {"E:\\m\\LPT9", "LPT9", false},
      {"E:\\m\\CONOUT$", "CONOUT$", false}, {"E:\\m\\console.mp3", "console.mp3", true},
      {"E:\\m\\COM10", "COM10", true},   {"E:\\m\\.hidden", ".hidden", true},
  };
  for (auto c : cases) {
    EXPECT_EQ(brsm::CopyFileNamePart(c.path), c.name) << c.path;
    EXPECT_EQ(brsm::IsCopyableName(c.name), c.copyable) << c.name;
  }
  EXPECT_EQ(brsm::NumberedName("a.b.mp3", 3), "a.b(3).mp3");
  EXPECT_EQ(brsm::NumberedName("song", 0), "song(0)");
  EXPECT_EQ(brsm::NumberedName(".mp3", 12), "(12).mp3");
  const std::pair<const char*, const char*> dates[] = {
      {"15.12.2026", "15.12.2026"}, {"12/15/2026", "12-15-2026"}, {"2026\\12:15", "2026-12-15"},
      {"a*b?c\"d<e>f|g", "a-b-c-d-e-f-g"}, {"", "-"}, {"..", "-"}};
  for (auto [in, out] : dates) EXPECT_EQ(brsm::DateFolderName(in), out) << in;
}

// "COM\u00b9" to "LPT\u00b3" are devices on Windows; the play list's bytes are judged in its own code
// page: byte 0xB9 is "\u00b9" in windows-1252 but "\u2116" in windows-1251, 0xB2 is "\u0406" there.
TEST_F(CopyRun, DeviceNamesWithSuperscriptDigitsInEachCodePage) {
  const struct {
    const char* page;
    const char* name;
    bool copyable;
  } cases[] = {
      {"1252", "COM\xb9", false},      {"1252", "lpt\xb2.mp3", false},
      {"1252", "LPT\xb3 .mp3", false}, {"1252", "COM\xb9x.mp3", true},
      {"1252", "COM\xbc", true},        // "\u00bc" is a fraction, not a digit
      {"1250", "COM\xb9", true},        // "\u0105"
      {"1250", "LPT\xb2", true},        // "\u02db"
      {"1251", "COM\xb9.mp3", true},    // "\u2116"
      {"1251", "LPT\xb2", true},        // "\u0406"
      {"1253", "COM\xb2", false},       {"1253", "LPT\xb3.mp3", false},
      {"1253", "COM\xb9", true},        // "\u0389"
      {"1254", "COM\xb9", false},       {"1255", "LPT\xb2", false},
      {"1256", "COM\xb3", false},       {"1257", "COM\xb9", false},
      {"1258", "LPT\xb9.mp3", false},   {"utf-8", "COM\xc2\xb9.mp3", false},
      {"utf-8", "COM\xb9", true},       // not UTF-8: no superscript
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.name);
    auto page = brsm::FindCodePage(c.page);
    ASSERT_TRUE(page);
    EXPECT_EQ(brsm::IsCopyableName(c.name, page.get()), c.copyable);
  }
  EXPECT_FALSE(brsm::IsCopyableName("COM\xb9.mp3"));  // windows-1252 unless told
  EXPECT_TRUE(brsm::IsCopyableName("COM1x.mp3"));
}

TEST_F(CopyRun, TargetFolderThatCannotBeCreated) {
  Put("E:\\music\\a.mp3", "a");
  Put("E:\\music\\b.mp3", "b");
  Playlist({{"E:\\music\\a.mp3", "A"}, {"E:\\music\\b.mp3", "B"}}, "E:\\list\\mp3pl.qsl");
  brsm::CopyPathRules rules = brsm::WindowsCopyPathRules();
  rules.onLocalDrive = [](const std::string&) { return false; };
  engine_ = std::make_unique<brsm::CopyEngine>(Ports(nullptr, rules));
  files_->fail_mkdir = true;
  boxes_.answers = {BoxAnswer::Yes};
  Run("E:\\list\\mp3pl.qsl");
  EXPECT_EQ(Pictures(), (std::vector<int>{0, 0}));
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1].text.substr(0, 2), "2 ");
  EXPECT_TRUE(Partials().empty());
}

// A play list off the local drives: the question names the dated folder, which is created with
// its parent after Yes; No ends the process (standalone) or only the run (plug-in).
TEST_F(CopyRun, FallbackFolder) {
  Put("E:\\music\\a.mp3", "a");
  Put("E:\\list\\mp3pl.qsl",
      "[Main]\r\nx=1\r\n[s]\r\nfile=E:\\music\\a.mp3\r\ntitle=A\r\n");
  brsm::CopyPathRules rules = brsm::WindowsCopyPathRules();
  rules.onLocalDrive = [](const std::string& p) { return p.rfind("D:", 0) == 0; };
  engine_ = std::make_unique<brsm::CopyEngine>(Ports(&button_, rules));
  clock_.date = "12/15/2026";

  const struct {
    bool plugin;
    BoxAnswer answer;
    brsm::CopyRunEnd end;
    bool copied;
  } cases[] = {{false, BoxAnswer::No, brsm::CopyRunEnd::EndProcess, false},
               {true, BoxAnswer::No, brsm::CopyRunEnd::Finished, false},
               {false, BoxAnswer::Yes, brsm::CopyRunEnd::Finished, true}};
  for (auto c : cases) {
    brsm::InPlugin = c.plugin;
    fs::remove_all(root_ / "C");
    fs::create_directories(root_ / "C");
    boxes_.shown.clear();
    boxes_.answers = {c.answer};
    EXPECT_EQ(Run("E:\\list\\mp3pl.qsl"), c.end);
    ASSERT_GE(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              "NetWork Protection!\r\nNew Location:C:\\brasmolt\\12-15-2026\r\nDo you want to "
              "continue?");
    EXPECT_EQ(boxes_.shown[0].caption, "brasmolt[engine]");
    EXPECT_EQ(boxes_.shown[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Warning);
    EXPECT_FALSE(boxes_.shown[0].topmost);
    EXPECT_EQ(Exists("C:\\brasmolt\\12-15-2026\\a.mp3"), c.copied);
    if (!c.copied) EXPECT_FALSE(Exists("C:\\brasmolt"));
    if (c.plugin && !c.copied) {
      EXPECT_FALSE(view_.visible);
      EXPECT_TRUE(button_.enabled);
    }
  }
}

TEST_F(CopyRun, MissingPlaylist) {
  for (bool plugin : {false, true}) {
    brsm::InPlugin = plugin;
    boxes_.shown.clear();
    EXPECT_EQ(Run("D:\\comp\\none.qsl"),
              plugin ? brsm::CopyRunEnd::Finished : brsm::CopyRunEnd::EndProcess);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, "D:\\comp\\none.qsl: File not found!");
    EXPECT_EQ(boxes_.shown[0].caption, "brasmolt[engine]");
    EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(boxes_.shown[0].topmost);
    EXPECT_TRUE(view_.rows.empty());
    EXPECT_FALSE(engine_->LastReport().started);
  }
}

// A close request during the third of five entries: two complete rows, the third without sub
// items and with the failure picture, no more rows, the window hidden, no countdown, the report.
TEST_F(CopyRun, StopDuringTheThirdEntry) {
  auto data = Songs(5);
  // The window looks at the messages as it shows, then each entry in its copy and after it;
  // song3 is 3007 bytes: one block, then the look after the empty read.
  pump_.on_pump = [&](int call) {
    if (call == 6) engine_->FormCloseQuery();  // 1 + 2 looks per entry (copy, end): 3rd copy
  };
  Run();
  ASSERT_EQ(view_.rows.size(), 3u);
  EXPECT_EQ(Pictures(), (std::vector<int>{1, 1, 0}));
  EXPECT_TRUE(view_.rows[1].hasDetails);
  EXPECT_FALSE(view_.rows[2].hasDetails);
  EXPECT_FALSE(Exists("D:\\comp\\song3.mp3"));
  EXPECT_EQ(view_.caption, "brasmolt - Copy Engine (40%)");
  EXPECT_FALSE(view_.listEnabled);
  EXPECT_FALSE(view_.visible);
  EXPECT_FALSE(view_.countdown);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, kNotCopied1);
  EXPECT_TRUE(Partials().empty());
}

// The window answers as it shows, before the play list is read; a close request then copies
// nothing and reports nothing.
TEST_F(CopyRun, StopAsTheWindowShows) {
  Songs(2);
  size_t looksBefore = 1;
  pump_.on_pump = [&](int call) {
    if (call != 1) return;
    looksBefore = files_->looked_at.size();  // at the play list or anything else
    EXPECT_TRUE(view_.visible);
    engine_->FormCloseQuery();
  };
  Run();
  EXPECT_EQ(looksBefore, 0u);
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_FALSE(Exists("D:\\comp\\song1.mp3"));
  EXPECT_FALSE(view_.visible);
  EXPECT_FALSE(view_.countdown);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(engine_->LastReport().attempted, 0);
}

TEST_F(CopyRun, Countdown) {
  for (bool plugin : {false, true}) {
    SCOPED_TRACE(plugin ? "plug-in" : "standalone");
    brsm::InPlugin = plugin;
    brsm::CopyAborted = false;
    WithButton();
    // The button refuses to come on while the copy window shows, as the main window's does.
    button_ = FakeButton(&view_);
    Songs(1);
    fs::remove_all(N("D:\\comp\\song1.mp3"));
    Run();
    EXPECT_TRUE(view_.countdown);
    EXPECT_EQ(button_.changes, plugin ? std::vector<bool>{true} : std::vector<bool>{});
    engine_->xCloseTT();
    EXPECT_EQ(view_.caption, "brasmolt - Copy Engine (Self Close after 59)");
    EXPECT_EQ(button_.enabled, false);
    for (int t = 2; t <= 59; ++t) engine_->xCloseTT();
    EXPECT_EQ(view_.caption, "brasmolt - Copy Engine (Self Close after 1)");
    EXPECT_TRUE(view_.visible);
    engine_->xCloseTT();
    EXPECT_FALSE(view_.visible);
    EXPECT_FALSE(view_.countdown);
    EXPECT_EQ(brsm::CopyAborted, !plugin);
    // The window went first, so the last request came through: the button is on at once.
    EXPECT_EQ(button_.enabled, plugin);
  }
}

// A close request while hidden, while running and while counting down: always refused, the
// window hidden, the flag set, the countdown ended at its next tick.
TEST_F(CopyRun, CloseRequestInEachState) {
  WithButton();
  brsm::InPlugin = true;
  EXPECT_FALSE(engine_->FormCloseQuery());
  EXPECT_TRUE(brsm::CopyAborted);
  EXPECT_FALSE(view_.visible);

  brsm::CopyAborted = false;
  Songs(2);
  pump_.on_pump = [&](int call) {
    if (call == 2) EXPECT_FALSE(engine_->FormCloseQuery());
  };
  Run();
  EXPECT_FALSE(view_.visible);
  EXPECT_FALSE(view_.countdown);
  EXPECT_EQ(view_.rows.size(), 1u);

  brsm::CopyAborted = false;
  pump_.on_pump = nullptr;
  fs::remove_all(N("D:\\comp\\song1.mp3"));
  fs::remove_all(N("D:\\comp\\song2.mp3"));
  Run();
  engine_->xCloseTT();
  EXPECT_TRUE(view_.countdown);
  EXPECT_FALSE(engine_->FormCloseQuery());
  EXPECT_FALSE(view_.visible);
  EXPECT_EQ(brsm::CloseCount, 60);
  engine_->xCloseTT();
  EXPECT_FALSE(view_.countdown);
  EXPECT_TRUE(button_.enabled);
}

// The window closed during a countdown and a new run started before the countdown's next tick:
// the run switches the countdown off first, so no tick writes over its caption, hides its window
// or turns the button on or off under it. The old timer ticks at every look at the messages until
// someone switches it off.
TEST_F(CopyRun, ARunSwitchesTheCountdownOfThePreviousRunOff) {
  WithButton();
  brsm::InPlugin = true;
  Songs(3);
  Run();
  ASSERT_TRUE(view_.countdown);
  engine_->xCloseTT();
  EXPECT_FALSE(engine_->FormCloseQuery());  // hidden; the timer is still on until its next tick
  ASSERT_TRUE(view_.countdown);

  brsm::CopyAborted = false;  // Copy Mp3z pressed again within the second
  view_.captions.clear();
  button_ = FakeButton();
  bool oldTimer = true;
  pump_.on_pump = [&](int) {
    oldTimer = oldTimer && view_.countdown;
    if (oldTimer) engine_->xCloseTT();
  };
  Run();
  EXPECT_EQ(view_.captions,
            (std::vector<std::string>{"brasmolt - Copy Engine (0%)", "brasmolt - Copy Engine (33%)",
                                      "brasmolt - Copy Engine (67%)",
                                      "brasmolt - Copy Engine (100%)"}));
  EXPECT_TRUE(view_.visible);
  EXPECT_EQ(view_.rows.size(), 3u);
  EXPECT_EQ(Pictures(), std::vector<int>(3, 1));  // copied under changed names
  EXPECT_EQ(button_.changes, std::vector<bool>{true});  // only the run's own request
  EXPECT_TRUE(view_.countdown);  // this run's own countdown
  EXPECT_EQ(brsm::CloseCount, 0);
}

TEST_F(CopyRun, Details) {
  Songs(2);
  Run();
  view_.selected = -1;
  engine_->lv1DblClick();
  EXPECT_TRUE(boxes_.shown.empty());
  view_.selected = 1;
  engine_->lv1DblClick();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text,
            "Title:Song 2\r\nFile:E:\\music\\song2.mp3\r\nCopied File:D:\\comp\\song2.mp3");
  EXPECT_EQ(boxes_.shown[0].caption, "brasmolt - Copy Engine (100%)");
  EXPECT_EQ(boxes_.shown[0].icon, BoxIcon::Information);
  EXPECT_EQ(boxes_.shown[0].buttons, BoxButtons::Ok);
  EXPECT_TRUE(boxes_.shown[0].topmost);

  // The row of a stopped entry has no sub items: its details are empty texts.
  Songs(3);
  pump_.calls = 0;
  pump_.on_pump = [&](int call) {
    if (call == 2) engine_->FormCloseQuery();  // during the first copy (1: as the window shows)
  };
  Run();
  pump_.on_pump = nullptr;
  ASSERT_EQ(view_.rows.size(), 1u);
  boxes_.shown.clear();
  view_.selected = 0;
  engine_->lv1DblClick();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Title:\r\nFile:\r\nCopied File:");
}

// The copy manager's entry: standalone mode, the run, then the wait until the window closes
// (60 ticks of the countdown here, or a close request).
TEST_F(CopyRun, CopyManagerWaitsForTheWindow) {
  Songs(1);
  brsm::InPlugin = true;
  int ticks = 0;
  pump_.on_wait = [&](int) {
    ++ticks;
    engine_->xCloseTT();
  };
  EXPECT_EQ(brsm::RunCopyManager(*engine_, pump_, "D:\\comp\\mp3pl.qsl"),
            brsm::CopyRunEnd::Finished);
  EXPECT_FALSE(brsm::InPlugin);
  EXPECT_EQ(ticks, 60);
  EXPECT_FALSE(view_.visible);

  // Stopped during the run: no wait at all.
  fs::remove_all(N("D:\\comp\\song1.mp3"));
  pump_.waits = 0;
  pump_.on_pump = [&](int) { engine_->FormCloseQuery(); };
  brsm::RunCopyManager(*engine_, pump_, "D:\\comp\\mp3pl.qsl");
  EXPECT_EQ(pump_.waits, 0);

  pump_.on_pump = nullptr;
  EXPECT_EQ(brsm::RunCopyManager(*engine_, pump_, "D:\\comp\\gone.qsl"),
            brsm::CopyRunEnd::EndProcess);
}

}  // namespace
}  // namespace brsm_copy_test

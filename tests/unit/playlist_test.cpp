#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sys/wait.h>

#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "fake_clock.h"
#include "fake_pump.h"
#include "fake_random.h"
#include "ini_fixture.h"

namespace {

using brsm_test::ScratchDir;

// The clock of the play-list tests: a fixed time of day and date.
class FixedClock : public brsm::test::FakeClock {
 public:
  FixedClock() { date = "15.12.2024"; }
};

using brsm::test::ScriptedRandom;

class Playlist : public ScratchDir {};

// The names of the sections a reader visits.
std::vector<std::string> Names(const std::vector<brsm::IniSectionRef>& refs) {
  std::vector<std::string> out;
  for (const brsm::IniSectionRef& r : refs) out.push_back(r.name);
  return out;
}

TEST(PlaylistPath, JoinsAsText) {
  EXPECT_EQ(brsm::PlaylistPath("C:\\Comp"), "C:\\Comp\\mp3pl.qsl");
  EXPECT_EQ(brsm::PlaylistPath("C:\\"), "C:\\\\mp3pl.qsl");  // plain text, as the file was named
}

TEST_F(Playlist, NewFileHasTheHeaderOnlyAndNoEntries) {
  FixedClock clock;
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  brsm::CreatePlaylist(ini, clock, 1252);
  EXPECT_EQ(Get(Path("mp3pl.qsl")),
            "[Main]\r\nTimeCreation=21:07:35\r\nDateCreation=15.12.2024\r\nCodePage=1252\r\n");
  EXPECT_TRUE(brsm::EntrySections(ini).empty());
  EXPECT_EQ(brsm::RecordedCodePage(ini), 1252u);
}

TEST_F(Playlist, AddEntryWritesTheFiveKeysInOrder) {
  FixedClock clock;
  ScriptedRandom random;
  random.draws = {45};
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  brsm::CreatePlaylist(ini, clock, 1252);
  brsm::NewEntry e{"Artist - Song", 4, "C:\\Music\\a.mp3", 4000000, 240};
  EXPECT_EQ(brsm::AddEntry(ini, clock, random, e), "21:07:3545");
  EXPECT_EQ(random.seeds, std::vector<uint32_t>{76055123});
  EXPECT_EQ(random.ranges, std::vector<uint32_t>{200});
  EXPECT_EQ(Get(Path("mp3pl.qsl")),
            "[Main]\r\nTimeCreation=21:07:35\r\nDateCreation=15.12.2024\r\nCodePage=1252\r\n"
            "[21:07:3545]\r\ntitle=Artist - Song\r\npln=4\r\nfile=C:\\Music\\a.mp3\r\n"
            "size=4000000\r\ntime=240\r\n");
}

// Two songs added within the same second that draw the same number: the second is drawn again
// (without reseeding) until its name is free, so the first entry stays.
TEST_F(Playlist, NewEntryNeverReplacesAnEarlierOne) {
  FixedClock clock;
  ScriptedRandom random;
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  brsm::CreatePlaylist(ini, clock, 1252);
  random.draws = {45};
  brsm::AddEntry(ini, clock, random, {"first", 0, "C:\\a.mp3", 1, 1});
  random.draws = {45, 45, 7};
  random.seeds.clear();
  EXPECT_EQ(brsm::AddEntry(ini, clock, random, {"second", 1, "C:\\b.mp3", 2, 2}), "21:07:357");
  EXPECT_EQ(random.seeds.size(), 1u);
  EXPECT_EQ(Names(brsm::EntrySections(ini)), (std::vector<std::string>{"21:07:3545", "21:07:357"}));
  EXPECT_EQ(ini.ReadString("21:07:3545", "title", ""), "first");
  // Letter case does not make a name free: the AM/PM marker of a name may differ in case.
  clock.time = "9:07:35 PM";
  ini.WriteString("9:07:35 pm3", "title", "x");
  random.draws = {3, 4};
  EXPECT_EQ(brsm::NewEntrySection(ini, clock, random), "9:07:35 PM4");
}

TEST_F(Playlist, AllNumbersTakenStillGivesAFreeName) {
  FixedClock clock;
  ScriptedRandom random;
  random.draws = {5};  // always 5
  std::string text = "[Main]\r\n";
  for (int i = 0; i < 202; ++i) text += "[21:07:35" + std::to_string(i) + "]\r\n";
  Put(Path("f.qsl"), text);
  brsm::IniFile ini(files_, Path("f.qsl"));
  EXPECT_EQ(brsm::NewEntrySection(ini, clock, random), "21:07:35202");
}

// An import adds its entries in one write: the file reads as if AddEntry had added each in turn,
// no name is drawn twice, none replaces an entry of the file, and a failed write adds none.
TEST_F(Playlist, AddEntriesWritesAllInOneStep) {
  FixedClock clock;
  ScriptedRandom random;
  random.draws = {45};  // every draw gives 45: the names must still differ
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  brsm::CreatePlaylist(ini, clock, 1252);
  brsm::AddEntry(ini, clock, random, {"old", 0, "C:\\old.mp3", 1, 1});
  std::vector<brsm::NewEntry> entries;
  for (int i = 0; i < 203; ++i)
    entries.push_back({"t" + std::to_string(i), i + 1, "C:\\" + std::to_string(i) + ".mp3", i, i});
  random.draws = {45, 45, 7};
  random.seeds.clear();
  const std::vector<std::string> names = brsm::AddEntries(ini, clock, random, entries);
  ASSERT_EQ(names.size(), entries.size());
  EXPECT_EQ(names[0], "21:07:357");
  EXPECT_EQ(names[1], "21:07:35200");  // the draws keep giving 7: then on from 200
  EXPECT_EQ(names.back(), "21:07:35401");
  EXPECT_EQ(random.seeds.size(), 1u);  // the clock stood still: one seed for the batch
  std::vector<std::string> want = {"21:07:3545"};
  want.insert(want.end(), names.begin(), names.end());
  brsm::IniFile again(files_, Path("mp3pl.qsl"));
  EXPECT_EQ(Names(brsm::EntrySections(again)), want);
  EXPECT_EQ(again.ReadString("21:07:3545", "title", ""), "old");
  for (size_t i = 0; i < entries.size(); i += 50) {
    brsm::PlaylistEntry e = brsm::ReadEntry(again, {names[i]}, brsm::kRefreshDefaults);
    EXPECT_EQ(e.title, entries[i].title);
    EXPECT_EQ(e.pln, entries[i].pln);
    EXPECT_EQ(e.file, entries[i].file);
  }
  // The same bytes as one entry after the other.
  brsm::IniFile one(files_, Path("one.qsl"));
  brsm::CreatePlaylist(one, clock, 1252);
  random.draws = {45};
  brsm::AddEntry(one, clock, random, {"old", 0, "C:\\old.mp3", 1, 1});
  for (size_t i = 0; i < 3; ++i) {
    one.WriteStrings(names[i], {{"title", entries[i].title}, {"pln", std::to_string(entries[i].pln)},
                                {"file", entries[i].file}, {"size", std::to_string(entries[i].size)},
                                {"time", std::to_string(entries[i].time)}});
  }
  EXPECT_EQ(Get(Path("mp3pl.qsl")).compare(0, Get(Path("one.qsl")).size(), Get(Path("one.qsl"))),
            0);
}

TEST_F(Playlist, ReadersSkipTheFirstSectionAndUseTheirDefaults) {
  Put(Path("mp3pl.qsl"),
      "[10:00:0012]\r\ntitle=hand-written first entry\r\n"
      "[A]\r\ntitle=t\r\npln=0\r\nfile=C:\\a.mp3\r\nsize=5\r\ntime=6\r\n"
      "[B]\r\n"
      "[C]\r\npln=x\r\nsize=0x10\r\ntime=$1F\r\n");
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  std::vector<brsm::IniSectionRef> visited = brsm::EntrySections(ini);
  ASSERT_EQ(Names(visited), (std::vector<std::string>{"A", "B", "C"}));
  brsm::PlaylistEntry a = brsm::ReadEntry(ini, {"A"});
  EXPECT_EQ(a.title, "t");
  EXPECT_EQ(a.pln, 0);
  EXPECT_EQ(a.file, "C:\\a.mp3");
  EXPECT_EQ(a.size, 5);
  EXPECT_EQ(a.time, 6);
  brsm::PlaylistEntry b = brsm::ReadEntry(ini, {"B"});
  EXPECT_EQ(b.title, "Unknown");
  EXPECT_EQ(b.pln, -1);
  EXPECT_EQ(b.file, "Unkn0wn");
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(b.time, 0);
  brsm::PlaylistEntry c = brsm::ReadEntry(ini, {"C"});
  EXPECT_EQ(c.pln, -1);
  EXPECT_EQ(c.size, 16);
  EXPECT_EQ(c.time, 31);
  // An entry erased during a pass is still visited by name and reads as defaults.
  ini.EraseSection("A");
  EXPECT_EQ(brsm::ReadEntry(ini, visited[0]).file, "Unkn0wn");
  EXPECT_EQ(ini.ReadString("A", "file", brsm::kCopySourceDefault), "FILE_STRING_NOT_FOUND");
}

TEST_F(Playlist, FewerThanTwoSectionsVisitsNone) {
  Put(Path("one.qsl"), "[Main]\r\nk=v\r\n");
  brsm::IniFile one(files_, Path("one.qsl"));
  EXPECT_TRUE(brsm::EntrySections(one).empty());
  brsm::IniFile none(files_, Path("none.qsl"));
  EXPECT_TRUE(brsm::EntrySections(none).empty());
}

TEST_F(Playlist, EraseEntriesRemovesOnlyThatSection) {
  const std::string text =
      "[Main]\r\nTimeCreation=1\r\n[A]\r\ntitle=a\r\n[B]\r\ntitle=b\r\n[C]\r\ntitle=c\r\n";
  Put(Path("mp3pl.qsl"), text);
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  EXPECT_TRUE(brsm::EraseEntries(ini, {{"B", 0, "Unkn0wn"}}).empty());
  EXPECT_EQ(Get(Path("mp3pl.qsl")), "[Main]\r\nTimeCreation=1\r\n[A]\r\ntitle=a\r\n[C]\r\ntitle=c\r\n");
}

// Sections whose names differ in letter case alone (a hand-edited list, another program's) are
// entries of their own: each is read with its own keys and erased alone, only while it still
// names the file it was listed with.
TEST_F(Playlist, SectionsOfOneNameInOtherCaseAreEntriesOfTheirOwn) {
  Put(Path("mp3pl.qsl"),
      "[Main]\r\nCodePage=1252\r\n"
      "[First]\r\ntitle=one\r\nfile=C:\\1.mp3\r\n"
      "[first]\r\ntitle=two\r\nfile=C:\\2.mp3\r\n"
      "[Other]\r\ntitle=three\r\nfile=C:\\3.mp3\r\n"
      "[ FIRST ]\r\ntitle=four\r\nfile=C:\\4.mp3\r\n"
      "[main]\r\ntitle=five\r\nfile=C:\\5.mp3\r\n");
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  struct Want {
    const char* section;
    uint32_t occurrence;
    const char* title;
  };
  const Want want[] = {{"First", 0, "one"}, {"first", 1, "two"}, {"Other", 0, "three"},
                       {"FIRST", 2, "four"}, {"main", 1, "five"}};  // the header is "Main" 0
  const std::vector<brsm::IniSectionRef> refs = brsm::EntrySections(ini);
  ASSERT_EQ(refs.size(), std::size(want));
  std::vector<brsm::EntryRef> listed;
  for (size_t i = 0; i < refs.size(); ++i) {
    SCOPED_TRACE(want[i].title);
    EXPECT_EQ(refs[i].name, want[i].section);
    EXPECT_EQ(refs[i].occurrence, want[i].occurrence);
    const brsm::PlaylistEntry e = brsm::ReadEntry(ini, refs[i]);
    EXPECT_EQ(e.title, want[i].title);
    listed.push_back(brsm::RefOf(e));
  }
  // The second "first" goes, and no other; then the one named by file 4 moves up to the second
  // place of its name, and still goes as listed.
  EXPECT_TRUE(brsm::EraseEntries(ini, {listed[1]}).empty());
  EXPECT_EQ(Names(brsm::EntrySections(ini)),
            (std::vector<std::string>{"First", "Other", "FIRST", "main"}));
  brsm::EntryRef four = listed[3];
  // Listed before the erase: its place among its name changed, so it no longer names that file.
  EXPECT_FALSE(brsm::StillListed(ini, four));
  EXPECT_EQ(brsm::EraseEntries(ini, {four}).size(), 1u);
  four.occurrence = 1;
  EXPECT_TRUE(brsm::EraseEntries(ini, {four, listed[0]}).empty());
  EXPECT_EQ(Get(Path("mp3pl.qsl")),
            "[Main]\r\nCodePage=1252\r\n[Other]\r\ntitle=three\r\nfile=C:\\3.mp3\r\n"
            "[main]\r\ntitle=five\r\nfile=C:\\5.mp3\r\n");
}

TEST(IniValues, WhatReadsBackWhole) {
  const struct {
    std::string value;
    bool whole;
  } cases[] = {
      {"C:\\Music\\a.mp3", true},
      {std::string(2047, 'a'), true},
      {std::string(2048, 'a'), false},
      {"C:\\a\r\nb.mp3", false},
      {"/music/a\nb.mp3", false},
      {std::string("C:\\a\0b", 6), false},
      {"/music/a.mp3 ", false},
      {"\t/music/a.mp3", false},
      {"\"quoted\"", false},
      {"'quoted'", false},
      {"\"half", true},
      {"", true},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(brsm::IniValueReadsBack(c.value, &why), c.whole) << c.value;
    EXPECT_EQ(why.empty(), c.whole) << c.value;
  }
}

TEST_F(Playlist, TheRecordedCodePage) {
  const struct {
    const char* text;
    uint32_t page;
  } cases[] = {
      {"[Main]\r\nTimeCreation=1\r\nCodePage=1251\r\n[a]\r\n", 1251},
      {"[Main]\r\ncodepage=65001\r\n", 65001},
      {"[Main]\r\nTimeCreation=1\r\n[a]\r\nCodePage=1251\r\n", 0},  // an entry's key
      {"[Main]\r\nCodePage=\r\n", 0},
      {"[Main]\r\nCodePage=cp1251\r\n", brsm::kUnknownCodePage},
      {"[Main]\r\nCodePage=-5\r\n", brsm::kUnknownCodePage},
      {"", 0},
  };
  for (const auto& c : cases) {
    Put(Path("mp3pl.qsl"), c.text);
    brsm::IniFile ini(files_, Path("mp3pl.qsl"));
    EXPECT_EQ(brsm::RecordedCodePage(ini), c.page) << c.text;
  }
  EXPECT_FALSE(brsm::ForeignCodePage(0, 1252));
  EXPECT_FALSE(brsm::ForeignCodePage(1252, 1252));
  EXPECT_TRUE(brsm::ForeignCodePage(1251, 1252));
  EXPECT_TRUE(brsm::ForeignCodePage(brsm::kUnknownCodePage, 1252));
}

// An edit under the lock whose file another program changed between the edit's read and its
// replace writes nothing that time, and is made again on the file as it is then: both changes
// stay. A file that keeps changing makes it give up with the write error.
TEST_F(Playlist, AnEditIsMadeAgainWhenAnotherProgramChangedTheFile) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[Main]\r\n[a]\r\nfile=C:\\a.mp3\r\n");
  brsm_test::FaultFilePort port;
  int changes = 0, wanted = 2;
  port.before_create_new = [&](const std::string& p) {
    if (p.find(".~brsm-") == std::string::npos || changes >= wanted) return;
    ++changes;  // another program (not under the lock) adds a section meanwhile
    std::string text = Get(path) + "[other" + std::to_string(changes) + "]\r\nfile=C:\\o.mp3\r\n";
    Put(path, text);
  };
  brsm::test::FakePump pump;
  brsm::IniFile ini(port, path);
  int runs = 0;
  brsm::EditPlaylist(port, pump, ini, 1000, [&] {
    ++runs;
    return brsm::EraseEntries(ini, {{"a", 0, "C:\\a.mp3"}});
  });
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(Get(path), "[Main]\r\n[other1]\r\nfile=C:\\o.mp3\r\n[other2]\r\nfile=C:\\o.mp3\r\n");
  EXPECT_EQ(pump.jobs, 0);  // a lock nobody holds is taken at once: no wait
  changes = 0;
  wanted = 100;
  brsm::IniFile again(port, path);
  EXPECT_THROW(brsm::EditPlaylist(port, pump, again, 1000,
                                  [&] { return again.WriteString("Main", "k", "v"); }),
               brsm::IniWriteError);
  EXPECT_EQ(changes, brsm::kPlaylistEditAttempts);
  EXPECT_EQ(Get(path).find("k=v"), std::string::npos);
}

// A lock another program holds for as long as the writer waits: nothing is written, and the
// error names the lock file beside the file the play list's path leads to.
TEST_F(Playlist, ALockHeldElsewhereEndsTheWriteWithTheLockFileNamed) {
  std::filesystem::create_directory(Path("real"));
  Put(Path("real/mp3pl.qsl"), "[Main]\r\n");
  std::filesystem::create_symlink(Path("real/mp3pl.qsl"), Path("link.qsl"));
  brsm::LockOutcome o;
  auto other = files_.OpenLocked(Path("real/mp3pl.qsl.lock"), brsm::LockOpen::Any, 0, &o);
  ASSERT_TRUE(other);
  brsm::test::FakePump pump;
  brsm::IniFile ini(files_, Path("link.qsl"));
  try {
    brsm::EditPlaylist(files_, pump, ini, 50, [&] { ini.WriteString("Main", "k", "v"); });
    ADD_FAILURE() << "written while the lock was held elsewhere";
  } catch (const brsm::PlaylistLockError& e) {
    EXPECT_TRUE(e.Busy());
    EXPECT_EQ(e.LockFile(), std::filesystem::canonical(Path("real")).string() + "/mp3pl.qsl.lock");
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + Path("link.qsl"));
  }
  other.reset();
  brsm::EditPlaylist(files_, pump, ini, 50, [&] { ini.WriteString("Main", "k", "v"); });
  // Written through the link: the link stays, its file gets the change.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.qsl")));
  EXPECT_EQ(Get(Path("real/mp3pl.qsl")), "[Main]\r\nk=v\r\n");
}

// The header is made under the lock only while no file is there: another program may have made
// the list since the look.
TEST_F(Playlist, TheHeaderIsMadeOnlyWhereNoFileIsThere) {
  FixedClock clock;
  brsm::IniFile ini(files_, Path("mp3pl.qsl"));
  EXPECT_TRUE(brsm::CreatePlaylistIfMissing(ini, clock, 1251));
  EXPECT_EQ(Get(Path("mp3pl.qsl")),
            "[Main]\r\nTimeCreation=21:07:35\r\nDateCreation=15.12.2024\r\nCodePage=1251\r\n");
  Put(Path("mp3pl.qsl"), "[Main]\r\nTimeCreation=1\r\n");
  EXPECT_FALSE(brsm::CreatePlaylistIfMissing(ini, clock, 1251));
  EXPECT_EQ(Get(Path("mp3pl.qsl")), "[Main]\r\nTimeCreation=1\r\n");
}

// The tests' driver of the INI layer (brsm_testcli): plain results, JSON lines, exit codes.
struct CliRun {
  int code;
  std::string out;
};

CliRun Cli(const std::string& args) {
  std::string cmd = std::string(BRSM_TESTCLI) + " " + args + " 2>/dev/null";
  CliRun r{-1, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST_F(Playlist, CommandLineTool) {
  const std::string f = "'" + Path("mp3pl.qsl") + "'";
  Put(Path("mp3pl.qsl"),
      "[Main]\r\nTimeCreation=1\r\n[21:07:3545]\r\ntitle=Caf\xE9 \"live\"\r\npln=4\r\n"
      "file=C:\\a.mp3\r\nsize=5\r\ntime=6\r\n[B]\r\n");
  struct Case {
    std::string args;
    int code;
    std::string out;
  } cases[] = {
      {"ini sections " + f, 0, "Main\n21:07:3545\nB\n"},
      {"ini get " + f + " 21:07:3545 PLN", 0, "4\n"},
      {"ini get " + f + " B title 'dflt  '", 0, "dflt\n"},
      {"ini get " + f + " B title", 0, "\n"},
      {"ini getint " + f + " 21:07:3545 pln -1", 0, "4\n"},
      {"ini getint " + f + " B pln 0x10", 0, "16\n"},
      {"ini set " + f + " B title Hello", 0, ""},
      {"ini get " + f + " b TITLE", 0, "Hello\n"},
      {"ini erase " + f + " b", 0, ""},
      {"playlist " + f, 0,
       "{\"section\":\"21:07:3545\",\"title\":\"Caf\\u00e9 \\\"live\\\"\",\"pln\":4,"
       "\"file\":\"C:\\\\a.mp3\",\"size\":5,\"time\":6}\n"},
      {"ini set '" + Path("no/dir/x.ini") + "' a b c", 1, ""},
      {"playlist '" + Path("none.qsl") + "'", 1, ""},
      {"ini getint " + f + " B pln x", 2, ""},
      {"ini get " + f, 2, ""},
      {"ini frobnicate " + f, 2, ""},
      {"playlist", 2, ""},
      {"ini --help", 0, ""},
      {"ini get --help", 0, ""},
      {"playlist --help", 0, ""},
      {"playlist create '" + root_.string() + "'", 1, ""},  // mp3pl.qsl is there
      {"playlist create '" + Path("no/dir") + "'", 1, ""},
  };
  for (const Case& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    if (c.args.find("--help") == std::string::npos) EXPECT_EQ(r.out, c.out) << c.args;
    else EXPECT_NE(r.out.find("usage: brsm_testcli"), std::string::npos) << c.args;
  }
  // A new play list in a folder: the header with the time and the date of the C locale.
  std::filesystem::create_directory(Path("new"));
  CliRun r = Cli("playlist create '" + Path("new") + "'");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Path("new/mp3pl.qsl") + "\n");
  brsm::IniFile created(files_, Path("new/mp3pl.qsl"));
  EXPECT_EQ(created.ReadSections(), std::vector<std::string>{"Main"});
  EXPECT_TRUE(std::regex_match(created.ReadString("Main", "TimeCreation", ""),
                               std::regex(R"([0-9]{1,2}:[0-9]{2}:[0-9]{2})")));
  EXPECT_TRUE(std::regex_match(created.ReadString("Main", "DateCreation", ""),
                               std::regex(R"([0-9]{2}\.[0-9]{2}\.[0-9]{4})")));
}

}  // namespace

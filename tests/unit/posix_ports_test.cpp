#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brasmolt/posix_ports.h"

namespace fs = std::filesystem;

namespace {

class PosixFilePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("brsm_ports_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(PosixFilePortTest, DriveLettersMapToFoldersAndOtherPathsStayNative) {
  brsm::PosixFilePort port({{'C', root_.string()}});
  EXPECT_EQ(port.Native("C:\\music\\a.mp3"), root_.string() + "/music/a.mp3");
  EXPECT_EQ(port.Native("c:\\x"), root_.string() + "/x");
  EXPECT_EQ(port.Native("D:\\x"), "");  // an unmapped drive names nothing
  EXPECT_EQ(port.Native("/tmp/x"), "/tmp/x");
}

TEST_F(PosixFilePortTest, WritesReplacesAndReadsBack) {
  brsm::PosixFilePort port({{'C', root_.string()}});
  ASSERT_TRUE(port.MakeDir("C:\\d"));
  auto out = port.CreateNew("C:\\d\\new.tmp");
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("hello", 5));
  ASSERT_TRUE(out->Commit());
  ASSERT_TRUE(port.Replace("C:\\d\\new.tmp", "C:\\d\\f.txt"));

  brsm::FileStat st;
  ASSERT_TRUE(port.Stat("C:\\d\\f.txt", &st));
  EXPECT_TRUE(st.exists);
  EXPECT_FALSE(st.directory);
  EXPECT_EQ(st.size, 5u);
  ASSERT_TRUE(port.Stat("C:\\d\\new.tmp", &st));
  EXPECT_FALSE(st.exists);

  auto in = port.OpenRead("C:\\d\\f.txt");
  ASSERT_TRUE(in);
  char buf[8];
  size_t got = 0;
  ASSERT_TRUE(in->Seek(1));
  ASSERT_TRUE(in->Read(buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "ello");
  ASSERT_TRUE(in->Seek(100));  // past the end: the seek succeeds, the read gives nothing
  ASSERT_TRUE(in->Read(buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);

  EXPECT_FALSE(port.OpenRead("C:\\d"));  // a folder is not a file
  EXPECT_FALSE(port.OpenRead("C:\\missing"));
  EXPECT_TRUE(port.Remove("C:\\d\\f.txt"));
  EXPECT_FALSE(port.Remove("C:\\d\\f.txt"));
}

// A file being written takes a new name while it is open, never over anything there, and keeps
// its data under it; a second rename starts from the new name.
TEST_F(PosixFilePortTest, AnOpenFileIsRenamedWithoutReplacingAnything) {
  brsm::PosixFilePort port({{'C', root_.string()}});
  std::ofstream(root_ / "taken.mp3") << "theirs";
  fs::create_directories(root_ / "folder.mp3");
  auto out = port.CreateNew("C:\\~brsm1234");
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("ours", 4));
  ASSERT_TRUE(out->Flush());
  const struct {
    const char* to;
    brsm::RenameResult want;
  } cases[] = {{"C:\\taken.mp3", brsm::RenameResult::Exists},
               {"C:\\folder.mp3", brsm::RenameResult::Exists},
               {"C:\\missing\\a.mp3", brsm::RenameResult::Failed},
               {"D:\\a.mp3", brsm::RenameResult::Failed},  // a drive that is not mapped
               {"C:\\song.mp3", brsm::RenameResult::Done},
               {"C:\\song (2).mp3", brsm::RenameResult::Done}};
  for (const auto& c : cases) EXPECT_EQ(out->RenameNoReplace(c.to), c.want) << c.to;
  out.reset();
  auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(root_ / "taken.mp3"), "theirs");
  EXPECT_EQ(read(root_ / "song (2).mp3"), "ours");
  EXPECT_FALSE(fs::exists(root_ / "song.mp3"));
  EXPECT_FALSE(fs::exists(root_ / "~brsm1234"));
}

// A file is known to be gone only when its folder is there; a drive that is not mapped, a share,
// a missing folder or a refused look leave it unknown.
TEST_F(PosixFilePortTest, LookTellsAGoneFileFromOneThatCannotBeLookedAt) {
  fs::create_directories(root_ / "m");
  fs::create_directories(root_ / "locked");
  std::ofstream(root_ / "m" / "a.mp3") << "a";
  fs::permissions(root_ / "locked", fs::perms::none);
  const bool root = ::geteuid() == 0;  // root looks into it anyway
  const std::string native = root_.string();
  brsm::PosixFilePort mapped({{'C', native}}), plain;
  using brsm::LookResult;
  const struct {
    brsm::PosixFilePort* port;
    std::string path;
    LookResult result;
  } cases[] = {
      {&mapped, "C:\\m\\a.mp3", LookResult::Found},
      {&mapped, "C:\\m\\gone.mp3", LookResult::NotFound},
      {&mapped, "C:\\gone.mp3", LookResult::NotFound},
      {&mapped, "C:\\away\\a.mp3", LookResult::NoFolder},
      {&mapped, "C:\\m\\a.mp3\\x.mp3", LookResult::NoFolder},  // a file where a folder should be
      {&mapped, "D:\\m\\a.mp3", LookResult::NoFolder},         // a drive that is not here
      {&mapped, "\\\\nas\\music\\a.mp3", LookResult::NoFolder},
      {&mapped, "C:\\locked\\a.mp3", root ? LookResult::NotFound : LookResult::Failed},
      {&mapped, "C:x.mp3", LookResult::NotAPath},
      {&mapped, "Unkn0wn", LookResult::NotAPath},
      {&plain, "C:\\m\\a.mp3", LookResult::NoFolder},
      {&plain, native + "/m/a.mp3", LookResult::Found},
      {&plain, native + "/m/gone.mp3", LookResult::NotFound},
      {&plain, native + "/away/a.mp3", LookResult::NoFolder},
      {&plain, "m/a.mp3", LookResult::NotAPath},
  };
  for (const auto& c : cases) {
    const brsm::FileLook look = c.port->Look(c.path);
    EXPECT_EQ(look.result, c.result) << c.path;
    if (look.result == LookResult::Failed) EXPECT_EQ(look.reason, "Permission denied");
    if (look.result == LookResult::Found) EXPECT_EQ(look.stat.size, 1u);
  }
  fs::permissions(root_ / "locked", fs::perms::owner_all);
}

// The generator's own numbers from a known seed: state = state * 134775813 + 1 (mod 2^32), and a
// draw is state * range / 2^32, rounded down. From seed 12345:
//   12345 * 134775813 + 1 = 1663807411486 = 387 * 2^32 + 1655067934,
//     1655067934 * 200 / 2^32 = 77.07;
//   1655067934 * 134775813 + 1 (mod 2^32) = 1242767767,  1242767767 * 200 / 2^32 = 57.87;
//   then 342459380 (15.95 of 200), 2377737157 (110.72 of 200),
//   2721613530 (633.68 of 1000), 1467157059 (341.60 of 1000).
TEST(LcgRandomPort, KnownSeedGivesTheFormulasDrawsAndTheSeedStartsThemAgain) {
  brsm::LcgRandomPort r;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first seeding" : "seeded again after other draws");
    r.Seed(12345);
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(r.Next(200));
    for (int i = 0; i < 2; ++i) got.push_back(r.Next(1000));
    EXPECT_EQ(got, (std::vector<uint32_t>{77, 57, 15, 110, 633, 341}));
    r.Next(7);
  }
}

TEST(LcgRandomPort, DrawsStayInRangeAndReachBothEnds) {
  brsm::LcgRandomPort r;
  r.Seed(76055123);
  std::vector<int> seen(200, 0);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t x = r.Next(200);
    ASSERT_LT(x, 200u);
    ++seen[x];
  }
  // Every value comes up, none far more often than the others (100 expected of each).
  for (int v = 0; v < 200; ++v) {
    SCOPED_TRACE(v);
    EXPECT_GT(seen[v], 50);
    EXPECT_LT(seen[v], 150);
  }
}

}  // namespace

// Only regular files are opened for reading, and the open never waits: a FIFO without a writer
// would block a plain open, and /dev/zero or a terminal would read without end.
TEST_F(PosixFilePortTest, OpensRegularFilesOnlyAndNeverWaits) {
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  std::ofstream(root_ / "file") << "x";
  fs::create_symlink(root_ / "file", root_ / "link");
  brsm::PosixFilePort port;
  ::alarm(20);  // a blocking open would hang here: the alarm ends the test program instead
  const struct {
    std::string path;
    bool opens;
    bool special;
  } cases[] = {
      {(root_ / "file").string(), true, false},
      {(root_ / "link").string(), true, false},  // a link to a file is that file
      {(root_ / "fifo").string(), false, true},
      {"/dev/zero", false, true},
      {"/dev/null", false, true},
      {root_.string(), false, false},  // a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(port.OpenRead(c.path) != nullptr, c.opens);
    EXPECT_EQ(port.OpenReadReplaceable(c.path) != nullptr, c.opens);
    brsm::FileStat st;
    ASSERT_TRUE(port.Stat(c.path, &st));
    EXPECT_TRUE(st.exists);
    EXPECT_EQ(st.special, c.special);
  }
  ::alarm(0);
}

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lock of a shared file excludes every other open of it, in this process too, and goes with
// its holder however the holder ends: a killed process leaves no lock behind.
TEST_F(PosixFilePortTest, ALockExcludesOtherHoldersUntilItsHolderEnds) {
  brsm::PosixFilePort port;
  const std::string path = (root_ / "mp3pl.qsl.lock").string();
  brsm::LockOutcome outcome;
  auto first = port.OpenLocked(path, brsm::LockOpen::Any, 0, &outcome);
  ASSERT_TRUE(first);
  EXPECT_EQ(outcome, brsm::LockOutcome::Locked);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.OpenLocked(path, brsm::LockOpen::Any, 120, &outcome));
  EXPECT_EQ(outcome, brsm::LockOutcome::Busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(120));
  first.reset();
  EXPECT_TRUE(port.OpenLocked(path, brsm::LockOpen::Any, 0, &outcome));

  // A holder killed while it holds the lock.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    brsm::LockOutcome o;
    auto held = port.OpenLocked(path, brsm::LockOpen::Any, 1000, &o);
    if (::write(ready[1], held ? "y" : "n", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(port.OpenLocked(path, brsm::LockOpen::Any, 0, &outcome));
  EXPECT_EQ(outcome, brsm::LockOutcome::Busy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(port.OpenLocked(path, brsm::LockOpen::Any, 1000, &outcome));
  EXPECT_TRUE(fs::exists(path));  // never deleted
}

// What a locked file is opened as, and what it refuses: a link as its name, a folder, a file that
// is there for New, one that is not for Existing. Its bytes go through the holder alone.
TEST_F(PosixFilePortTest, LockedFilesOpenAsAskedAndFollowNoLink) {
  brsm::PosixFilePort port;
  const fs::path a = root_ / "a", link = root_ / "link", dir = root_ / "dir";
  std::ofstream(root_ / "target") << "keep";
  fs::create_symlink(root_ / "target", link);
  fs::create_directory(dir);
  brsm::LockOutcome o;
  EXPECT_FALSE(port.OpenLocked(link.string(), brsm::LockOpen::Any, 0, &o));
  EXPECT_EQ(o, brsm::LockOutcome::Failed);
  EXPECT_FALSE(port.OpenLocked(dir.string(), brsm::LockOpen::Any, 0, &o));
  EXPECT_FALSE(port.OpenLocked(a.string(), brsm::LockOpen::Existing, 0, &o));
  EXPECT_FALSE(fs::exists(a));
  {
    auto f = port.OpenLocked(a.string(), brsm::LockOpen::New, 0, &o);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->Rewrite("head\n"));
    EXPECT_TRUE(f->Append("one\n"));
    EXPECT_TRUE(f->Append("two\n"));
    std::string bytes;
    EXPECT_TRUE(f->ReadAll(&bytes));
    EXPECT_EQ(bytes, "head\none\ntwo\n");
    EXPECT_TRUE(f->Rewrite("x"));
    EXPECT_EQ(Slurp(a), "x");
  }
  EXPECT_FALSE(port.OpenLocked(a.string(), brsm::LockOpen::New, 0, &o));
  auto again = port.OpenLocked(a.string(), brsm::LockOpen::Existing, 0, &o);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->Remove());
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(Slurp(root_ / "target"), "keep");
}

// A file is removed only while it is the file of that identity and no writer holds it: a new file
// held open by its writer stays, a link is never followed, another file in its place stays.
TEST_F(PosixFilePortTest, RemoveUnheldTakesOnlyTheFileItWasToldOf) {
  brsm::PosixFilePort port;
  const std::string p = (root_ / "~brsm1234").string();
  auto out = port.CreateNew(p);
  ASSERT_TRUE(out);
  uint64_t id = 0;
  ASSERT_TRUE(out->Identity(&id));
  brsm::FileStat st;
  ASSERT_TRUE(port.Stat(p, &st));
  EXPECT_EQ(st.identity, id);
  EXPECT_EQ(port.RemoveUnheld(p, id), brsm::RemoveOutcome::Held);
  EXPECT_EQ(port.RemoveUnheld(p, id + 1), brsm::RemoveOutcome::NotThatFile);
  out.reset();  // the writer is gone
  EXPECT_EQ(port.RemoveUnheld(p, id), brsm::RemoveOutcome::Removed);
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(port.RemoveUnheld(p, id), brsm::RemoveOutcome::Gone);

  std::ofstream(root_ / "user") << "mine";
  ASSERT_TRUE(port.Stat((root_ / "user").string(), &st));
  fs::create_symlink(root_ / "user", p);
  EXPECT_EQ(port.RemoveUnheld(p, st.identity), brsm::RemoveOutcome::NotThatFile);
  EXPECT_EQ(Slurp(root_ / "user"), "mine");
  EXPECT_TRUE(fs::is_symlink(p));
  // A new file never goes through a link either.
  EXPECT_FALSE(port.CreateNew(p));
  EXPECT_EQ(Slurp(root_ / "user"), "mine");
}

// The final path of a link is its file's, as a path of the port: a drive letter stays one.
TEST_F(PosixFilePortTest, FinalPathFollowsLinksAndKeepsDriveLetters) {
  fs::create_directories(root_ / "c" / "real");
  std::ofstream(root_ / "c" / "real" / "mp3pl.qsl") << "x";
  fs::create_symlink(root_ / "c" / "real" / "mp3pl.qsl", root_ / "c" / "link.qsl");
  fs::create_directory_symlink(root_ / "c" / "real", root_ / "c" / "folder");
  brsm::PosixFilePort drive({{'C', (root_ / "c").string()}});
  EXPECT_EQ(drive.FinalPath("C:\\link.qsl"), "C:\\real\\mp3pl.qsl");
  EXPECT_EQ(drive.FinalPath("C:\\folder\\mp3pl.qsl"), "C:\\real\\mp3pl.qsl");
  EXPECT_EQ(drive.FinalPath("C:\\real\\mp3pl.qsl"), "C:\\real\\mp3pl.qsl");
  EXPECT_EQ(drive.FinalPath("C:\\none.qsl"), "C:\\none.qsl");  // nothing there yet
  fs::create_symlink("/etc/hostname", root_ / "c" / "out.qsl");  // outside every drive
  EXPECT_EQ(drive.FinalPath("C:\\out.qsl"), "C:\\out.qsl");
  brsm::PosixFilePort native;
  EXPECT_EQ(native.FinalPath((root_ / "c" / "link.qsl").string()),
            fs::canonical(root_ / "c" / "real" / "mp3pl.qsl").string());
}

// A held folder is the folder opened when it was held: renamed meanwhile, and its path taken by
// a link to another folder, it still gets every new file, rename and removal; a link in it is no
// regular file, and a file is not opened through one.
TEST_F(PosixFilePortTest, AHeldFolderStaysTheFolderItWas) {
  fs::create_directories(root_ / "comp");
  fs::create_directories(root_ / "elsewhere");
  std::ofstream(root_ / "elsewhere" / "song.mp3") << "not a copy";
  brsm::PosixFilePort port({{'D', root_.string()}});
  auto held = port.HoldFolder("D:\\comp\\");
  ASSERT_TRUE(held);
  fs::rename(root_ / "comp", root_ / "comp.moved");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "comp");
  auto out = held->CreateNew("D:\\comp\\~brsm77");
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->Write("data", 4));
  ASSERT_TRUE(out->Flush());
  EXPECT_EQ(out->RenameNoReplace("D:\\comp\\a.mp3"), brsm::RenameResult::Done);
  out.reset();
  EXPECT_EQ(Slurp(root_ / "comp.moved" / "a.mp3"), "data");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere" / "a.mp3"));
  brsm::FileStat st;
  ASSERT_TRUE(held->Stat("D:\\comp\\a.mp3", &st));
  EXPECT_TRUE(st.exists);
  ASSERT_TRUE(held->Stat("D:\\comp\\song.mp3", &st));
  EXPECT_FALSE(st.exists);  // the link's folder is not the held one
  fs::create_symlink(root_ / "elsewhere" / "song.mp3", root_ / "comp.moved" / "song.mp3");
  ASSERT_TRUE(held->Stat("D:\\comp\\song.mp3", &st));
  EXPECT_TRUE(st.exists && st.special);  // a link is no regular file
  EXPECT_FALSE(held->OpenRead("D:\\comp\\song.mp3"));
  auto names = held->FindFiles("D:\\comp", "");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].name, "a.mp3");
  EXPECT_TRUE(held->Remove("D:\\comp\\a.mp3"));
  EXPECT_FALSE(fs::exists(root_ / "comp.moved" / "a.mp3"));
  EXPECT_EQ(Slurp(root_ / "elsewhere" / "song.mp3"), "not a copy");
}

}  // namespace

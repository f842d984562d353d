// The replace that every write ends with: the file keeps its permission bits, a read-only file is
// refused, and temporary files left over by killed writes are recognised and cleared.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "brasmolt/temp_files.h"
#include "fake_pump.h"
#include "ini_fixture.h"

namespace {

using brsm::IniFile;
using brsm::IniWriteError;
using brsm_test::ScratchDir;

namespace fs = std::filesystem;

class IniReplace : public ScratchDir {
 protected:
  unsigned ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  std::set<std::string> Names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(root_)) out.insert(e.path().filename().string());
    return out;
  }
  void Age(const std::string& path, std::chrono::seconds by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
  }
};

TEST_F(IniReplace, WriteKeepsThePermissionBits) {
  for (unsigned mode : {0600u, 0640u, 0604u, 0660u, 0755u, 0200u}) {
    const std::string path = Path("mp3pl.qsl");
    Put(path, "[s]\r\nk=v\r\n");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    IniFile ini(files_, path);
    ini.WriteString("s", "k", "w");
    ini.EraseSection("none");
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    EXPECT_EQ(Get(path), "[s]\r\nk=w\r\n");
    fs::remove(path);
  }
}

// A file without any write permission is read-only: writes and erases raise the write error and
// leave it as it was, with nothing beside it; reads work. Once writable again, writes go through.
TEST_F(IniReplace, ReadOnlyFileIsRefused) {
  const std::string path = Path("mp3pl.qsl");
  const std::string before = "[Main]\r\n[a]\r\ntitle=x\r\n";
  Put(path, before);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  IniFile ini(files_, path);
  EXPECT_EQ(ini.ReadString("a", "title", ""), "x");
  try {
    ini.WriteString("a", "pln", "1");
    ADD_FAILURE() << "no error";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  EXPECT_THROW(ini.EraseSection("a"), IniWriteError);
  EXPECT_EQ(Get(path), before);
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_EQ(Names(), std::set<std::string>{"mp3pl.qsl"});
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ini.WriteString("a", "pln", "1");
  EXPECT_EQ(ini.ReadInteger("a", "pln", -1), 1);
}

// The port itself refuses to replace a read-only file (another program may have marked it after
// our last look) and keeps the replaced file's permission bits.
TEST_F(IniReplace, PortReplaceRefusesReadOnlyAndKeepsMode) {
  Put(Path("new"), "new");
  Put(Path("old"), "old");
  ASSERT_EQ(::chmod(Path("old").c_str(), 0440), 0);
  EXPECT_FALSE(files_.Replace(Path("new"), Path("old")));
  EXPECT_EQ(Get(Path("old")), "old");
  ASSERT_EQ(::chmod(Path("old").c_str(), 0640), 0);
  EXPECT_TRUE(files_.Replace(Path("new"), Path("old")));
  EXPECT_EQ(Get(Path("old")), "new");
  EXPECT_EQ(ModeOf(Path("old")), 0640u);
}

// A writer that holds the play list's lock, and the pump that waits for it (no windows).
struct Locked {
  Locked(brsm::FilePort& files, IniFile& ini) : lock(files, pump, ini, 1000) {}
  brsm::test::FakePump pump;
  brsm::PlaylistLock lock;
};

// Kills a write of `path` that holds the play list's lock, half way through its temporary file.
void KillAWriteOf(const std::string& path) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    brsm_test::FaultFilePort port;
    port.kill = brsm_test::FaultFilePort::Kill::AtWrite;
    IniFile ini(port, path);
    Locked held(port, ini);
    ini.WriteString("Main", "k", "v");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

// A killed write leaves its new content in a new file beside the play list, noted in the play
// list's lock file, which the killed process no longer holds. The next write under the lock
// removes that file, and no other: names of the same shape prove nothing, whatever their age.
// A write without the record (no lock held) removes nothing.
TEST_F(IniReplace, OnlyTheRecordedTemporaryFileOfAKilledWriteIsRemoved) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[Main]\r\n[a]\r\n");
  const char* const lookAlikes[] = {
      "mp3pl.qsl.~brsm-0123abcd.tmp", "mp3pl.qsl.~brsm-ffffffff.tmp",
      "other.qsl.~brsm-0123abcd.tmp", "mp3pl.qsl.~brsm-0123abc.tmp",
      "mp3pl.qsl.~brsm-0123abcd.tmp.bak", "mp3pl.qsl.~0123abcd",
  };
  for (const char* name : lookAlikes) {
    Put(Path(name), "a user's file");
    Age(Path(name), std::chrono::hours(24));
  }
  KillAWriteOf(path);
  std::set<std::string> names = Names();
  std::string killed;
  for (const std::string& n : names) {
    if (std::regex_match(n, std::regex(R"(mp3pl\.qsl\.~brsm-[0-9a-f]{8}\.tmp)")) &&
        Get(Path(n)) != "a user's file")
      killed = n;
  }
  ASSERT_FALSE(killed.empty());
  EXPECT_EQ(Get(path), "[Main]\r\n[a]\r\n");
  EXPECT_TRUE(names.count("mp3pl.qsl.lock"));

  IniFile(files_, path).WriteString("a", "k", "1");  // no lock held: no record to go by
  EXPECT_TRUE(Names().count(killed));
  {
    IniFile ini(files_, path);
    Locked held(files_, ini);
    ini.WriteString("a", "k", "2");
  }
  names = Names();
  EXPECT_FALSE(names.count(killed));
  for (const char* name : lookAlikes) {
    EXPECT_TRUE(names.count(name)) << name;
    EXPECT_EQ(Get(Path(name)), "a user's file") << name;
  }
  EXPECT_EQ(names.size(), std::size(lookAlikes) + 2);  // and the play list with its lock file
  EXPECT_EQ(Get(path), "[Main]\r\n[a]\r\nk=2\r\n");
  EXPECT_EQ(Get(Path("mp3pl.qsl.lock")), "");  // nothing left to remove
}

// A recorded temporary file that a program still holds open (a writer's open) stays, and stays
// recorded, through writes under the lock; once let go, the next write removes it.
TEST_F(IniReplace, ARecordedFileHeldOpenStaysRecordedUntilItIsLetGo) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[Main]\r\n");
  auto writer = files_.CreateNew(Path("mp3pl.qsl.~brsm-0badc0de.tmp"));
  ASSERT_TRUE(writer);
  uint64_t id = 0;
  ASSERT_TRUE(writer->Identity(&id));
  const std::string line = brsm::TemporaryRecordLine(id, "mp3pl.qsl.~brsm-0badc0de.tmp");
  Put(Path("mp3pl.qsl.lock"), line);
  IniFile ini(files_, path);
  for (const char* value : {"1", "2"}) {
    Locked held(files_, ini);
    ini.WriteString("Main", "k", value);
  }
  EXPECT_TRUE(Names().count("mp3pl.qsl.~brsm-0badc0de.tmp"));
  EXPECT_EQ(Get(Path("mp3pl.qsl.lock")), line);
  writer.reset();
  {
    Locked held(files_, ini);
    ini.WriteString("Main", "k", "3");
  }
  EXPECT_FALSE(Names().count("mp3pl.qsl.~brsm-0badc0de.tmp"));
  EXPECT_EQ(Get(Path("mp3pl.qsl.lock")), "");
  EXPECT_EQ(Get(path), "[Main]\r\nk=3\r\n");
}

// The same through a drive letter: the folder is found in a Windows path.
TEST_F(IniReplace, TheRecordWorksThroughADriveLetter) {
  fs::create_directory(Path("comp"));
  Put(Path("comp/mp3pl.qsl"), "[Main]\r\n");
  KillAWriteOf(Path("comp/mp3pl.qsl"));
  EXPECT_EQ(fs::directory_iterator(Path("comp")) == fs::directory_iterator(), false);
  size_t before = 0;
  for (auto it = fs::directory_iterator(Path("comp")); it != fs::directory_iterator(); ++it)
    ++before;
  EXPECT_EQ(before, 3u);  // the play list, its lock file, the killed write's file
  brsm::PosixFilePort drive_c({{'C', root_.string()}});
  IniFile ini(drive_c, "C:\\comp\\mp3pl.qsl");
  {
    Locked held(drive_c, ini);
    ini.WriteString("Main", "k", "v");
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(Path("comp"))) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"mp3pl.qsl", "mp3pl.qsl.lock"}));
  EXPECT_EQ(Get(Path("comp/mp3pl.qsl")), "[Main]\r\nk=v\r\n");
}

// The new content is written to a new file that follows no link: a link planted where the
// temporary file goes is never written through (the name is drawn again).
TEST_F(IniReplace, TheTemporaryFileIsANewFileAndFollowsNoLink) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[Main]\r\n");
  Put(Path("victim"), "precious");
  brsm_test::FaultFilePort port;
  int planted = 0;
  port.before_create_new = [&](const std::string& p) {
    if (planted++ == 0) fs::create_symlink(Path("victim"), p);
  };
  IniFile(port, path).WriteString("Main", "k", "v");
  EXPECT_EQ(planted, 2);
  EXPECT_EQ(Get(Path("victim")), "precious");
  EXPECT_EQ(Get(path), "[Main]\r\nk=v\r\n");
}

}  // namespace

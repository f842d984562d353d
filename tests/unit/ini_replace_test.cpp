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

// The temporary file of a killed write is named "<file>.~brsm-<8 hex digits>.tmp". A later
// successful write of the same file removes its own ones that are more than a minute old, and
// nothing else: not a younger one (another writer may be at work on it), not another file's, not
// a name that only looks similar. A failed write removes none.
TEST_F(IniReplace, StaleTemporaryFilesOfTheSameFileAreRemoved) {
  struct Leftover {
    const char* name;
    int age_seconds;
    bool removed;
  };
  const Leftover leftovers[] = {
      {"mp3pl.qsl.~brsm-0123abcd.tmp", 61, true},
      {"mp3pl.qsl.~brsm-ffffffff.tmp", 3600 * 24, true},
      {"mp3pl.qsl.~brsm-00000000.tmp", 30, false},  // young: maybe another writer's
      {"other.qsl.~brsm-0123abcd.tmp", 3600, false},
      {"mp3pl.qsl.~brsm-0123abc.tmp", 3600, false},
      {"mp3pl.qsl.~brsm-0123abcg.tmp", 3600, false},
      {"mp3pl.qsl.~brsm-0123abcd.tmp.bak", 3600, false},
      {"mp3pl.qsl.~0123abcd", 3600, false},
      {"mp3pl.qsl", 3600, false},
  };
  const std::string path = Path("mp3pl.qsl");
  for (const Leftover& l : leftovers) {
    Put(Path(l.name), "[Main]\r\n[a]\r\n");
    Age(Path(l.name), std::chrono::seconds(l.age_seconds));
  }
  {  // a write that fails leaves them all
    brsm_test::FaultFilePort port;
    port.fail_replace = true;
    EXPECT_THROW(IniFile(port, path).WriteString("a", "k", "v"), IniWriteError);
    EXPECT_EQ(Names().size(), std::size(leftovers));
  }
  IniFile(files_, path).WriteString("a", "k", "v");
  const std::set<std::string> names = Names();
  for (const Leftover& l : leftovers) {
    EXPECT_EQ(names.count(l.name), l.removed ? 0u : 1u) << l.name;
  }
  EXPECT_EQ(names.size(), std::size(leftovers) - 2);
  EXPECT_EQ(Get(path), "[Main]\r\n[a]\r\nk=v\r\n");
}

// The same through a drive letter: the folder is found in a Windows path.
TEST_F(IniReplace, StaleTemporaryFilesFoundThroughADriveLetter) {
  fs::create_directory(Path("comp"));
  Put(Path("comp/mp3pl.qsl.~brsm-12345678.tmp"), "x");
  Age(Path("comp/mp3pl.qsl.~brsm-12345678.tmp"), std::chrono::seconds(120));
  brsm::PosixFilePort drive_c({{'C', root_.string()}});
  IniFile(drive_c, "C:\\comp\\mp3pl.qsl").WriteString("Main", "k", "v");
  EXPECT_FALSE(fs::exists(Path("comp/mp3pl.qsl.~brsm-12345678.tmp")));
  EXPECT_EQ(Get(Path("comp/mp3pl.qsl")), "[Main]\r\nk=v\r\n");
}

// A killed write leaves its new content under the recognisable name.
TEST_F(IniReplace, KilledWriteLeavesARecognisableTemporaryFile) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[Main]\r\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    brsm_test::FaultFilePort port;
    port.kill = brsm_test::FaultFilePort::Kill::AtWrite;
    IniFile(port, path).WriteString("Main", "k", "v");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::set<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u);
  names.erase("mp3pl.qsl");
  EXPECT_TRUE(std::regex_match(*names.begin(), std::regex(R"(mp3pl\.qsl\.~brsm-[0-9a-f]{8}\.tmp)")))
      << *names.begin();
}

}  // namespace

// A failed write never loses the file; a change by another process is seen at once.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "brasmolt/ini.h"
#include "ini_fixture.h"

namespace {

using brsm::IniFile;
using brsm::IniWriteError;
using brsm_test::FaultFilePort;
using brsm_test::ScratchDir;

std::string BigPlaylist(int entries) {
  std::string s = "[Main]\r\nTimeCreation=10:00:00\r\nDateCreation=01.02.2024\r\n";
  for (int i = 0; i < entries; ++i) {
    s += "[10:00:0" + std::to_string(i) + "]\r\ntitle=Song " + std::to_string(i) +
         "\r\npln=" + std::to_string(i) + "\r\nfile=C:\\m\\" + std::to_string(i) +
         ".mp3\r\nsize=1000\r\ntime=60\r\n";
  }
  return s;
}

class IniSafety : public ScratchDir {};

// Each way a write can fail: raises "Unable to write to <path>", leaves the file as it was and no
// temporary file beside it. The object keeps the copy it started from: the next read takes it
// without reading the file again (the file's time is an hour old, so the copy is trusted).
TEST_F(IniSafety, FailedWriteLeavesTheFileIntact) {
  const std::string before = BigPlaylist(50);
  struct Failure {
    const char* what;
    void (*arm)(FaultFilePort&, const std::string& path);
  };
  const Failure failures[] = {
      {"write fails half way", [](FaultFilePort& p, const std::string&) { p.fail_write_at = 1; }},
      {"cannot create the new file", [](FaultFilePort& p, const std::string&) { p.fail_create = true; }},
      {"flush fails", [](FaultFilePort& p, const std::string&) { p.fail_commit = true; }},
      {"replace fails", [](FaultFilePort& p, const std::string&) { p.fail_replace = true; }},
      {"the file is read-only",
       [](FaultFilePort&, const std::string& path) { ::chmod(path.c_str(), 0444); }},
  };
  struct Op {
    const char* what;
    void (*run)(IniFile&);
  };
  const Op ops[] = {
      {"write", [](IniFile& ini) { ini.WriteString("10:00:07", "title", "changed"); }},
      {"add a key at the end", [](IniFile& ini) { ini.WriteString("10:00:049", "extra", "1"); }},
      {"add a section", [](IniFile& ini) { ini.WriteStrings("new", {{"title", "A"}, {"pln", "1"}}); }},
      {"erase", [](IniFile& ini) { ini.EraseSection("10:00:07"); }},
      {"erase several", [](IniFile& ini) { ini.EraseSections({"10:00:08", "10:00:03", "10:00:07"}); }},
  };
  for (const Failure& f : failures) {
    for (const Op& op : ops) {
      const std::string what = std::string(f.what) + ", " + op.what;
      const std::string path = Path("mp3pl.qsl");
      ::chmod(path.c_str(), 0644);
      Put(path, before);
      std::filesystem::last_write_time(
          path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
      FaultFilePort port;
      f.arm(port, path);
      IniFile ini(port, path);
      try {
        op.run(ini);
        ADD_FAILURE() << what << ": no error";
      } catch (const IniWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path) << what;
      }
      EXPECT_EQ(Get(path), before) << what;
      EXPECT_EQ(FilesIn(), 1u) << what << ": a temporary file was left";
      // Nothing of the failed write is in the object's copy either, and the copy serves.
      const int reads = port.reads;
      EXPECT_EQ(ini.ReadString("10:00:03", "title", "-"), "Song 3") << what;
      EXPECT_EQ(ini.ReadString("10:00:07", "title", "-"), "Song 7") << what;
      EXPECT_EQ(ini.ReadString("new", "title", "-"), "-") << what;
      EXPECT_EQ(port.reads, reads) << what << ": the file was read again";
      // The object still works: the next write goes through once the failure is gone.
      port.fail_write_at = 0;
      port.fail_create = port.fail_commit = port.fail_replace = false;
      ::chmod(path.c_str(), 0644);
      ini.WriteString("10:00:07", "title", "changed");
      EXPECT_EQ(ini.ReadString("10:00:07", "title", ""), "changed") << what;
    }
  }
}

// A process killed in the middle of a write leaves the play list as it was (and the unfinished
// new content in a temporary file beside it).
TEST_F(IniSafety, WriteKilledHalfWay) {
  const std::string path = Path("mp3pl.qsl");
  const std::string before = BigPlaylist(100);
  Put(path, before);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FaultFilePort port;
    port.kill = FaultFilePort::Kill::AtWrite;
    IniFile(port, path).WriteString("10:00:07", "title", "changed");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Get(path), before);
  EXPECT_EQ(FilesIn(), 2u);
  IniFile ini(files_, path);
  EXPECT_EQ(ini.ReadSections().size(), 101u);
}

// A file that is there but cannot be read now reads as defaults and is never overwritten.
TEST_F(IniSafety, UnreadableFileIsNotOverwritten) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[Main]\r\n[a]\r\nk=v\r\n");
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) -
                                             std::chrono::seconds(10));
  FaultFilePort port;
  IniFile ini(port, path);
  EXPECT_EQ(ini.ReadString("a", "k", ""), "v");
  port.fail_open = true;
  ini.WriteString("a", "k", "v");  // nothing to change: the cached (clean) content still holds
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) +
                                             std::chrono::seconds(5));
  EXPECT_EQ(ini.ReadString("a", "k", "dflt"), "dflt");
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_THROW(ini.WriteString("b", "k", "v"), IniWriteError);
  EXPECT_THROW(ini.EraseSection("a"), IniWriteError);
  EXPECT_EQ(Get(path), "[Main]\r\n[a]\r\nk=v\r\n");
  port.fail_open = false;
  EXPECT_EQ(ini.ReadString("a", "k", "dflt"), "v");
}

TEST_F(IniSafety, FailedFirstWriteCreatesNoFile) {
  FaultFilePort port;
  port.fail_write_at = 1;
  IniFile ini(port, Path("new.qsl"));
  EXPECT_THROW(ini.WriteString("Main", "TimeCreation", "10:00:00"), IniWriteError);
  EXPECT_EQ(FilesIn(), 0u);
}

TEST_F(IniSafety, MissingFolderRaises) {
  IniFile ini(files_, Path("no/such/folder/mp3pl.qsl"));
  try {
    ini.WriteString("a", "b", "c");
    ADD_FAILURE() << "no error";
  } catch (const IniWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + Path("no/such/folder/mp3pl.qsl"));
  }
}

TEST_F(IniSafety, PathThatIsAFolderRaises) {
  std::filesystem::create_directory(Path("dir.qsl"));
  IniFile ini(files_, Path("dir.qsl"));
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_THROW(ini.WriteString("a", "b", "c"), IniWriteError);
  EXPECT_THROW(ini.EraseSection("a"), IniWriteError);
}

// A real full file system and a real read-only folder, where this test may mount them (a small
// file system of its own); skipped elsewhere.
class IniOnMount : public ScratchDir {
 protected:
  bool Mount(const char* options, unsigned long flags) {
    mnt_ = Path("mnt");
    std::filesystem::create_directory(mnt_);
    if (::mount("tmpfs", mnt_.c_str(), "tmpfs", flags, options) != 0) return false;
    mounted_ = true;
    return true;
  }
  void TearDown() override {
    if (mounted_) ::umount(mnt_.c_str());
    ScratchDir::TearDown();
  }
  std::string mnt_;
  bool mounted_ = false;
};

TEST_F(IniOnMount, FullDiskLeavesTheFileIntact) {
  if (!Mount("size=64k", 0)) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string path = mnt_ + "/mp3pl.qsl";
  const std::string before = BigPlaylist(450);  // about 40 KB: a second copy does not fit
  ASSERT_LT(before.size(), 60000u);
  ASSERT_GT(before.size(), 34000u);
  Put(path, before);
  ASSERT_EQ(Get(path), before);
  IniFile ini(files_, path);
  EXPECT_THROW(ini.WriteString("10:00:07", "title", "changed"), IniWriteError);
  EXPECT_EQ(Get(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mnt_),
                          std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(ini.ReadString("10:00:07", "title", ""), "Song 7");
}

TEST_F(IniOnMount, ReadOnlyFolderRaises) {
  if (!Mount("size=64k", 0)) GTEST_SKIP() << "cannot mount a small file system here";
  const std::string path = mnt_ + "/mp3pl.qsl";
  Put(path, "[Main]\r\nk=v\r\n");
  ASSERT_EQ(::mount("tmpfs", mnt_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
  IniFile ini(files_, path);
  EXPECT_THROW(ini.WriteString("Main", "k", "w"), IniWriteError);
  EXPECT_THROW(ini.EraseSection("Main"), IniWriteError);
  EXPECT_EQ(Get(path), "[Main]\r\nk=v\r\n");
}

// Another writer's change is seen by the next operation of a reader that has the file cached:
// an atomic replace, an in-place rewrite of the same size within the same tick of the file
// system's clock (the file keeps its time to the nanosecond), a deletion.
TEST_F(IniSafety, ChangesByOthersAreSeenAtOnce) {
  const std::string path = Path("f.ini");
  Put(path, "[s]\r\nk=1\r\n");
  IniFile reader(files_, path);
  EXPECT_EQ(reader.ReadString("s", "k", ""), "1");
  IniFile(files_, path).WriteString("s", "k", "2");
  EXPECT_EQ(reader.ReadString("s", "k", ""), "2");
  struct stat before;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  pid_t child = ::fork();  // another program: same file, same size, other content
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) ::_exit(1);
    std::fseek(f, 7, SEEK_SET);
    std::fputc('3', f);
    std::fclose(f);
    const struct timespec same[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ::_exit(::utimensat(AT_FDCWD, path.c_str(), same, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat after;
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(reader.ReadString("s", "k", ""), "3");
  std::filesystem::remove(path);
  EXPECT_EQ(reader.ReadString("s", "k", "gone"), "gone");
  EXPECT_TRUE(reader.ReadSections().empty());
}

// A reader in another process never sees a half-written file: while a child process rewrites a
// play list of 200 entries again and again, every read finds all of them.
TEST_F(IniSafety, ReaderNeverSeesAHalfWrittenFile) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, BigPlaylist(200));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    IniFile writer(files_, path);
    for (int i = 0; i < 150; ++i) writer.WriteString("10:00:0199", "title", std::to_string(i));
    ::_exit(0);
  }
  IniFile reader(files_, path);
  int reads = 0, bad = 0;
  int status = 0;
  for (;;) {
    bool done = ::waitpid(child, &status, WNOHANG) == child;
    std::vector<std::string> names = reader.ReadSections();
    if (names.size() != 201 || reader.ReadString("10:00:0199", "file", "") != "C:\\m\\199.mp3") ++bad;
    ++reads;
    if (done) break;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_EQ(reader.ReadString("10:00:0199", "title", ""), "149");
}

}  // namespace

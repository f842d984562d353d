// A rewrite by another program that keeps the file's size and time (within one tick of a coarse
// file-system clock) is seen: a copy read less than the time granularity after the file's time is
// checked against the file's bytes before it is used.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "ini_fixture.h"

namespace {

using brsm::IniFile;
using brsm::IniReadPass;
using brsm_test::kSecond;
using brsm_test::ScratchDir;
using brsm_test::TimedFilePort;

const int64_t kFileTime = int64_t{1700000000} * kSecond;

class IniRacy : public ScratchDir {
 protected:
  // Another program rewrites the file in place: same size, and (through the port) same time.
  void RewriteInPlace(const std::string& path, long offset, char c) {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, offset, SEEK_SET);
    std::fputc(c, f);
    std::fclose(f);
  }
};

// How long after the file's time our copy was read decides whether the copy is checked again:
// up to the 2-second granularity it is (and the rewrite is seen), beyond it the copy is trusted
// (a later rewrite would give the file a new time).
TEST_F(IniRacy, CopyReadWithinTheGranularityIsChecked) {
  struct Case {
    const char* what;
    int64_t read_after;  // time of our read minus the file's time
    bool checked;
  };
  const Case cases[] = {
      {"read in the same instant", 0, true},
      {"read one second later", kSecond, true},
      {"read exactly two seconds later", 2 * kSecond, true},
      {"read two seconds and 1 ns later", 2 * kSecond + 1, false},
      {"read a minute later", 60 * kSecond, false},
      {"file time ahead of our clock", -5 * kSecond, true},
  };
  for (const Case& c : cases) {
    const std::string path = Path("mp3pl.qsl");
    Put(path, "[s]\r\nk=1\r\n");
    TimedFilePort port;
    port.file_time = kFileTime;
    port.now = kFileTime + c.read_after;
    IniFile ini(port, path);
    EXPECT_EQ(ini.ReadString("s", "k", ""), "1") << c.what;
    RewriteInPlace(path, 7, '2');
    port.now += 1000;  // a microsecond later
    const int opens = port.opens;
    EXPECT_EQ(ini.ReadString("s", "k", ""), c.checked ? "2" : "1") << c.what;
    EXPECT_EQ(port.opens - opens, c.checked ? 1 : 0) << c.what;
  }
}

// A check that finds the same bytes moves the copy's read time on: once the file's time is more
// than the granularity behind it, the copy is used without reading the file.
TEST_F(IniRacy, CopyBecomesCleanOnceTheFileIsOldEnough) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[s]\r\nk=1\r\n");
  TimedFilePort port;
  port.file_time = kFileTime;
  port.now = kFileTime + kSecond;
  IniFile ini(port, path);
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  EXPECT_EQ(port.opens, 2);  // the first read, then one check
  port.now = kFileTime + 3 * kSecond;
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  EXPECT_EQ(port.opens, 3);  // checked: read at +1 s, still within the granularity of the file
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  EXPECT_EQ(ini.ReadSections().size(), 1u);
  EXPECT_EQ(port.opens, 3);  // checked at +3 s: clean from then on
}

// A write built on a racily clean copy keeps the other program's change.
TEST_F(IniRacy, WriteKeepsAnotherProgramsSameSizeChange) {
  for (bool in_pass : {false, true}) {
    const std::string path = Path("mp3pl.qsl");
    Put(path, "[Main]\r\nk=1\r\n[a]\r\ntitle=x\r\n");
    TimedFilePort port;
    port.file_time = kFileTime;
    port.now = kFileTime;
    IniFile ini(port, path);
    IniReadPass pass(ini);
    EXPECT_EQ(ini.ReadString("Main", "k", ""), "1");
    RewriteInPlace(path, 10, '7');
    ini.WriteString("a", "file", "C:\\m\\a.mp3");
    EXPECT_EQ(Get(path), "[Main]\r\nk=7\r\n[a]\r\ntitle=x\r\nfile=C:\\m\\a.mp3\r\n")
        << (in_pass ? "inside a read pass" : "alone");
  }
}

// A pass of many reads looks at the file once, at its first read, and checks a racily clean copy
// then; the reads after it use that copy, so a replace by another program meanwhile is seen by
// the next pass (or a read after it), and after a write of the same object.
TEST_F(IniRacy, ReadPassChecksOnce) {
  std::string text = "[Main]\r\nTimeCreation=10:00:00\r\n";
  for (int i = 0; i < 1000; ++i) {
    text += "[10:00:00" + std::to_string(i) + "]\r\ntitle=Song\r\npln=" + std::to_string(i) +
            "\r\nfile=C:\\m\\" + std::to_string(i) + ".mp3\r\nsize=1\r\ntime=2\r\n";
  }
  const std::string path = Path("mp3pl.qsl");
  Put(path, text);
  TimedFilePort port;
  port.file_time = port.now = kFileTime;
  IniFile ini(port, path);
  EXPECT_TRUE(ini.SectionExists("Main"));  // the copy exists before the pass
  ASSERT_EQ(port.opens, 1);
  const int stats = port.stats;
  {
    IniReadPass pass(ini);
    size_t n = 0;
    for (const brsm::IniSectionRef& s : brsm::EntrySections(ini)) {
      n += brsm::ReadEntry(ini, s).pln == static_cast<int32_t>(n) ? 1 : 0;
    }
    EXPECT_EQ(n, 1000u);
    EXPECT_EQ(port.opens, 2);
    EXPECT_EQ(port.stats - stats, 1) << "one look at the file for the whole pass";
    {
      IniReadPass inner(ini);  // a pass inside a pass is the same pass
      EXPECT_EQ(ini.ReadString("10:00:005", "pln", ""), "5");
    }
    EXPECT_EQ(port.opens, 2);
    // Another program replaces the file: the pass keeps reading what it started with.
    const std::string other = Path("other.tmp");
    Put(other, "[Main]\r\n[b]\r\npln=9\r\n");
    ASSERT_TRUE(port.Replace(other, path));
    EXPECT_EQ(ini.ReadInteger("b", "pln", -1), -1);
    EXPECT_EQ(ini.ReadString("10:00:007", "pln", ""), "7");
    EXPECT_EQ(port.opens, 2);
  }
  EXPECT_EQ(ini.ReadInteger("b", "pln", -1), 9);  // out of the pass: seen at once
  EXPECT_EQ(port.opens, 3);
  {
    IniReadPass pass(ini);
    EXPECT_EQ(ini.ReadInteger("b", "pln", -1), 9);
    EXPECT_EQ(ini.ReadInteger("b", "pln", -1), 9);
  }
  EXPECT_EQ(port.opens, 4);
  {
    // A write inside a pass looks at the file, and the read after it sees what was written.
    IniReadPass pass(ini);
    EXPECT_EQ(ini.ReadInteger("b", "pln", -1), 9);
    ini.WriteString("b", "pln", "10");
    EXPECT_EQ(ini.ReadInteger("b", "pln", -1), 10);
  }
}

// Without a clock (a port that cannot tell the time) every copy is checked before it is used.
TEST_F(IniRacy, NoClockChecksEveryCopy) {
  const std::string path = Path("mp3pl.qsl");
  Put(path, "[s]\r\nk=1\r\n");
  TimedFilePort port;
  port.file_time = kFileTime;  // port.now stays 0: unknown
  IniFile ini(port, path);
  EXPECT_EQ(ini.ReadString("s", "k", ""), "1");
  RewriteInPlace(path, 7, '3');
  EXPECT_EQ(ini.ReadString("s", "k", ""), "3");
}

}  // namespace

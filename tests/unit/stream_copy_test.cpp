// StreamCopyFile: the outcomes of one copy, the stop flag at each point, faults and kills.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "copy_fixture.h"

namespace brsm_copy_test {
namespace {

using brsm::kCopied;
using brsm::kNotCopied;

class StreamCopy : public CopyScratch {
 protected:
  int Copy(FaultFilePort& files, const std::string& src, const std::string& dst,
           FakePump* pump = nullptr, brsm::ClockPort* clock = nullptr) {
    FakePump own;
    brsm::StreamCopyContext ctx(files, pump ? *pump : own);
    ctx.clock = clock;
    return brsm::StreamCopyFile(src, dst, ctx);
  }
};

// What is at the target afterwards.
enum class After { None, Copy, Untouched };

struct Case {
  const char* name;
  size_t size;  // of the source E:\m\song.mp3; SIZE_MAX: no source
  std::function<void(StreamCopy&, FaultFilePort&)> arrange;
  int result;
  After target;
};

TEST_F(StreamCopy, OutcomesTable) {
  const size_t kNone = SIZE_MAX;
  const Case cases[] = {
      {"empty source", 0, nullptr, kCopied, After::Copy},
      {"one block", 65536, nullptr, kCopied, After::Copy},
      {"one block and one byte", 65537, nullptr, kCopied, After::Copy},
      {"several blocks", 300000, nullptr, kCopied, After::Copy},
      {"source missing", kNone, nullptr, kNotCopied, After::None},
      {"source is a folder", kNone,
       [](StreamCopy& t, FaultFilePort&) { fs::create_directories(t.N("E:\\m\\song.mp3")); },
       kNotCopied, After::None},
      {"source cannot be opened", 1000, [](StreamCopy&, FaultFilePort& f) { f.fail_open = true; },
       kNotCopied, After::None},
      {"target folder missing", 1000,
       [](StreamCopy& t, FaultFilePort&) { fs::remove_all(t.N("D:\\comp")); }, kNotCopied,
       After::None},
      {"target cannot be created", 1000,
       [](StreamCopy&, FaultFilePort& f) { f.fail_create = true; }, kNotCopied, After::None},
      {"target name taken by a file", 1000,
       [](StreamCopy& t, FaultFilePort&) { t.Put("D:\\comp\\song.mp3", "mine"); }, kNotCopied,
       After::Untouched},
      {"target name taken by a folder", 1000,
       [](StreamCopy& t, FaultFilePort&) { fs::create_directories(t.N("D:\\comp\\song.mp3")); },
       kNotCopied, After::None},
      {"read error in the first block", 200000,
       [](StreamCopy&, FaultFilePort& f) { f.fail_read_at = 1; }, kNotCopied, After::None},
      {"read error in a later block", 200000,
       [](StreamCopy&, FaultFilePort& f) { f.fail_read_at = 3; }, kNotCopied, After::None},
      {"disk full in the first block", 200000,
       [](StreamCopy&, FaultFilePort& f) { f.fail_write_at = 1; }, kNotCopied, After::None},
      {"disk full in the last block", 200000,
       [](StreamCopy&, FaultFilePort& f) { f.fail_write_at = 4; }, kNotCopied, After::None},
      {"flush or close fails", 200000, [](StreamCopy&, FaultFilePort& f) { f.fail_commit = true; },
       kNotCopied, After::None},
      {"rename fails", 200000, [](StreamCopy&, FaultFilePort& f) { f.rename_fails = true; },
       kNotCopied, After::None},
      {"source shortened during the copy", 300000,
       [](StreamCopy& t, FaultFilePort& f) {
         std::string p = t.N("E:\\m\\song.mp3");
         f.on_read = [p](int read) {
           if (read == 2) fs::resize_file(p, 70000);
         };
       },
       kNotCopied, After::None},
      {"source grown during the copy", 300000,
       [](StreamCopy& t, FaultFilePort& f) {
         std::string p = t.N("E:\\m\\song.mp3");
         f.on_read = [p](int read) {
           if (read == 2) fs::resize_file(p, 400000);
         };
       },
       kNotCopied, After::None},
      {"source growing without end (a log, a device)", 300000,
       [](StreamCopy& t, FaultFilePort& f) {
         std::string p = t.N("E:\\m\\song.mp3");
         f.on_read = [p](int) { fs::resize_file(p, fs::file_size(p) + 65536); };
       },
       kNotCopied, After::None},
      {"source is a FIFO", kNone,
       [](StreamCopy& t, FaultFilePort&) { ASSERT_EQ(::mkfifo(t.N("E:\\m\\song.mp3").c_str(), 0600), 0); },
       kNotCopied, After::None},
      {"source is a device", kNone,
       [](StreamCopy& t, FaultFilePort&) { fs::create_symlink("/dev/zero", t.N("E:\\m\\song.mp3")); },
       kNotCopied, After::None},
      {"source removed during the copy", 300000,
       [](StreamCopy& t, FaultFilePort& f) {
         std::string p = t.N("E:\\m\\song.mp3");
         f.on_read = [p](int read) {
           if (read == 2) fs::remove(p);
         };
       },
       kNotCopied, After::None},
      {"source replaced by a file of its size during the copy", 300000,
       [](StreamCopy& t, FaultFilePort& f) {
         std::string p = t.N("E:\\m\\song.mp3");
         f.on_read = [p](int read) {
           if (read != 2) return;
           std::ofstream(p + ".new", std::ios::binary) << std::string(300000, 'x');
           fs::rename(p + ".new", p);
         };
       },
       kNotCopied, After::None},
  };
  ::alarm(60);  // a source without end must not hang the test: the alarm ends it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "D");
    fs::remove_all(root_ / "E");
    fs::create_directories(N("D:\\comp"));
    fs::create_directories(N("E:\\m"));
    const std::string data = Pattern(c.size == kNone ? 0 : c.size);
    if (c.size != kNone) Put("E:\\m\\song.mp3", data);
    FaultFilePort files(Drives());
    if (c.arrange) c.arrange(*this, files);
    const bool sourceFile = fs::is_regular_file(N("E:\\m\\song.mp3"));
    const std::string sourceBefore = sourceFile ? Get("E:\\m\\song.mp3") : "";
    const auto namesBefore = Names("D:\\comp");

    EXPECT_EQ(Copy(files, "E:\\m\\song.mp3", "D:\\comp\\song.mp3"), c.result);

    switch (c.target) {
      case After::None:
        EXPECT_FALSE(fs::is_regular_file(N("D:\\comp\\song.mp3")));
        break;
      case After::Copy:
        EXPECT_EQ(Get("D:\\comp\\song.mp3"), data);
        break;
      case After::Untouched:
        EXPECT_EQ(Get("D:\\comp\\song.mp3"), "mine");
        break;
    }
    // Nothing new but the copy itself; an old partial file stays as it was.
    auto names = Names("D:\\comp");
    if (c.result == kCopied) {
      names.erase(std::remove(names.begin(), names.end(), "song.mp3"), names.end());
      auto before = namesBefore;
      before.erase(std::remove(before.begin(), before.end(), "song.mp3"), before.end());
      EXPECT_EQ(names, before);
    } else if (fs::exists(N("D:\\comp"))) {
      EXPECT_EQ(names, namesBefore);
    }
    // The source is never changed by the copy.
    if (!c.arrange && sourceFile) EXPECT_EQ(Get("E:\\m\\song.mp3"), sourceBefore);
  }
  ::alarm(0);
}

TEST_F(StreamCopy, TakenNameDrawsTheNextOne) {
  Put("E:\\m\\song.mp3", "new");
  Put("D:\\comp\\song.mp3", "old");
  FaultFilePort files(Drives());
  FakePump pump;
  brsm::StreamCopyContext ctx(files, pump);
  ctx.nextTarget = [] { return std::string("D:\\comp\\b.mp3"); };
  EXPECT_EQ(brsm::StreamCopyFile("E:\\m\\song.mp3", "D:\\comp\\song.mp3", ctx), kCopied);
  EXPECT_EQ(ctx.published, "D:\\comp\\b.mp3");
  EXPECT_EQ(Get("D:\\comp\\song.mp3"), "old");
  EXPECT_EQ(Get("D:\\comp\\b.mp3"), "new");
}

// A source whose path is its own while it is open (Windows shares it for reading alone) stays
// open until the copy has its name, and its path is not looked at again; any other source is
// closed after its last read and its path looked at while the flush runs.
TEST_F(StreamCopy, SourceHeldOrLookedAtAgain) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "not held");
    Put("E:\\m\\song.mp3", Pattern(300000));
    fs::remove_all(N("D:\\comp"));
    fs::create_directories(N("D:\\comp"));
    FaultFilePort files(Drives());
    files.sources_hold_paths = held;
    size_t lookedBeforeLastRead = 0;
    files.on_read = [&](int) { lookedBeforeLastRead = files.looked_at.size(); };
    EXPECT_EQ(Copy(files, "E:\\m\\song.mp3", "D:\\comp\\song.mp3"), kCopied);
    EXPECT_EQ(Get("D:\\comp\\song.mp3"), Pattern(300000));
    EXPECT_EQ(files.open_reads_at_rename, held ? 1 : 0);
    EXPECT_EQ(files.open_reads, 0);
    const std::vector<std::string> after(files.looked_at.begin() + lookedBeforeLastRead,
                                         files.looked_at.end());
    EXPECT_EQ(std::count(after.begin(), after.end(), "E:\\m\\song.mp3"), held ? 0 : 1);
  }
}

// The stop flag: set before the call, after the first block, during the last block. The first
// block is always written; the flag is looked at after each later one; the copy is removed.
TEST_F(StreamCopy, StopFlagAtEachPoint) {
  struct StopCase {
    const char* name;
    size_t size;
    int setAtPump;  // 0: before the call
    int pumpsSeen;
  };
  const StopCase cases[] = {
      {"already set at the start, small file", 1000, 0, 1},
      {"already set at the start, large file", 300000, 0, 1},
      {"after the first look at messages", 300000, 1, 1},
      {"during the last block", 3 * 65536 + 5, 3, 3},
      {"with the empty read at the end", 2 * 65536, 2, 2},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    brsm::CopyAborted = c.setAtPump == 0;
    Put("E:\\m\\song.mp3", Pattern(c.size));
    fs::create_directories(N("D:\\comp"));
    FaultFilePort files(Drives());
    FakePump pump;
    pump.on_pump = [&](int call) {
      if (call == c.setAtPump) brsm::CopyAborted = true;
    };
    EXPECT_EQ(Copy(files, "E:\\m\\song.mp3", "D:\\comp\\song.mp3", &pump), kNotCopied);
    EXPECT_EQ(pump.calls, c.pumpsSeen);
    EXPECT_EQ(Names("D:\\comp"), std::vector<std::string>{});
    EXPECT_EQ(Get("E:\\m\\song.mp3"), Pattern(c.size));
    brsm::CopyAborted = false;
  }
}

// Messages are looked at after every block but the first, also after the empty read at the end.
TEST_F(StreamCopy, LooksAtMessagesAfterEveryLaterBlock) {
  const std::pair<size_t, int> cases[] = {{0, 0}, {1, 1}, {65536, 1}, {65537, 2}, {4 * 65536, 4}};
  for (auto [size, pumps] : cases) {
    SCOPED_TRACE(size);
    Put("E:\\m\\s.mp3", Pattern(size));
    fs::create_directories(N("D:\\comp"));
    fs::remove(N("D:\\comp\\s.mp3"));
    FaultFilePort files(Drives());
    FakePump pump;
    EXPECT_EQ(Copy(files, "E:\\m\\s.mp3", "D:\\comp\\s.mp3", &pump), kCopied);
    EXPECT_EQ(pump.calls, pumps);
  }
}

// A close request handled while the copy is flushed to the disk stops it as one between blocks
// does: not copied, and the temporary file is gone.
TEST_F(StreamCopy, StopDuringTheFinalFlush) {
  const std::string data = Pattern(3 * 65536 + 9);
  Put("E:\\m\\song.mp3", data);
  fs::create_directories(N("D:\\comp"));
  FaultFilePort files(Drives());
  FakePump pump;
  pump.during_job = [](int job) {
    if (job == 1) brsm::CopyAborted = true;
  };
  brsm::StreamCopyContext ctx(files, pump);
  EXPECT_EQ(brsm::StreamCopyFile("E:\\m\\song.mp3", "D:\\comp\\song.mp3", ctx), kNotCopied);
  EXPECT_EQ(pump.jobs, 2);  // the flush, then the removal
  EXPECT_EQ(ctx.published, "");
  EXPECT_FALSE(ctx.partial.empty());
  EXPECT_EQ(Names("D:\\comp"), std::vector<std::string>{});
  EXPECT_EQ(Get("E:\\m\\song.mp3"), data);
}

// The temporary file lies in the target's folder, is never longer than the target's name, and
// says it is ours when there is room for that.
TEST_F(StreamCopy, TemporaryNameFitsTheTargetName) {
  Put("E:\\m\\song.mp3", "data");
  for (size_t length : {1, 2, 5, 7, 8, 12, 13, 14, 40, 250}) {
    SCOPED_TRACE(length);
    fs::remove_all(N("D:\\comp"));
    fs::create_directories(N("D:\\comp"));
    const std::string name = std::string(length - 1, 'n') + "x";
    FaultFilePort files(Drives());
    FakePump pump;
    brsm::StreamCopyContext c(files, pump);
    EXPECT_EQ(brsm::StreamCopyFile("E:\\m\\song.mp3", "D:\\comp\\" + name, c), kCopied);
    EXPECT_EQ(Get("D:\\comp\\" + name), "data");
    ASSERT_EQ(files.created_new.size(), 1u);
    const std::string& partial = files.created_new[0];
    EXPECT_EQ(partial, c.partial);
    ASSERT_EQ(partial.rfind("D:\\comp\\", 0), 0u);
    const std::string temp = partial.substr(8);
    EXPECT_LE(temp.size(), length);
    EXPECT_EQ(temp.size(), std::min<size_t>(length, 13));
    EXPECT_TRUE(IsTemporaryCopy(temp)) << temp;
    EXPECT_EQ(brsm::IsPartialCopyName(temp), length >= 8) << temp;
  }
  // Drawn afresh: a run of names without a repeat.
  std::vector<std::string> names;
  for (int k = 0; k < 200; ++k) names.push_back(brsm::PartialCopyName(8));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

// A temporary name that is taken (a user's file, another run's copy) is drawn again; what stood
// there stays as it was. Where no other name can be drawn, the file is not copied.
TEST_F(StreamCopy, TemporaryNameThatIsTakenDrawsAgain) {
  Put("E:\\m\\song.mp3", "data");
  fs::create_directories(N("D:\\comp"));
  FaultFilePort files(Drives());
  std::vector<std::string> taken;
  files.before_create_new = [&](const std::string& path) {
    if (taken.size() < 3) {
      Put(path, "someone's");
      taken.push_back(path);
    }
  };
  EXPECT_EQ(Copy(files, "E:\\m\\song.mp3", "D:\\comp\\song.mp3"), kCopied);
  EXPECT_EQ(Get("D:\\comp\\song.mp3"), "data");
  EXPECT_EQ(files.created_new.size(), 4u);
  ASSERT_EQ(taken.size(), 3u);
  for (const auto& path : taken) EXPECT_EQ(Get(path), "someone's") << path;
  EXPECT_EQ(Names("D:\\comp").size(), 4u);  // the three and the copy

  // A name of one character leaves one temporary name: "~".
  Put("D:\\comp\\~", "mine");
  FaultFilePort more(Drives());
  EXPECT_EQ(Copy(more, "E:\\m\\song.mp3", "D:\\comp\\a"), kNotCopied);
  EXPECT_EQ(more.created_new, std::vector<std::string>{"D:\\comp\\~"});
  EXPECT_EQ(Get("D:\\comp\\~"), "mine");
  EXPECT_FALSE(Exists("D:\\comp\\a"));
}

// With a clock, the messages are looked at after a block only when 5 ms have passed since the
// last look (and always after the last, empty read); the stop flag is tested after every block.
TEST_F(StreamCopy, LookThrottle) {
  const size_t blocks = 20;
  Put("E:\\m\\s.mp3", Pattern(blocks * 65536));
  const struct {
    uint64_t msPerReading;
    int looks;
  } cases[] = {
      // The clock is read once before the copy (1) and once after each later block (2 to 21):
      // looks at 6, 11 and 16 ms, then after the empty read.
      {1, 4},
      // 10 ms between readings: a look after every block but the first, the empty read's too.
      {10, static_cast<int>(blocks)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msPerReading);
    fs::remove_all(N("D:\\comp"));
    fs::create_directories(N("D:\\comp"));
    FaultFilePort files(Drives());
    FakePump pump;
    FakeClock clock;
    clock.step = c.msPerReading;
    EXPECT_EQ(Copy(files, "E:\\m\\s.mp3", "D:\\comp\\s.mp3", &pump, &clock), kCopied);
    EXPECT_EQ(pump.calls, c.looks);
  }

  // A stop between two looks is still seen after the block that follows it.
  fs::remove_all(N("D:\\comp"));
  fs::create_directories(N("D:\\comp"));
  FaultFilePort files(Drives());
  FakePump pump;
  FakeClock clock;
  clock.step = 1;
  int reads = 0;
  files.on_read = [&](int read) {
    reads = read;
    if (read == 3) brsm::CopyAborted = true;  // set while the third block is read
  };
  EXPECT_EQ(Copy(files, "E:\\m\\s.mp3", "D:\\comp\\s.mp3", &pump, &clock), kNotCopied);
  EXPECT_EQ(pump.calls, 0);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(Names("D:\\comp"), std::vector<std::string>{});
  brsm::CopyAborted = false;
}

// The process dies at fixed points of a copy (in a child): what stood there before is unchanged,
// and there is never a short file under the song's name.
TEST_F(StreamCopy, KilledDuringCopyLeavesNoShortSong) {
  using Kill = FaultFilePort::Kill;
  struct KillCase {
    const char* name;
    Kill kill;
    int write;
    bool songThere;  // a complete copy under the song's name afterwards
  };
  const KillCase cases[] = {
      {"first write", Kill::AtWrite, 1, false},
      {"middle write", Kill::AtWrite, 3, false},
      {"before the flush", Kill::BeforeCommit, 0, false},
      {"after the flush", Kill::AfterCommit, 0, false},
      {"after the rename", Kill::AfterRename, 0, true},
  };
  const std::string data = Pattern(5 * 65536 + 17);
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "D");
    Put("E:\\m\\song.mp3", data);
    Put("D:\\comp\\other.mp3", "keep me");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FaultFilePort files(Drives());
      files.kill = c.kill;
      files.kill_write = c.write;
      FakePump pump;
      brsm::StreamCopyContext ctx(files, pump);
      brsm::StreamCopyFile("E:\\m\\song.mp3", "D:\\comp\\song.mp3", ctx);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Get("D:\\comp\\other.mp3"), "keep me");
    EXPECT_EQ(Get("E:\\m\\song.mp3"), data);
    if (c.songThere) {
      EXPECT_EQ(Get("D:\\comp\\song.mp3"), data);
    } else {
      EXPECT_FALSE(Exists("D:\\comp\\song.mp3"));
    }
    // At most a file whose name says what it is.
    for (const auto& name : Names("D:\\comp")) {
      if (name == "other.mp3" || (c.songThere && name == "song.mp3")) continue;
      EXPECT_TRUE(brsm::IsPartialCopyName(name)) << name;
    }
  }
}

// A real file system that fills up (as root: a small tmpfs mounted for the test).
TEST_F(StreamCopy, FullFileSystem) {
  const std::string mnt = (root_ / "D").string();
  if (::geteuid() != 0 ||
      std::system(("mount -t tmpfs -o size=256k tmpfs '" + mnt + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  struct Unmount {
    std::string m;
    ~Unmount() { std::system(("umount -l '" + m + "'").c_str()); }
  } unmount{mnt};
  fs::create_directories(N("D:\\comp"));
  Put("D:\\comp\\small.mp3", "there before");
  Put("E:\\m\\big.mp3", Pattern(400 * 1024));
  Put("E:\\m\\fits.mp3", Pattern(100 * 1024, 2));
  FaultFilePort files(Drives());
  EXPECT_EQ(Copy(files, "E:\\m\\big.mp3", "D:\\comp\\big.mp3"), kNotCopied);
  EXPECT_EQ(Names("D:\\comp"), std::vector<std::string>{"small.mp3"});
  EXPECT_EQ(Copy(files, "E:\\m\\fits.mp3", "D:\\comp\\fits.mp3"), kCopied);
  EXPECT_EQ(Get("D:\\comp\\fits.mp3"), Pattern(100 * 1024, 2));
  EXPECT_EQ(Get("D:\\comp\\small.mp3"), "there before");
}

}  // namespace
}  // namespace brsm_copy_test

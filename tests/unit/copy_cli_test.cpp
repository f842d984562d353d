// `brasmolt copy`: the copy run in a terminal, driven as a user would (the real binary).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "copy_fixture.h"

namespace brsm_copy_test {
namespace {

struct CliResult {
  int code = -1;
  std::string out;
};

class CopyCli : public CopyScratch {
 protected:
  // Runs the tool with its output in a file and its input from `input`.
  CliResult Cli(const std::string& args, const std::string& input = "") {
    const std::string outPath = (root_ / "out.txt").string(), inPath = (root_ / "in.txt").string();
    std::ofstream(inPath) << input;
    std::string cmd = "cd '" + Comp() + "' && " + std::string(BRSM_CLI) + " copy " + args + " <'" + inPath + "' >'" + outPath +
                      "' 2>&1";
    int status = std::system(cmd.c_str());
    CliResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outPath);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
  }
  std::string Comp() const { return (root_ / "D" / "My Comp").string(); }
  std::string List() const { return Comp() + "/mp3pl.qsl"; }
  // A play list in "D/My Comp" over files in "E/Music Dir".
  void Make(const std::vector<std::pair<std::string, size_t>>& songs) {
    fs::create_directories(Comp());
    std::string text = "[Main]\r\nTimeCreation=1:00:00\r\n";
    int n = 0;
    for (auto& [name, size] : songs) {
      std::string path = (root_ / "E" / "Music Dir" / name).string();
      if (size != SIZE_MAX) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << Pattern(size, n + 1);
      }
      text += "[e" + std::to_string(n++) + "]\r\ntitle=" + name + "\r\nfile=" + path + "\r\n";
    }
    std::ofstream(List(), std::ios::binary) << text;
  }
  std::string Source(const std::string& name) const {
    return Slurp((root_ / "E" / "Music Dir" / name).string());
  }
  static std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> CompNames() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(Comp())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(CopyCli, CopiesByteForByteAndKeepsWhatIsThere) {
  Make({{"a.mp3", 100000}, {"b.mp3", 0}, {"c.mp3", 65536}});
  std::ofstream(Comp() + "/c.mp3") << "mine";
  CliResult r = Cli("'" + List() + "'");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(Slurp(Comp() + "/a.mp3"), Source("a.mp3"));
  EXPECT_EQ(Slurp(Comp() + "/b.mp3"), "");
  EXPECT_EQ(Slurp(Comp() + "/c.mp3"), "mine");
  auto names = CompNames();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[2].substr(0, 2), "c(");
  EXPECT_EQ(Slurp(Comp() + "/" + names[2]), Source("c.mp3"));
  EXPECT_NE(r.out.find("Dublicated file names!\nAdded extra symbols!"), std::string::npos);
  EXPECT_NE(r.out.find("copied 1/3 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 of 3 copied (165.5 kB), 0 not copied, 0 already there, 0 not tried, "
                       "1 name(s) changed"),
            std::string::npos)
      << r.out;
}

// The play list is named as the other commands name a compilation: its folder or its path,
// relative to the working folder (the tests run in the compilation folder).
TEST_F(CopyCli, FolderOrPlaylistRelativeToTheWorkingFolder) {
  for (const char* arg : {"mp3pl.qsl", ".", "'../My Comp/'", "\"$PWD\""}) {
    SCOPED_TRACE(arg);
    fs::remove_all(root_ / "D");
    Make({{"a.mp3", 10}});
    CliResult r = Cli(arg);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Slurp(Comp() + "/a.mp3"), Source("a.mp3"));
    EXPECT_EQ(r.out.find("NetWork Protection!"), std::string::npos) << r.out;
  }
}

// Every entry that is not copied is named on stderr with its reason, and the summary accounts
// for every entry.
TEST_F(CopyCli, EachEntryNotCopiedIsNamedWithItsReason) {
  Make({{"a.mp3", 10}, {"gone.mp3", SIZE_MAX}, {"taken.mp3", 10}, {"b.mp3", 10}});
  fs::create_directories(Comp() + "/taken.mp3");
  CliResult r = Cli("'" + List() + "'");
  EXPECT_EQ(r.code, 1) << r.out;
  const std::string music = (root_ / "E" / "Music Dir").string();
  EXPECT_NE(r.out.find("brasmolt copy: " + music + "/gone.mp3: source missing; not copied\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("brasmolt copy: " + music +
                       "/taken.mp3: target name taken by a folder; not copied\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 of 4 copied (20 B), 2 not copied, 0 already there, 0 not tried"),
            std::string::npos)
      << r.out;
}

// --skip-identical: a second run copies only what is new or changed; with --number the
// numbered names are the ones compared.
TEST_F(CopyCli, SkipIdentical) {
  for (const std::string number : {"", " --number"}) {
    SCOPED_TRACE(number);
    fs::remove_all(root_ / "D");
    fs::remove_all(root_ / "E");
    Make({{"a.mp3", 70000}, {"b.mp3", 10}});
    const std::string args = "'" + List() + "' --skip-identical" + number;
    CliResult r = Cli(args);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<std::string> first = CompNames();
    r = Cli(args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(CompNames(), first);
    EXPECT_NE(r.out.find("0 of 2 copied (0 B), 0 not copied, 2 already there, 0 not tried, 0 "
                         "name(s) changed"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("skipped 1/2 "), std::string::npos) << r.out;
    // One song more, and one whose source changed (same size, other bytes): two copies.
    Make({{"a.mp3", 70000}, {"b.mp3", 10}, {"c.mp3", 5}});
    std::ofstream((root_ / "E" / "Music Dir" / "b.mp3").string(), std::ios::binary) << "0123456789";
    r = Cli(args);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("2 of 3 copied (15 B), 0 not copied, 1 already there, 0 not tried, 1 "
                         "name(s) changed"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(CompNames().size(), first.size() + 2);
  }
}

// --dry-run says what a run would do, and the bytes, and writes nothing.
TEST_F(CopyCli, DryRunWritesNothing) {
  Make({{"a.mp3", 10}, {"b.mp3", 20}, {"c.mp3", 30}, {"gone.mp3", SIZE_MAX}, {"d.mp3", 40}});
  ASSERT_EQ(Cli("'" + List() + "' --skip-identical").code, 1);  // copies all but gone.mp3
  fs::remove(Comp() + "/a.mp3");
  std::ofstream(Comp() + "/b.mp3") << "changed";
  fs::remove(Comp() + "/d.mp3");
  fs::create_directories(Comp() + "/d.mp3");
  const std::vector<std::string> before = CompNames();
  CliResult r = Cli("'" + List() + "' --dry-run --skip-identical");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_EQ(CompNames(), before);
  const std::string music = (root_ / "E" / "Music Dir").string() + "/";
  for (const std::string& line : std::vector<std::string>{
           "dry run: into " + Comp() + "/\n",
           "would copy 1/5 " + music + "a.mp3 -> " + Comp() + "/a.mp3 (10 B)\n",
           "would copy 2/5 " + music + "b.mp3 -> " + Comp() + "/b.mp3 (20 B) (name taken: "
           "renamed b(R).mp3)\n",
           "would skip 3/5 " + music + "c.mp3 -> " + Comp() + "/c.mp3 (already there)\n",
           "brasmolt copy: " + music + "gone.mp3: source missing; would not be copied\n",
           "brasmolt copy: " + music + "d.mp3: target name taken by a folder; would not be copied\n",
           "dry run: 2 of 5 would be copied (30 bytes, 30 B), 1 renamed, 1 already there, 2 not "
           "copied; nothing written\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

// A copy keeps its source's modification time, unless --no-times.
TEST_F(CopyCli, ModificationTimes) {
  for (const char* how : {"", " --no-times"}) {
    SCOPED_TRACE(how);
    fs::remove_all(root_ / "D");
    Make({{"a.mp3", 10}});
    const fs::path source = root_ / "E" / "Music Dir" / "a.mp3";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(source, old);
    ASSERT_EQ(Cli("'" + List() + "'" + how).code, 0);
    const bool kept = fs::last_write_time(Comp() + "/a.mp3") == old;
    EXPECT_EQ(kept, *how == 0);
  }
}

TEST_F(CopyCli, ExitCodes) {
  Make({{"a.mp3", 10}, {"gone.mp3", SIZE_MAX}});
  const struct {
    std::string args, input;
    int code;
    const char* says;
  } cases[] = {
      {"'" + List() + "'", "", 1, "1 file(s) are not copied!\nCause's of the problem:"},
      {"'" + Comp() + "/none.qsl'", "", 1, "/none.qsl: File not found!"},
      {"", "", 2, "usage: brasmolt copy"},
      {"a b", "", 2, "usage: brasmolt copy"},
      {"--bogus x", "", 2, "brasmolt copy: unknown option '--bogus'; see 'brasmolt copy --help'\n"},
      {"x --codepage", "", 2, "brasmolt copy: option '--codepage' needs a value"},
      // A path that is not on a local drive asks for the fallback folder; no answer is No.
      {"'/" + List() + "'", "", 1, "NetWork Protection!\nNew Location:"},
      {"'/" + List() + "'", "n\n", 1, "Do you want to continue?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CliResult r = Cli(c.args, c.input);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

// A play list that is not on a local drive ("//..."): the fallback folder under ~/brasmolt/,
// created with its parent.
TEST_F(CopyCli, FallbackFolderWithYes) {
  Make({{"a.mp3", 10}});
  const std::string home = (root_ / "home").string();
  fs::create_directories(home);
  for (const char* how : {"--yes", ""}) {
    SCOPED_TRACE(how);
    fs::remove_all(home + "/brasmolt");
    std::string cmd = "cd '" + Comp() + "' && HOME='" + home + "' " + BRSM_CLI +
                      " copy '/" + List() + "' " + how + " >/dev/null 2>&1 <<<'" +
                      (*how ? "" : "y") + "'";
    int status = std::system(("bash -c \"" + cmd + "\"").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(fs::exists(home + "/brasmolt"));
    auto dated = fs::directory_iterator(home + "/brasmolt")->path();
    EXPECT_EQ(Slurp((dated / "a.mp3").string()), Source("a.mp3"));
  }
}

// Ctrl+C during a large copy stops it after the current block: the partial copy is removed, the
// report counts it and names what was not copied, exit 130. A kill leaves at most the partial
// file, never a short song.
TEST_F(CopyCli, InterruptAndKillDuringALargeCopy) {
  for (int sig : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig == SIGINT ? "Ctrl+C" : "kill");
    fs::remove_all(root_ / "D");
    fs::remove_all(root_ / "E");
    Make({{"small.mp3", 1000}, {"big.mp3", 0}, {"after.mp3", 1000}});
    fs::resize_file((root_ / "E" / "Music Dir" / "big.mp3"), 3ull << 30);  // sparse
    std::ofstream(Comp() + "/before.mp3") << "before";
    const std::string outPath = (root_ / "out.txt").string();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execl(BRSM_CLI, BRSM_CLI, "copy", List().c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The temporary file of the large copy, once it has grown.
    auto partial = [&]() -> std::string {
      std::error_code ec;
      for (auto& e : fs::directory_iterator(Comp(), ec)) {
        if (IsTemporaryCopy(e.path().filename().string()) &&
            e.file_size(ec) > (8u << 20))
          return e.path().filename().string();
      }
      return "";
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string temp;
    while ((temp = partial()).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(temp.empty()) << "the large copy never started";
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto names = CompNames();
    EXPECT_EQ(Slurp(Comp() + "/before.mp3"), "before");
    EXPECT_EQ(Slurp(Comp() + "/small.mp3"), Source("small.mp3"));
    EXPECT_FALSE(fs::exists(Comp() + "/big.mp3"));
    EXPECT_FALSE(fs::exists(Comp() + "/after.mp3"));
    if (sig == SIGINT) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 130);
      EXPECT_EQ(names, (std::vector<std::string>{"before.mp3", "mp3pl.qsl", "small.mp3"}));
      std::string out = Slurp(outPath);
      const std::string music = (root_ / "E" / "Music Dir").string();
      EXPECT_NE(out.find("1 file(s) are not copied!"), std::string::npos) << out;
      EXPECT_NE(out.find(music + "/big.mp3: stopped; not copied\n"), std::string::npos) << out;
      EXPECT_NE(out.find(music + "/after.mp3: stopped before its turn; not copied\n"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find("1 of 3 copied (1.0 kB), 1 not copied, 0 already there, 1 not tried"),
                std::string::npos)
          << out;
    } else {
      // The partial copy stays, with the record of the run that no longer holds it.
      EXPECT_TRUE(WIFSIGNALED(status));
      ASSERT_EQ(names.size(), 5u);
      const std::string record = *std::find_if(names.begin(), names.end(), brsm::IsTemporaryRecordName);
      EXPECT_TRUE(brsm::IsTemporaryRecordName(record)) << record;
      std::vector<std::string> want = {"before.mp3", temp, "mp3pl.qsl", "small.mp3", record};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(names, want);
      // The next run in the folder removes both, and nothing else.
      fs::resize_file((root_ / "E" / "Music Dir" / "big.mp3"), 1000);
      EXPECT_EQ(Cli("'" + List() + "' --skip-identical").code, 0);
      EXPECT_EQ(CompNames(), (std::vector<std::string>{"after.mp3", "before.mp3", "big.mp3",
                                                       "mp3pl.qsl", "small.mp3"}));
    }
  }
}

// Ctrl+C at the fallback folder's question: exit 130, the line ended, nothing made.
TEST_F(CopyCli, InterruptAtTheQuestion) {
  Make({{"a.mp3", 10}});
  const std::string home = (root_ / "home").string(), outPath = (root_ / "out.txt").string();
  fs::create_directories(home);
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(input[0], 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(input[1]);
    ::setenv("HOME", home.c_str(), 1);
    const std::string remote = "/" + List();
    ::execl(BRSM_CLI, BRSM_CLI, "copy", remote.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Slurp(outPath).find("[y/N] ") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(pid, SIGINT);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(input[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  const std::string out = Slurp(outPath);
  EXPECT_EQ(out.substr(out.size() - 7), "[y/N] \n") << out;
  EXPECT_FALSE(fs::exists(home + "/brasmolt"));
}

}  // namespace
}  // namespace brsm_copy_test

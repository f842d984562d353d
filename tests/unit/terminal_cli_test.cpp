// The whole job from a terminal: `brasmolt new`, `add`, `import`, `ls`, `rm`, `copy` with its
// options and `info`, driven as a user would (the real binary) on temporary folders.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

struct Result {
  int code = -1;
  std::string out, err;
};

// Songs made of real MPEG frames: an ID3v2 title, n frames of MPEG-1 Layer III at 128 kbit/s
// (417 bytes each), an ID3v1 title.
Bytes Be32(uint32_t v) {
  return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
}
Bytes Song(const Bytes& v2title, const Bytes& v1title, int frames) {
  Bytes out;
  if (!v2title.empty()) {
    Bytes data = Bytes(1, '\0') + v2title;
    Bytes body = "TIT2" + Be32(static_cast<uint32_t>(data.size())) + Bytes(2, '\0') + data;
    const uint32_t n = static_cast<uint32_t>(body.size());
    out += Bytes("ID3\x03\x00\x00", 6) + static_cast<char>((n >> 21) & 127) +
           static_cast<char>((n >> 14) & 127) + static_cast<char>((n >> 7) & 127) +
           static_cast<char>(n & 127) + body;
  }
  for (int i = 0; i < frames; ++i) out += Bytes("\xFF\xFB\x90\x44", 4) + Bytes(413, '\x55');
  if (!v1title.empty()) {
    Bytes t = v1title;
    t.resize(30, '\0');
    out += "TAG" + t + Bytes(30 + 30 + 4 + 30, '\0') + '\xFF';
  }
  return out;
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("brsm_term_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "music");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs `brasmolt ARGS` in the scratch folder (a point locale unless `env` says otherwise).
  Result Run(const std::string& args, const std::string& env = "LC_ALL=C") {
    const std::string out = (root_ / "stdout").string(), err = (root_ / "stderr").string();
    std::string cmd = "cd '" + root_.string() + "' && " + env + " " + BRSM_CLI + " " + args +
                      " </dev/null >'" + out + "' 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Put(const fs::path& p, const Bytes& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  // A song's path in the play list (windows-1252 bytes).
  std::string M(const std::string& name) const { return (root_ / "music").string() + "/" + name; }
  std::string Q(const fs::path& p) const { return "'" + p.string() + "'"; }
  // A play list in comp/ listing the given (title, file in the play list's code page, time)
  // entries, with the size that the file has on disk (its name there in UTF-8).
  void Listing(const std::vector<std::tuple<std::string, std::string, int>>& entries) {
    Bytes text = "[Main]\r\nTimeCreation=1:00:00\r\nDateCreation=16.12.2026\r\n";
    int n = 0;
    for (auto& [title, file, time] : entries) {
      std::string utf8;
      for (unsigned char c : file) {
        if (c < 0x80) {
          utf8 += static_cast<char>(c);
        } else {
          utf8 += static_cast<char>(0xC0 | (c >> 6));
          utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
      }
      text += "[s" + std::to_string(n) + "]\r\ntitle=" + title + "\r\npln=" + std::to_string(n) +
              "\r\nfile=" + file + "\r\nsize=" +
              std::to_string(fs::exists(utf8) ? fs::file_size(utf8) : 0) +
              "\r\ntime=" + std::to_string(time) + "\r\n";
      ++n;
    }
    Put(root_ / "comp" / "mp3pl.qsl", text);
  }

  fs::path root_;
};

TEST_F(Terminal, HelpAndWrongUsage) {
  const char* commands[] = {"new", "copy", "info"};
  for (const char* c : commands) {
    SCOPED_TRACE(c);
    Result help = Run(std::string(c) + " --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find(std::string("usage: brasmolt ") + c), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("exit"), std::string::npos) << help.out;
    Result bad = Run(std::string(c) + " --no-such-option x");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("usage: brasmolt"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());
  }
  Result top = Run("--help");
  EXPECT_EQ(top.code, 0);
  EXPECT_NE(top.out.find("exit codes: 0"), std::string::npos);
  EXPECT_EQ(Run("").code, 2);
  EXPECT_EQ(Run("frobnicate").code, 2);
  Result page = Run("new comp --codepage 437");
  EXPECT_EQ(page.code, 2);
  EXPECT_NE(page.err.find("unknown code page '437'"), std::string::npos) << page.err;
}

TEST_F(Terminal, NewMakesThePlaylistWithItsHeader) {
  fs::create_directories(root_ / "there");
  Put(root_ / "file", "x");
  Put(root_ / "taken" / "mp3pl.qsl", "mine");
  const struct {
    const char* dir;
    int code;
    const char* says;
  } cases[] = {
      {"there", 0, ""},
      {"missing", 0, ""},  // made, its parent exists
      {"no/such/parent", 1, "cannot create the directory"},
      {"file", 1, "not a directory"},
      {"taken", 1, "a play list is there already"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    Result r = Run(std::string("new ") + c.dir);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.code != 0) continue;
    const fs::path list = root_ / c.dir / "mp3pl.qsl";
    EXPECT_EQ(r.out, list.string() + "\n");
    Bytes text = Slurp(list);
    EXPECT_EQ(text.compare(0, 21, "[Main]\r\nTimeCreation="), 0) << text;
    EXPECT_NE(text.find("\r\nDateCreation="), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 1);
  }
  EXPECT_EQ(Slurp(root_ / "taken" / "mp3pl.qsl"), "mine");
}

TEST_F(Terminal, InfoNamesAFileItCannotOpen) {
  Put(root_ / "music" / "a.mp3", Song("A", "", 10));
  Put(root_ / "locked.mp3", "x");
  fs::permissions(root_ / "locked.mp3", fs::perms::none);
  const bool root = ::geteuid() == 0;  // root opens it anyway
  Result r = Run("info music/a.mp3 gone.mp3 music locked.mp3");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
  EXPECT_NE(r.err.find("brasmolt info: gone.mp3: No such file or directory"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("brasmolt info: music: Is a directory"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("locked.mp3: Permission denied") != std::string::npos, !root) << r.err;
  EXPECT_EQ(r.err.find("a.mp3"), std::string::npos);
  EXPECT_EQ(Run("info music/a.mp3").code, 0);
}

// Every option together, and each one's own effect.
TEST_F(Terminal, CopyOptions) {
  const Bytes a = Song("A", "", 20), b = Song("B", "", 30);
  Put(root_ / "music" / "a.mp3", a);
  Put(root_ / "music" / "Beyonc\xC3\xA9.mp3", b);
  Listing({{"Song A", M("a.mp3"), 100}, {"Beyonc\xE9 - B", M("Beyonc\xE9.mp3"), 95}});
  Put(root_ / "comp" / "mp3pl.m3u8", "mine");
  Result r = Run("copy " + Q(root_ / "comp" / "mp3pl.qsl") +
                 " --m3u --number --check-space --verify");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Names(root_ / "comp"),
            (std::vector<std::string>{"01 - a.mp3", "02 - Beyonc\xC3\xA9.mp3", "mp3pl(1).m3u8",
                                      "mp3pl.m3u8", "mp3pl.qsl"}));
  EXPECT_TRUE(Slurp(root_ / "comp" / "01 - a.mp3") == a);
  EXPECT_TRUE(Slurp(root_ / "comp" / "02 - Beyonc\xC3\xA9.mp3") == b);
  EXPECT_EQ(Slurp(root_ / "comp" / "mp3pl.m3u8"), "mine");
  EXPECT_EQ(Slurp(root_ / "comp" / "mp3pl(1).m3u8"),
            "#EXTM3U\r\n#EXTINF:100,Song A\r\n01 - a.mp3\r\n"
            "#EXTINF:95,Beyonc\xC3\xA9 - B\r\n02 - Beyonc\xC3\xA9.mp3\r\n");

  // A second run: the numbered names are taken, so they get numbers too; the list names them.
  r = Run("copy " + Q(root_ / "comp" / "mp3pl.qsl") + " --m3u --number");
  EXPECT_EQ(r.code, 0) << r.err;
  Bytes list = Slurp(root_ / "comp" / "mp3pl(2).m3u8");
  EXPECT_NE(list.find("\r\n01 - a("), std::string::npos) << list;
  EXPECT_NE(r.out.find("play list of the copies: " + (root_ / "comp" / "mp3pl(2).m3u8").string()),
            std::string::npos);
}

TEST_F(Terminal, CopyChecksTheSpaceFirst) {
  Put(root_ / "music" / "a.mp3", "small");
  Put(root_ / "music" / "huge.mp3", "");
  fs::resize_file(root_ / "music" / "huge.mp3", 1ull << 43);  // 8 TiB, sparse
  Listing({{"a", M("a.mp3"), 1}, {"huge", M("huge.mp3"), 1}});
  Result r = Run("copy " + Q(root_ / "comp" / "mp3pl.qsl") + " --check-space");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(": not enough free space: the songs need 8388608.00 MB"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("MB short; nothing copied"), std::string::npos) << r.err;
  EXPECT_EQ(Names(root_ / "comp"), std::vector<std::string>{"mp3pl.qsl"});
}

}  // namespace

// The whole job from a terminal: `brasmolt new`, `add`, `import`, `ls`, `rm`, `copy` with its
// options and `info`, driven as a user would (the real binary) on temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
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

  // Runs `brasmolt ARGS` in the scratch folder (a point locale unless `env` says otherwise),
  // `input` on its standard input.
  Result Run(const std::string& args, const std::string& env = "LC_ALL=C",
             const std::string& input = std::string()) {
    const std::string out = (root_ / "stdout").string(), err = (root_ / "stderr").string();
    const std::string in = (root_ / "stdin").string();
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
    std::string cmd = "cd '" + root_.string() + "' && " + env + " " + BRSM_CLI + " " + args +
                      " <'" + in + "' >'" + out + "' 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    fs::remove(out);
    fs::remove(err);
    fs::remove(in);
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
  const char* commands[] = {"new", "add", "import", "ls", "rm", "prune", "copy", "info"};
  for (const char* c : commands) {
    SCOPED_TRACE(c);
    Result help = Run(std::string(c) + " --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find(std::string("usage: brasmolt ") + c), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("exit"), std::string::npos) << help.out;
    // A wrong option is one line that names it and points to the help.
    Result bad = Run(std::string(c) + " --no-such-option x");
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, std::string("brasmolt ") + c + ": unknown option '--no-such-option'; see '" +
                           "brasmolt " + c + " --help'\n");
    EXPECT_TRUE(bad.out.empty());
  }
  Result top = Run("--help");
  EXPECT_EQ(top.code, 0);
  EXPECT_NE(top.out.find("exit codes: 0"), std::string::npos);
  EXPECT_EQ(Run("").code, 2);
  EXPECT_EQ(Run("frobnicate").code, 2);
  // The tests' own commands are not the product's.
  for (const char* c : {"ini", "playlist"}) {
    EXPECT_EQ(top.out.find(std::string("  ") + c + " "), std::string::npos) << top.out;
    EXPECT_EQ(Run(std::string(c) + " --help").code, 2) << c;
  }
  // A value in the same word or the next; a missing one is named.
  for (const char* args : {"new comp --codepage 437", "new comp --codepage=437"}) {
    Result page = Run(args);
    EXPECT_EQ(page.code, 2) << args;
    EXPECT_NE(page.err.find("unknown code page '437'"), std::string::npos) << page.err;
  }
  Result missing = Run("ls comp --codepage");
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err,
            "brasmolt ls: option '--codepage' needs a value; see 'brasmolt ls --help'\n");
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
      {"taken --exist-ok", 0, "a play list is there already"},
      {"file --exist-ok", 1, "not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    Result r = Run(std::string("new ") + c.dir);
    if (std::string(c.dir) == "taken --exist-ok") {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      continue;
    }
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

// The play list as an independent reader sees it: (section, key=value lines) in file order.
std::vector<std::pair<std::string, std::vector<std::string>>> ReadList(const Bytes& text) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (!line.empty() && line[0] == '[')
      out.push_back({line.substr(1, line.size() - 2), {}});
    else if (!out.empty() && !line.empty())
      out.back().second.push_back(line);
  }
  return out;
}

TEST_F(Terminal, AddAsAddSongDoes) {
  Put(root_ / "music" / "v2.mp3", Song("Tag Two", "Tag One", 200));  // 200 frames: 5 s
  Put(root_ / "music" / "v1.mp3", Song("", "Tag One", 40));
  Put(root_ / "music" / "plain name.mp3", Song("", "", 40));
  Put(root_ / "music" / "notes.txt", "not a song");
  fs::create_directories(root_ / "comp");
  const struct {
    std::string args;
    int code;
    const char* out;
    const char* err;
  } cases[] = {
      // The play list is made when it is missing; titles from ID3v2, ID3v1, the file name.
      {"comp music/v2.mp3 music/../music/v1.mp3 './music/plain name.mp3'", 0,
       "added 1\tTag Two\nadded 2\tTag One\nadded 3\tplain name\n", ""},
      {"comp music/notes.txt", 0, "added 4\tnotes\n",
       "music/notes.txt: This file is not an mp3 format! The size is calculated but the Length "
       "of The Song is set to 0"},
      {"comp music/v1.mp3 music/gone.mp3 music", 1, "",
       "music/v1.mp3: File Allready added to the compilation!"},
      {"comp music/gone.mp3", 1, "", "music/gone.mp3: no such file"},
      {"comp music", 1, "", "music: is a directory"},
      {"no/such/parent music/v1.mp3", 1, "", "no/such/parent: no such directory, nor its parent"},
      {"music/v1.mp3/x music/v1.mp3", 1, "", "music/v1.mp3/x: no such directory, nor its parent"},
      {"comp", 2, "", "usage: brasmolt add"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Run("add " + c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  auto list = ReadList(Slurp(root_ / "comp" / "mp3pl.qsl"));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].first, "Main");
  const std::string music = (root_ / "music").string();
  const std::vector<std::vector<std::string>> want = {
      {"title=Tag Two", "pln=0", "file=" + music + "/v2.mp3",
       "size=" + std::to_string(fs::file_size(root_ / "music" / "v2.mp3")), "time=5"},
      {"title=Tag One", "pln=1", "file=" + music + "/v1.mp3",
       "size=" + std::to_string(fs::file_size(root_ / "music" / "v1.mp3")), "time=1"},
      {"title=plain name", "pln=2", "file=" + music + "/plain name.mp3",
       "size=" + std::to_string(fs::file_size(root_ / "music" / "plain name.mp3")), "time=1"},
      {"title=notes", "pln=3", "file=" + music + "/notes.txt", "size=10", "time=0"},
  };
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(list[i + 1].second, want[i]) << i;
}

// Songs as today's taggers leave them: the title in UTF-16 (ID3v2.3) or UTF-8 (ID3v2.4) is
// decoded into the play list's code page, a title the code page cannot hold gives way to the
// ID3v1 title, and the audio after an ID3v2.4 tag is found (its play time is not 0).
TEST_F(Terminal, AddTakesTheTitlesOfTodaysTaggers) {
  auto tagged = [](char version, const Bytes& title, const Bytes& v1title) {
    const Bytes body = "TIT2" + Be32(static_cast<uint32_t>(title.size())) + Bytes(2, '\0') + title;
    return Bytes("ID3") + version + Bytes(2, '\0') + Bytes(3, '\0') +
           static_cast<char>(body.size()) + body + Song("", v1title, 40);
  };
  Put(root_ / "music" / "utf16.mp3", tagged('\3', Bytes("\x01\xFF\xFE" "C\0a\0f\0\xE9\0", 11), ""));
  Put(root_ / "music" / "utf8.mp3", tagged('\4', "\x03" "Caf\xC3\xA9 4", ""));
  Put(root_ / "music" / "japanese.mp3", tagged('\4', "\x03\xE6\xAD\x8C", "Uta"));
  fs::create_directories(root_ / "comp");
  Result r = Run("add comp music/utf16.mp3 music/utf8.mp3 music/japanese.mp3");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "added 1\tCaf\xC3\xA9\nadded 2\tCaf\xC3\xA9 4\nadded 3\tUta\n");
  auto list = ReadList(Slurp(root_ / "comp" / "mp3pl.qsl"));
  ASSERT_EQ(list.size(), 4u);
  const char* titles[] = {"title=Caf\xE9", "title=Caf\xE9 4", "title=Uta"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i + 1].second[0], titles[i]);
    EXPECT_EQ(list[i + 1].second[4], "time=1");  // round((16680 + 10) * 8 / 1000 / 128)
  }
}

// The status bar's totals; ls only looks: an entry whose file is gone and one on a drive that is
// not here are listed, counted and marked, and stay in the play list.
TEST_F(Terminal, LsAsTheWindowShowsIt) {
  Put(root_ / "music" / "a.mp3", "a");
  Put(root_ / "music" / "b.mp3", "b");
  Put(root_ / "music" / "gone.mp3", "");
  Bytes text = "[Main]\r\nTimeCreation=1:00:00\r\n";
  text += "[s1]\r\ntitle=Song A\r\npln=0\r\nfile=" + M("a.mp3") + "\r\nsize=3145728\r\ntime=100\r\n";
  text += "[s2]\r\ntitle=Gone\r\npln=4\r\nfile=" + M("gone.mp3") + "\r\nsize=1\r\ntime=1\r\n";
  text += "[s3]\r\ntitle=Caf\xE9\r\npln=1\r\nfile=" + M("b.mp3") + "\r\nsize=1048576\r\ntime=95\r\n";
  text += "[far]\r\ntitle=Far\r\npln=6\r\nfile=Q:\\music\\far.mp3\r\nsize=0\r\ntime=0\r\n";
  Put(root_ / "comp" / "mp3pl.qsl", text);
  fs::remove(root_ / "music" / "gone.mp3");
  // The first column is the position in the list: the play-list numbers (1, 5, 2, 7) can repeat.
  const std::string rows = "1\tSong A\ts1\n2\tGone\ts2\tgone: " + M("gone.mp3") +
                           ": not found\n3\tCaf\xC3\xA9\ts3\n4\tFar\tfar\tunavailable: "
                           "Q:\\music\\far.mp3: its folder cannot be found\n";
  const char* noted = "brasmolt ls: 1 entry is gone and kept; brasmolt prune erases them\n";
  const struct {
    const char* args;
    const char* env;
    int code;
    std::string out;
    const char* err;
  } cases[] = {
      {"ls comp", "LC_ALL=C", 0, rows + "Tracks: 4\nLength/Size: 3m16s/4.00MB\n", noted},
      // Nothing was erased: the same the second time.
      {"ls comp", "LC_ALL=C", 0, rows + "Tracks: 4\nLength/Size: 3m16s/4.00MB\n", noted},
      {"ls comp", "LC_ALL=bg_BG.UTF-8", 0, rows + "Tracks: 4\nLength/Size: 3m16s/4,00MB\n", noted},
      {"ls --json comp", "LC_ALL=C", 0,
       "{\"position\":1,\"number\":1,\"title\":\"Song A\",\"file\":\"" + M("a.mp3") +
           "\",\"size\":3145728,\"time\":100,\"section\":\"s1\",\"state\":\"present\"}\n"
           "{\"position\":2,\"number\":5,\"title\":\"Gone\",\"file\":\"" + M("gone.mp3") +
           "\",\"size\":1,\"time\":1,\"section\":\"s2\",\"state\":\"gone\","
           "\"reason\":\"not found\"}\n"
           "{\"position\":3,\"number\":2,\"title\":\"Caf\xC3\xA9\",\"file\":\"" + M("b.mp3") +
           "\",\"size\":1048576,\"time\":95,\"section\":\"s3\",\"state\":\"present\"}\n"
           "{\"position\":4,\"number\":7,\"title\":\"Far\",\"file\":\"Q:\\\\music\\\\far.mp3\",\"size\":0,"
           "\"time\":0,\"section\":\"far\",\"state\":\"unavailable\","
           "\"reason\":\"its folder cannot be found\"}\n",
       noted},
      {"ls music", "LC_ALL=C", 1, "", "mp3pl.qsl: no play list here"},
      {"ls nowhere", "LC_ALL=C", 1, "", "nowhere: no such directory"},
      {"ls", "LC_ALL=C", 2, "", "usage: brasmolt ls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " " + c.env);
    if (std::string(c.env).find("bg_BG") != std::string::npos &&
        std::system("locale -a 2>/dev/null | grep -qi '^bg_BG.utf-\\?8$'") != 0) {
      continue;  // the comma locale is not made on this machine
    }
    Result r = Run(c.args, c.env);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.code == 0) EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(Slurp(root_ / "comp" / "mp3pl.qsl"), text);
}

// A music folder renamed away: ls, add, import and rm erase nothing of it; its entries are marked
// as unavailable and come back whole when the folder does.
TEST_F(Terminal, NothingIsErasedWhileTheMusicFolderIsAway) {
  Put(root_ / "music" / "a.mp3", Song("A", "", 40));
  Put(root_ / "music" / "b.mp3", Song("B", "", 40));
  Put(root_ / "other" / "c.mp3", Song("C", "", 40));
  Put(root_ / "other" / "d.mp3", Song("D", "", 40));
  Put(root_ / "lists" / "d.m3u", "../other/d.mp3\n");
  fs::create_directories(root_ / "comp");
  ASSERT_EQ(Run("add comp music/a.mp3 music/b.mp3").code, 0);
  const std::string before = Slurp(root_ / "comp" / "mp3pl.qsl");
  fs::rename(root_ / "music", root_ / "music.away");

  Result r = Run("ls comp");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;
  for (const char* song : {"a.mp3", "b.mp3"})
    EXPECT_NE(r.out.find("\tunavailable: " + M(song) + ": its folder cannot be found\n"),
              std::string::npos)
        << r.out;
  EXPECT_NE(r.out.find("Tracks: 2\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Slurp(root_ / "comp" / "mp3pl.qsl"), before);

  r = Run("add comp other/c.mp3");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "added 3\tC\n");  // the third entry: the two kept ones count
  EXPECT_NE(r.err.find(M("a.mp3") + ": its folder cannot be found; kept"), std::string::npos)
      << r.err;
  r = Run("import comp lists/d.m3u");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "added 4\tD\n");
  auto list = ReadList(Slurp(root_ / "comp" / "mp3pl.qsl"));
  ASSERT_EQ(list.size(), 5u);
  r = Run("rm comp " + list[3].first);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadList(Slurp(root_ / "comp" / "mp3pl.qsl")).size(), 4u);  // only that one
  r = Run("prune comp");
  EXPECT_EQ(r.out, "nothing to erase\n");

  fs::rename(root_ / "music.away", root_ / "music");
  r = Run("ls comp");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("unavailable"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(0, 3), "1\tA");
  EXPECT_NE(r.out.find("\n2\tB\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tracks: 3\n"), std::string::npos) << r.out;
}

// prune erases what is known gone, after a question; a wrong code page makes names look gone, and
// they are only listed unless the user says yes.
TEST_F(Terminal, PruneAsksBeforeItErasesWhatIsGone) {
  Put(root_ / "music" / "a.mp3", "a");
  Put(root_ / "music" / "Beyonc\xC3\xA9.mp3", "b");
  Listing({{"A", M("a.mp3"), 1},
           {"Gone", M("gone.mp3"), 2},
           {"Beyonc\xE9", M("Beyonc\xE9.mp3"), 3},
           {"Far", "Q:\\music\\far.mp3", 4}});
  const std::string all = Slurp(root_ / "comp" / "mp3pl.qsl");
  const std::string goneRow = "2\tGone\ts1\tgone: " + M("gone.mp3") + ": not found\n";
  const std::string question = "Erase 1 entry from " + (root_ / "comp" / "mp3pl.qsl").string() +
                               "? With a wrong --codepage, names look gone. [y/N] ";
  const struct {
    const char* args;
    const char* input;
    std::string out;
    bool erased;
  } cases[] = {
      {"prune comp --dry-run", "y\n", goneRow + "would erase 1 entry (--dry-run)\n", false},
      {"prune comp", "", goneRow + question + "\nnothing erased\n", false},
      {"prune comp", "n\n", goneRow + question + "n\nnothing erased\n", false},
      {"prune comp", "yes\n", goneRow + question + "yes\nerased 1 entry\n", true},
      {"prune comp --yes", "", goneRow + "erased 1 entry\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " <" + c.input);
    Put(root_ / "comp" / "mp3pl.qsl", all);
    Result r = Run(c.args, "LC_ALL=C", c.input);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    auto list = ReadList(Slurp(root_ / "comp" / "mp3pl.qsl"));
    ASSERT_EQ(list.size(), c.erased ? 4u : 5u);
    if (c.erased)
      EXPECT_EQ(list[2].first, "s2");  // the others stay: Far is not here, but not known gone
  }
  EXPECT_EQ(Run("prune comp --yes").out, "nothing to erase\n");

  // Read in code page 1251, the 1252 name turns into another name: it looks gone. Listed, and
  // kept unless the user answers yes.
  Put(root_ / "comp" / "mp3pl.qsl", all);
  Result r = Run("ls comp --codepage 1251");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\tgone: " + M("Beyonc\xD0\xB9.mp3") + ": not found\n"), std::string::npos)
      << r.out;
  r = Run("prune comp --codepage 1251");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("Erase 2 entries from"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nothing erased\n"), std::string::npos) << r.out;
  EXPECT_EQ(Slurp(root_ / "comp" / "mp3pl.qsl"), all);
  EXPECT_NE(Run("prune --help").out.find("One play list holds one code page"), std::string::npos);

  EXPECT_EQ(Run("prune music").code, 1);  // no play list
  EXPECT_EQ(Run("prune").code, 2);
}

// rm takes positions (those of the list before it runs), sections and song paths, several at
// once; one that names nothing is reported and the others are erased.
TEST_F(Terminal, RmAsDeleteSongDoes) {
  Put(root_ / "music" / "a.mp3", "a");
  Put(root_ / "music" / "b.mp3", "b");
  Put(root_ / "music" / "c.mp3", "c");
  const struct {
    std::string args;
    int code;
    std::vector<std::string> left;  // the sections that stay
    const char* err;
  } cases[] = {
      {"rm comp s9", 1, {"s0", "s1", "s2"}, "s9: no such entry in"},
      {"rm comp 4", 1, {"s0", "s1", "s2"}, "4: no such entry in"},
      {"rm comp 0", 1, {"s0", "s1", "s2"}, "0: no such entry in"},
      {"rm comp s0", 0, {"s1", "s2"}, ""},
      {"rm comp 2", 0, {"s0", "s2"}, ""},
      {"rm comp 1 3", 0, {"s1"}, ""},  // positions in the list as it was
      {"rm comp 3 s2 music/c.mp3", 0, {"s0", "s1"}, ""},
      {"rm comp music/b.mp3", 0, {"s0", "s2"}, ""},
      {"rm comp " + M("a.mp3"), 0, {"s1", "s2"}, ""},
      {"rm comp 1 music/none.mp3", 1, {"s1", "s2"}, "music/none.mp3: no such entry in"},
      {"rm music s1", 1, {"s0", "s1", "s2"}, "no play list here"},
      {"rm comp", 2, {"s0", "s1", "s2"}, "usage: brasmolt rm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Listing({{"Same", M("a.mp3"), 1}, {"Same", M("b.mp3"), 2}, {"C", M("c.mp3"), 3}});
    Result r = Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    std::vector<std::string> left;
    for (auto& entry : ReadList(Slurp(root_ / "comp" / "mp3pl.qsl")))
      if (entry.first != "Main") left.push_back(entry.first);
    EXPECT_EQ(left, c.left);
    // What is left, listed as ls lists it, from position 1.
    if (c.code == 0) EXPECT_EQ(r.out.substr(0, 2), "1\t") << r.out;
  }
}

// add and import make a missing compilation folder when its parent is there.
TEST_F(Terminal, AddAndImportMakeTheFolder) {
  Put(root_ / "music" / "a.mp3", Song("A", "", 40));
  Put(root_ / "lists" / "a.m3u", "../music/a.mp3\n");
  for (const std::string cmd : {"add new1 music/a.mp3", "import new2 lists/a.m3u"}) {
    SCOPED_TRACE(cmd);
    Result r = Run(cmd);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string dir = cmd.substr(cmd.find(' ') + 1, 4);
    EXPECT_EQ(r.out, "made " + (root_ / dir).string() + "\nadded 1\tA\n");
    EXPECT_EQ(ReadList(Slurp(root_ / dir / "mp3pl.qsl")).size(), 2u);
  }
}

TEST_F(Terminal, ImportAnotherPlayersList) {
  Put(root_ / "music" / "a.mp3", Song("Tag A", "", 40));
  Put(root_ / "music" / "Beyonc\xC3\xA9.mp3", Song("", "", 40));
  Put(root_ / "music" / "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3", Song("", "", 40));  // Cyrillic
  fs::create_directories(root_ / "comp");
  Put(root_ / "lists" / "mine.m3u8",
      "\xEF\xBB\xBF#EXTM3U\r\n"
      "#EXTINF:3,Beyonc\xC3\xA9 \xE2\x80\x94 Live\r\n../music/Beyonc\xC3\xA9.mp3\r\n"
      "http://example.invalid/stream\r\n"
      "file://" + (root_ / "music" / "a.mp3").string() + "\r\n"
      "../music/gone.mp3\r\n"
      "../music/\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3\r\n");
  Result r = Run("import comp lists/mine.m3u8");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "added 1\tBeyonc\xC3\xA9 \xE2\x80\x94 Live\nadded 2\tTag A\n");
  for (const char* says :
       {"lists/mine.m3u8:4: http://example.invalid/stream: not a file of this machine; skipped",
        "/music/gone.mp3: not found; skipped",
        "lists/mine.m3u8:7: ../music/\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3: the code page "
        "windows-1252 cannot hold this name; skipped"})
    EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
  auto list = ReadList(Slurp(root_ / "comp" / "mp3pl.qsl"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].second[0], "title=Beyonc\xE9 \x97 Live");
  EXPECT_EQ(list[1].second[2], "file=" + M("Beyonc\xE9.mp3"));
  // The same names reach the files: the refresh keeps them.
  EXPECT_NE(Run("ls comp").out.find("Tracks: 2"), std::string::npos);
  EXPECT_EQ(Run("import comp lists/mine.m3u8").code, 1);  // now every one is a duplicate

  // In a compilation of its own, Cyrillic text in code page 1251.
  fs::create_directories(root_ / "cyr");
  Put(root_ / "lists" / "cyr.m3u", "../music/\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3\n");
  r = Run("import cyr lists/cyr.m3u --codepage 1251");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "added 1\t\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F\n");
  list = ReadList(Slurp(root_ / "cyr" / "mp3pl.qsl"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].second[0], "title=\xCF\xE5\xF1\xED\xFF");
  r = Run("ls cyr --codepage 1251");
  EXPECT_EQ(r.out.substr(0, 12), "1\t\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Run("import cyr lists/nothing.m3u").code, 1);

  // file:// URLs: the escapes are UTF-8, in an M3U as in an M3U8; escapes that are no UTF-8
  // are the code page's.
  fs::create_directories(root_ / "url");
  Put(root_ / "music" / "Caf\xC3\xA9.mp3", Song("", "", 40));
  Put(root_ / "lists" / "url.m3u",
      "file://" + (root_ / "music").string() + "/Beyonc%C3%A9.mp3\n"
      "file://" + (root_ / "music").string() + "/Caf%E9.mp3\n"
      "file://" + (root_ / "music").string() + "/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3\n");
  r = Run("import url lists/url.m3u");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "added 1\tBeyonc\xC3\xA9\nadded 2\tCaf\xC3\xA9\n");
  EXPECT_NE(r.err.find("lists/url.m3u:3: file://" + (root_ / "music").string() +
                       "/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3: the code page windows-1252 cannot "
                       "hold this name; skipped"),
            std::string::npos)
      << r.err;
  list = ReadList(Slurp(root_ / "url" / "mp3pl.qsl"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].second[2], "file=" + M("Beyonc\xE9.mp3"));
  EXPECT_EQ(list[2].second[2], "file=" + M("Caf\xE9.mp3"));
}

}  // namespace

namespace {

// Lists and songs from others that are no regular files: /dev/zero reads without end, a FIFO
// without a writer blocks a plain open. Each is refused with its reason and nothing waits (a
// command that hung would end by the timeout, with 124).
TEST_F(Terminal, SpecialFilesAreRefusedWithoutWaiting) {
  const std::string env = "LC_ALL=C timeout 30";
  ASSERT_EQ(::mkfifo((root_ / "music" / "fifo.mp3").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root_ / "fifo.m3u").c_str(), 0600), 0);
  Put(root_ / "music" / "a.mp3", Song("Tag A", "", 4));
  fs::create_directories(root_ / "comp");
  Put(root_ / "lists" / "odd.m3u", "/dev/zero\n../music/fifo.mp3\n../music/a.mp3\n");

  Result r = Run("add comp /dev/zero music/fifo.mp3", env);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("/dev/zero: not a regular file; not added"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("music/fifo.mp3: not a regular file; not added"), std::string::npos);

  r = Run("import comp lists/odd.m3u", env);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "added 1\tTag A\n");
  EXPECT_NE(r.err.find("odd.m3u:1: /dev/zero: not found: not a regular file; skipped"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("fifo.mp3: not found: not a regular file; skipped"), std::string::npos);

  r = Run("import comp fifo.m3u", env);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("fifo.m3u: not a regular file"), std::string::npos) << r.err;

  r = Run("info /dev/zero", env);
  EXPECT_NE(r.err.find("/dev/zero: not a regular file"), std::string::npos) << r.err;

  // A play list naming /dev/zero and the FIFO: neither is copied, and nothing fills the disk.
  Put(root_ / "comp" / "mp3pl.qsl",
      "[Main]\r\n[s0]\r\ntitle=zero\r\nfile=/dev/zero\r\n[s1]\r\ntitle=fifo\r\nfile=" +
          M("fifo.mp3") + "\r\n[s2]\r\ntitle=a\r\nfile=" + M("a.mp3") + "\r\n");
  r = Run("copy " + Q(root_ / "comp" / "mp3pl.qsl") + " --check-space", env);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("1 of 3 copied ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("), 2 not copied, 0 already there, 0 not tried"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("/dev/zero: not a regular file; not copied"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("fifo.mp3: not a regular file; not copied"), std::string::npos) << r.err;
  for (const auto& name : Names(root_ / "comp"))
    EXPECT_LT(fs::file_size(root_ / "comp" / name), 100000u) << name;

  // The play list itself a FIFO: every command says so at once.
  fs::create_directories(root_ / "pipe");
  ASSERT_EQ(::mkfifo((root_ / "pipe" / "mp3pl.qsl").c_str(), 0600), 0);
  for (const std::string cmd : {"ls pipe", "add pipe music/a.mp3", "import pipe lists/odd.m3u",
                                "prune pipe --yes"}) {
    SCOPED_TRACE(cmd);
    r = Run(cmd, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("mp3pl.qsl: not a regular file"), std::string::npos) << r.err;
  }
  r = Run("copy " + Q(root_ / "pipe" / "mp3pl.qsl"), env);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("mp3pl.qsl: not a regular file"), std::string::npos) << r.err;
}

// Titles and names from others reach the terminal with their control characters written out:
// an escape sequence in a tag neither clears the screen nor fakes a line. --json escapes as JSON.
TEST_F(Terminal, ControlCharactersInTitlesAreShownEscaped) {
  Put(root_ / "music" / "a.mp3", Song("x\x1b[2J\x1b[Hy\bz", "", 4));
  fs::create_directories(root_ / "comp");
  Put(root_ / "lists" / "l.m3u", "#EXTINF:1,t\x1b]0;owned\x07\n../music/a.mp3\n");
  Result r = Run("add comp music/a.mp3");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "added 1\tx\\e[2J\\e[Hy\\x08z\n");
  r = Run("ls comp");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.out.find("x\\e[2J\\e[Hy\\x08z"), std::string::npos) << r.out;
  r = Run("ls comp --json");
  EXPECT_NE(r.out.find("x\\u001b[2J\\u001b[Hy"), std::string::npos) << r.out;
  fs::create_directories(root_ / "other");
  r = Run("import other lists/l.m3u");
  EXPECT_EQ(r.out, "added 1\tt\\e]0;owned\\x07\n");
}

// Many missing entries: each is named once, quickly.
TEST_F(Terminal, ImportOfManyMissingSongs) {
  std::string text;
  for (int i = 0; i < 16000; ++i) text += "../music/gone" + std::to_string(i) + ".mp3\n";
  Put(root_ / "lists" / "gone.m3u", text);
  fs::create_directories(root_ / "comp");
  Result r = Run("import comp lists/gone.m3u", "LC_ALL=C timeout 120");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 16000);
}

}  // namespace

// Play lists of other players: reading M3U and M3U8, and where their entries point.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "brasmolt/codepage.h"
#include "brasmolt/m3u.h"

namespace {

TEST(M3u, ReadsLocationsTitlesAndLineNumbers) {
  const std::string text =
      "#EXTM3U\r\n"
      "#EXTINF:215,Artist - First\r\n"
      "  music/first.mp3  \r\n"
      "\r\n"
      "# a comment\n"
      "second.mp3\n"
      "#EXTINF:-1 tvg-name=\"a,b\",Radio\r"
      "http://example.invalid/stream\r"
      "#EXTINF:12,\n"
      "third.mp3";
  brsm::M3uList list = brsm::ParseM3u(text, false);
  EXPECT_FALSE(list.utf8);
  // Fatal, because the loop below indexes four entries.
  ASSERT_EQ(list.items.size(), 4u);
  // A title belongs only to the next location, so second.mp3 gets none instead of inheriting the
  // first one. The title starts after the first comma outside quotes: the comma in "a,b" is passed
  // over and "Radio" is left.
  const struct {
    const char* location;
    const char* title;
    int line;
  } want[] = {{"music/first.mp3", "Artist - First", 3},
              {"second.mp3", "", 6},
              {"http://example.invalid/stream", "Radio", 8},
              {"third.mp3", "", 10}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(list.items[i].location, want[i].location);
    EXPECT_EQ(list.items[i].title, want[i].title);
    EXPECT_EQ(list.items[i].line, want[i].line);
  }
}

// A title from someone else's list is cut to what a play-list value reads back whole, and never
// inside a UTF-8 character.
TEST(M3u, CutsHugeTitles) {
  // The limit is counted in bytes. For the two-byte letters, 1023 of them fill 2046 bytes; byte
  // 2047 would be the first half of the next letter, so the cut falls one byte short. In the last
  // case the cut at 2047 leaves 2046 letters and one blank, and that blank goes too.
  const struct {
    const char* name;
    std::string title;
    bool m3u8;
    std::string want;
  } cases[] = {
      {"at the limit", std::string(2047, 'a'), false, std::string(2047, 'a')},
      {"one byte over", std::string(2048, 'a'), false, std::string(2047, 'a')},
      {"huge", std::string(1 << 20, 'a'), false, std::string(2047, 'a')},
      {"ANSI bytes cut anywhere", std::string(3000, '\xe9'), false, std::string(2047, '\xe9')},
      {"UTF-8 not split", [] { std::string t; for (int i = 0; i < 1500; ++i) t += "\xd0\xb0"; return t; }(),
       true, [] { std::string t; for (int i = 0; i < 1023; ++i) t += "\xd0\xb0"; return t; }()},
      {"blanks at the cut dropped", std::string(2046, 'a') + "  b", false, std::string(2046, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    brsm::M3uList list = brsm::ParseM3u("#EXTINF:1," + c.title + "\nsong.mp3\n", c.m3u8);
    // A fatal failure leaves the whole test, so later cases do not run after one.
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].title, c.want);
    EXPECT_LE(list.items[0].title.size(), brsm::kM3uTitleMax);
  }
}

// Text counts as UTF-8 when the caller says the list is an M3U8, when it starts with a byte order
// mark, or when it holds non-ASCII bytes that form valid UTF-8. Plain ASCII alone does not set the
// flag, and a lone E9 before a dot is no UTF-8.
TEST(M3u, TellsUtf8Text) {
  // The byte order mark must not end up in the first location. Its literal is split because the
  // "a" after \xBF would otherwise be read as another hex digit.
  const struct {
    std::string text;
    bool m3u8, utf8;
    const char* first;
  } cases[] = {
      {"a.mp3\n", false, false, "a.mp3"},
      {"a.mp3\n", true, true, "a.mp3"},
      {"\xEF\xBB\xBF" "a.mp3\n", false, true, "a.mp3"},
      {"Beyonc\xC3\xA9.mp3\n", false, true, "Beyonc\xC3\xA9.mp3"},
      {"Beyonc\xE9.mp3\n", false, false, "Beyonc\xE9.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    brsm::M3uList list = brsm::ParseM3u(c.text, c.m3u8);
    EXPECT_EQ(list.utf8, c.utf8);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items[0].location, c.first);
  }
}

TEST(M3u, RemoteLocations) {
  // The scheme is matched in any letter case.
  for (const char* remote : {"http://a/b.mp3", "HTTPS://a/b", "rtsp://x", "mms://x"})
    EXPECT_TRUE(brsm::IsRemoteLocation(remote)) << remote;
  for (const char* local : {"a.mp3", "C:\\a.mp3", "C://a.mp3", "file:///c:/a.mp3", "/a/b.mp3",
                            "\\\\server\\share\\a.mp3", "dir:/x"})
    EXPECT_FALSE(brsm::IsRemoteLocation(local)) << local;
}

// The separator picks the rules, Windows or POSIX, so both run on any platform. Surplus ".." steps
// stop at the root: three of them from D:\lists still give D:\a.mp3, and for a network path the
// root includes the share. A path that starts with one backslash takes its drive from the list's
// folder.
TEST(M3u, ResolvesLocations) {
  const struct {
    const char* location;
    const char* folder;
    char separator;
    const char* want;
  } cases[] = {
      // Windows
      {"a.mp3", "D:\\lists", '\\', "D:\\lists\\a.mp3"},
      {"sub/a.mp3", "D:\\lists", '\\', "D:\\lists\\sub\\a.mp3"},
      {"..\\music\\.\\a.mp3", "D:\\lists\\x", '\\', "D:\\lists\\music\\a.mp3"},
      {"..\\..\\..\\a.mp3", "D:\\lists", '\\', "D:\\a.mp3"},
      {"E:\\music\\a.mp3", "D:\\lists", '\\', "E:\\music\\a.mp3"},
      {"e:/music/a.mp3", "D:\\lists", '\\', "e:\\music\\a.mp3"},
      {"\\music\\a.mp3", "D:\\lists", '\\', "D:\\music\\a.mp3"},
      {"\\\\srv\\share\\..\\a.mp3", "D:\\lists", '\\', "\\\\srv\\share\\a.mp3"},
      {"a.mp3", "\\\\srv\\share\\lists", '\\', "\\\\srv\\share\\lists\\a.mp3"},
      {"file:///E:/my music/a.mp3", "D:\\lists", '\\', "E:\\my music\\a.mp3"},
      {"file://srv/share/a.mp3", "D:\\lists", '\\', "\\\\srv\\share\\a.mp3"},
      // POSIX
      {"a.mp3", "/home/u/lists", '/', "/home/u/lists/a.mp3"},
      {"../music/./a.mp3", "/home/u/lists", '/', "/home/u/music/a.mp3"},
      {"/srv/music/a.mp3", "/home/u/lists", '/', "/srv/music/a.mp3"},
      {"file:///srv/my music/a\xE9.mp3", "/x", '/', "/srv/my music/a\xE9.mp3"},
      {"file:///srv/100%25.mp3", "/x", '/', "/srv/100%25.mp3"},  // decoded before, not again
      {"file://localhost/srv/a.mp3", "/x", '/', "/srv/a.mp3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(brsm::ResolveM3uLocation(c.location, c.folder, c.separator), c.want)
        << c.location << " in " << c.folder;
}

// A location's text in the play list's code page: the list's text converted when it is UTF-8;
// a file:// URL's escapes read as UTF-8 (the standard), or as bytes of the code page where they
// are no UTF-8.
TEST(M3u, LocationTextInTheCodePage) {
  // An escaped byte run is judged by itself: in "%C3%A9/%E9" the first run is valid UTF-8 and
  // becomes E9 in 1252, while the second is not and stays the byte E9. Decoding happens once, so
  // "%2541" ends as "%41" and not as "A".
  const struct {
    const char* what;
    const char* location;
    bool utf8;  // the list's text is UTF-8
    const char* codepage;
    std::optional<std::string> want;  // nothing: the code page cannot hold it
  } cases[] = {
      {"escapes are UTF-8", "file:///m/Caf%C3%A9.mp3", false, "1252", "file:///m/Caf\xE9.mp3"},
      {"in an M3U8 too", "file:///m/Caf%c3%a9.mp3", true, "1252", "file:///m/Caf\xE9.mp3"},
      {"Cyrillic in 1251", "file:///m/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3", false, "1251",
       "file:///m/\xCF\xE5\xF1\xED\xFF.mp3"},
      {"which 1252 cannot hold", "file:///m/%D0%9F%D0%B5.mp3", true, "1252", std::nullopt},
      {"kept as UTF-8", "file:///m/%E6%AD%8C.mp3", false, "utf-8", "file:///m/\xE6\xAD\x8C.mp3"},
      {"escapes that are no UTF-8 are the code page's", "file:///m/Caf%E9.mp3", false, "1252",
       "file:///m/Caf\xE9.mp3"},
      {"in an M3U8 too", "file:///m/Caf%E9.mp3", true, "1252", "file:///m/Caf\xE9.mp3"},
      {"each run of escapes on its own", "file:///%C3%A9/%E9/x%20y", false, "1252",
       "file:///\xE9/\xE9/x y"},
      {"plain text of an M3U stays", "file:///m/Caf\xE9%20x.mp3", false, "1252",
       "file:///m/Caf\xE9 x.mp3"},
      {"plain text of an M3U8 is converted", "file:///m/Caf\xC3\xA9%20x.mp3", true, "1252",
       "file:///m/Caf\xE9 x.mp3"},
      {"an escaped percent is decoded once", "file:///m/100%2541.mp3", false, "1252",
       "file:///m/100%41.mp3"},
      {"a broken escape stays", "file:///m/a%2.mp3%", false, "1252", "file:///m/a%2.mp3%"},
      {"not a URL: no escapes", "m/Caf%C3%A9.mp3", false, "1252", "m/Caf%C3%A9.mp3"},
      {"not a URL in an M3U8", "m/Caf\xC3\xA9.mp3", true, "1252", "m/Caf\xE9.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.location);
    // Dereferenced below without a check, so a code page added to the table must be one that
    // FindCodePage knows.
    const std::unique_ptr<brsm::TextCodec> codec = brsm::FindCodePage(c.codepage);
    std::string text;
    const bool held = brsm::M3uLocationText(c.location, c.utf8, *codec, &text);
    EXPECT_EQ(held, c.want.has_value());
    // Compared only when both sides hold a text; a mismatch in that is already reported above, and
    // reading an empty optional would be undefined.
    if (held && c.want) EXPECT_EQ(text, *c.want);
  }
}

}  // namespace

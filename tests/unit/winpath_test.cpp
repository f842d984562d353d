// The Windows path rules: each rule's separators, the roots that tidying keeps, and names
// compared without regard to the case of ASCII letters.
#include "brasmolt/winpath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using brsm::PathSeparators;

// One path, split by each rule: a character that is no separator of the rule stays in the name.
TEST(WinPath, SplitsAtTheSeparatorsOfEachRule) {
  const struct {
    const char* path;
    PathSeparators set;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\m\\a/b:c.mp3", PathSeparators::kBackslashOrColon, "C:\\m\\a/b:", "c.mp3"},
      {"C:\\m\\a/b:c.mp3", PathSeparators::kBackslashOrSlash, "C:\\m\\a/", "b:c.mp3"},
      {"C:\\m\\a/b:c.mp3", PathSeparators::kBackslashSlashOrDriveColon, "C:\\m\\a/", "b:c.mp3"},
      {"C:\\m\\a/b:c.mp3", PathSeparators::kAnySeparator, "C:\\m\\a/b:", "c.mp3"},
      {"C:\\m\\a/b:c.mp3", PathSeparators::kSlash, "C:\\m\\a/", "b:c.mp3"},
      {"/home/u/a\\b.mp3", PathSeparators::kSlash, "/home/u/", "a\\b.mp3"},
      // A drive without a folder: its colon ends the folder part where the rule says so.
      {"C:a.mp3", PathSeparators::kBackslashOrColon, "C:", "a.mp3"},
      {"C:a.mp3", PathSeparators::kBackslashOrSlash, "", "C:a.mp3"},
      {"C:a.mp3", PathSeparators::kBackslashSlashOrDriveColon, "C:", "a.mp3"},
      {"C:a.mp3", PathSeparators::kAnySeparator, "C:", "a.mp3"},
      {"C:a:b.mp3", PathSeparators::kBackslashSlashOrDriveColon, "C:", "a:b.mp3"},
      {"C:a:b.mp3", PathSeparators::kAnySeparator, "C:a:", "b.mp3"},
      {"ab:c.mp3", PathSeparators::kBackslashSlashOrDriveColon, "", "ab:c.mp3"},
      // No separator, nothing after the last one, nothing at all.
      {"a.mp3", PathSeparators::kAnySeparator, "", "a.mp3"},
      {"C:\\m\\", PathSeparators::kBackslashOrColon, "C:\\m\\", ""},
      {"", PathSeparators::kBackslashSlashOrDriveColon, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " rule " + std::to_string(static_cast<int>(c.set)));
    EXPECT_EQ(brsm::FolderPart(c.path, c.set), c.folder);
    EXPECT_EQ(brsm::FileNamePart(c.path, c.set), c.name);
    EXPECT_EQ(brsm::FileNameStart(c.path, c.set), std::strlen(c.folder));
  }
}

// "." and ".." go, the root stays: ".." never climbs above a drive, a share or "/".
TEST(WinPath, TidiesBelowTheRoot) {
  const struct {
    const char* path;
    char separator;
    size_t root;           // the root that ResolveDots keeps
    const char* resolved;  // ResolveDots
    const char* trimmed;   // WithoutTrailingSeparators
  } cases[] = {
      {"C:\\a\\.\\b\\..\\c\\\\d\\", '\\', 3, "C:\\a\\c\\d", "C:\\a\\.\\b\\..\\c\\\\d"},
      {"C:\\..\\..\\a", '\\', 3, "C:\\a", "C:\\..\\..\\a"},
      {"C:\\\\", '\\', 3, "C:\\", "C:\\"},
      {"a\\..\\..\\b", '\\', 0, "b", "a\\..\\..\\b"},
      {"/a/../../b/", '/', 1, "/b", "/a/../../b"},
      {"//", '/', 1, "/", "/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brsm::ResolveDots(c.path, c.root, c.separator), c.resolved) << c.path;
    EXPECT_EQ(brsm::WithoutTrailingSeparators(c.path, c.separator), c.trimmed) << c.path;
  }
  // A share's root runs to the '\' after its name, or to the end of a path that stops before.
  const struct {
    const char* path;
    size_t root;
  } shares[] = {{"\\\\srv\\share\\a", 12}, {"\\\\srv\\share", 11}, {"\\\\srv", 5}};
  for (const auto& c : shares) EXPECT_EQ(brsm::ShareRootLength(c.path), c.root) << c.path;
}

// Only A-Z and a-z pair up: the bytes between them ('[' and '{', '@' and '`') and the letters
// of the code pages above 0x7F stand for themselves.
TEST(WinPath, ComparesNamesIgnoringOnlyAsciiCase) {
  const struct {
    const char* text;
    const char* other;
    bool equal, starts, ends;
  } cases[] = {
      {"C:\\Music\\MP3PL.QSL", "c:\\music\\mp3pl.qsl", true, true, true},
      {"List.M3U8", ".m3u8", false, false, true},
      {"#EXTINF:1,a", "#extinf:", false, true, false},
      {"[@]^_", "{`}~\x7f", false, false, false},
      {"\xC0\xC1", "\xE0\xE1", false, false, false},
      {"a", "ab", false, false, false},
      {"", "", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.other);
    EXPECT_EQ(brsm::EqualsNoCase(c.text, c.other), c.equal);
    EXPECT_EQ(brsm::EqualsNoCase(c.other, c.text), c.equal);
    EXPECT_EQ(brsm::StartsWithNoCase(c.text, c.other), c.starts);
    EXPECT_EQ(brsm::EndsWithNoCase(c.text, c.other), c.ends);
  }
  EXPECT_EQ(brsm::LowerAscii("AZaz[@\xC0"), "azaz[@\xC0");
}

TEST(WinPath, TellsTheShapeOfAShortName) {
  const struct {
    std::u16string name;
    bool shape;
  } cases[] = {
      {u"BOHEMI~1.MP3", true}, {u"track12.mp3", true}, {u"README", true}, {u"A.B", true},
      {u"\u0421\u041f\u0418\u0421~1.MP3", true},  // letters of another alphabet count once
      {u"BOHEMIAN.MP3", true},  {u"BOHEMIANR.MP3", false}, {u"SONG.MPEG", false},
      {u"A.B.C", false},        {u".htaccess", false},     {u"", false},
      {u"01 - Bohemian Rhapsody.mp3", false}, {u"song 12.mp3", false}, {u"A+B.MP3", false},
      {u"[A].MP3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(brsm::HasShortNameShape(c.name), c.shape);
  }
  EXPECT_EQ(brsm::UpperAscii("AZaz{`\xE0"), "AZAZ{`\xE0");
}

}  // namespace

// Text from others on its way to a terminal: control characters written out, the rest as it is.
#include <gtest/gtest.h>

#include <string>

#include "brasmolt/terminal_text.h"

namespace {

TEST(TerminalSafe, ControlCharactersAreWrittenOut) {
  using std::string;
  // "\x9b" and "2J" are separate literals because a hex escape swallows each hex digit after it.
  // The NUL is added by count, as a string made from a char pointer ends at its first zero.
  const struct {
    const char* name;
    string in;
    bool utf8;
    string out;
  } cases[] = {
      {"plain text", "Title - A.mp3", true, "Title - A.mp3"},
      {"Windows path", "C:\\music\\a.mp3", false, "C:\\music\\a.mp3"},
      {"clear screen", "\x1b[2J\x1b[H" "boo", true, "\\e[2J\\e[Hboo"},
      {"a faked line", "a\r\nadded 2\tb", true, "a\\r\\nadded 2\\tb"},
      {"bell, backspace, NUL, DEL", string("\x07\x08", 2) + string(1, '\0') + "\x7f", true,
       "\\x07\\x08\\x00\\x7f"},
      {"C1 CSI in UTF-8", "x\xc2\x9b" "2J", true, "x\\u009b2J"},
      {"C1 NEL in UTF-8", "\xc2\x85", true, "\\u0085"},
      {"no-break space stays", "a\xc2\xa0" "b", true, "a\xc2\xa0" "b"},
      {"Cyrillic stays", "\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f", true,
       "\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f"},
      {"ANSI bytes 0x80-0x9F are letters there", "\xc2\x9b\x80", false, "\xc2\x9b\x80"},
      {"a lone 0xC2 at the end", "a\xc2", true, "a\xc2"},
      {"empty", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(brsm::TerminalSafe(c.in, c.utf8), c.out);
  }
}

}  // namespace

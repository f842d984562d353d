// The portable code pages: UTF-8 to the play list's 8-bit text and back.
#include <gtest/gtest.h>

#include "brasmolt/codepage.h"

namespace {

// Each pair is checked in both directions, so a row belongs here only if its 8-bit text gives back
// exactly the same UTF-8. In 1252 the bytes C3 A9 become the single byte E9, and E2 82 AC become
// 80.
TEST(CodePage, ConvertsBothWays) {
  const struct {
    const char* page;
    std::string utf8, ansi;
  } cases[] = {
      {"1252", "plain ASCII", "plain ASCII"},
      {"1252", "Beyonc\xC3\xA9 \xE2\x82\xAC \xE2\x80\x94", "Beyonc\xE9 \x80 \x97"},
      {"windows-1252", "\xC3\xBF\xC2\xA0", "\xFF\xA0"},
      {"cp1251", "\xD0\x9F\xD0\xBB\xD0\xB5\xD0\xB9 \xE2\x84\x96", "\xCF\xEB\xE5\xE9 \xB9"},
      {"1250", "\xC5\x81\xC3\xB3\xC5\xBA", "\xA3\xF3\x9F"},
      {"1253", "\xCE\xA9", "\xD9"},
      {"utf-8", "\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.utf8);
    auto codec = brsm::FindCodePage(c.page);
    // A null codec ends the whole test here, because the lines below dereference it.
    ASSERT_TRUE(codec);
    std::string out;
    ASSERT_TRUE(codec->FromUtf8(c.utf8, &out));
    EXPECT_EQ(out, c.ansi);
    EXPECT_EQ(codec->ToUtf8(c.ansi), c.utf8);
  }
}

// Covers well-formed characters that the page lacks as well as broken UTF-8: C3 A9 is refused by
// 1251, though 1252 takes it above. The utf-8 page checks its input too, so a lone FF fails.
TEST(CodePage, RefusesWhatItCannotHoldAndMalformedText) {
  const struct {
    const char* page;
    std::string utf8;
  } cases[] = {
      {"1252", "\xD0\x9F"},           // Cyrillic
      {"1251", "\xC3\xA9"},           // e acute
      {"1252", "\xE6\x97\xA5"},       // CJK
      {"1252", "\xF0\x9F\x8E\xB5"},   // beyond the BMP
      {"1252", "\xC3"},               // cut short
      {"1252", "\xC0\xA9"},           // overlong
      {"1252", "\xED\xA0\x80"},       // a surrogate
      {"1252", "\xE9"},               // 8-bit text, not UTF-8
      {"utf-8", "\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.utf8);
    std::string out;
    EXPECT_FALSE(brsm::FindCodePage(c.page)->FromUtf8(c.utf8, &out));
  }
}

// Every byte has a character, and the character gives the byte back.
TEST(CodePage, EveryByteRoundTrips) {
  for (int page = 1250; page <= 1258; ++page) {
    auto codec = brsm::FindCodePage(std::to_string(page));
    ASSERT_TRUE(codec) << page;
    std::string all;
    // Starts at 1, so NUL is left out and the text holds 255 bytes. The counter is an int because
    // an 8-bit one could never reach 256.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::string utf8 = codec->ToUtf8(all), back;
    EXPECT_TRUE(brsm::IsUtf8(utf8));
    ASSERT_TRUE(codec->FromUtf8(utf8, &back)) << page;
    EXPECT_EQ(back, all) << page;
  }
}

TEST(CodePage, Names) {
  for (const char* known : {"1252", "CP1252", "Windows-1251", "cp1258", "UTF-8", "utf8", "65001"})
    EXPECT_TRUE(brsm::FindCodePage(known)) << known;
  // 1249 and 1259 lie just outside the range 1250 to 1258, and a prefix without a number names no
  // page.
  for (const char* unknown : {"", "1249", "1259", "latin1", "windows-", "cp", "437"})
    EXPECT_FALSE(brsm::FindCodePage(unknown)) << unknown;
  // Name gives the full form, not the spelling that was asked for.
  EXPECT_EQ(brsm::FindCodePage("cp1251")->Name(), "windows-1251");
}

}  // namespace

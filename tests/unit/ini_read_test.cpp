/*
 * Pins down what reading an INI file returns, from raw bytes to strings, section lists and
 * integers. The file tests write exact bytes into the scratch folder and read them back through a
 * new IniFile on the real file port, so no cached copy passes from one case to the next. The rule
 * for whole numbers is tested on plain text without a file, and the last test then joins the two:
 * the read trims and unquotes a value before it is judged as a number.
 */
#include <gtest/gtest.h>

#include "brasmolt/ini.h"
#include "ini_fixture.h"

namespace {

using brsm::IniFile;
using brsm_test::Bytes;
using brsm_test::ScratchDir;

// The rows below rely on two oddities here: name3 has no '=', and section2 has no keys at all.
const std::string kA =
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n";

// One read: the bytes of the file, the names asked for, the default handed in and the text that
// must come back.
struct ReadCase {
  const char* what;
  std::string file;
  std::string section, key, def;
  std::string expected;
};

class IniRead : public ScratchDir {};

TEST_F(IniRead, ValuesAsWindowsReadsThem) {
  const std::string longv(5000, 'x');
  // Most rows use "d" as the default, so that a key not found ("d") differs from a key found with
  // an empty value (""). Sections of the same name are not merged: with [s] a=1 and then [S] a=2,
  // b=3, asking for b gives the default, because the search stays in the first one.
  const ReadCase cases[] = {
      {"plain", kA, "section1", "name1", "d", "val1"},
      {"names match in any letter case", kA, "SECTION1", "NaMe1", "d", "val1"},
      {"blanks around the asked names", kA, " section1\t", " name1 ", "d", "val1"},
      {"surrounding double quotes stripped", kA, "section1", "name2", "d", "val2"},
      {"a line without '=' is not a key", kA, "section1", "name3", "d", "d"},
      {"missing key", kA, "section1", "notakey", "d", "d"},
      {"empty key name", kA, "section1", "", "d", "d"},
      {"missing section", kA, "notasection", "name1", "d", "d"},
      {"empty section name", kA, "", "name1", "default", "default"},
      {"trailing blanks of the default trimmed", kA, "x", "y", "one two  ", "one two"},
      {"key in an empty section", kA, "section2", "name1", "", ""},
      {"LF ends", "[s]\nk=v\n[t]\nk=w\n", "t", "k", "d", "w"},
      {"CR ends", "[s]\rk=v\r[t]\rk=w\r", "t", "k", "d", "w"},
      {"no final line end", "[s]\r\nk=last", "s", "k", "d", "last"},
      {"blanks around '=' and the line", "[s]\r\n \t k \t=\t  v v \t\r\n", "s", "k", "d", "v v"},
      {"blanks inside the brackets", "[ s ]\r\nk=v\r\n", "s", "k", "d", "v"},
      {"text after ']'", "[s] tail\r\nk=v\r\n", "s", "k", "d", "v"},
      {"the last ']' closes the name", "[a]b]\r\nk=v\r\n", "a]b", "k", "d", "v"},
      {"single quotes stripped", "[s]\r\nk='v'\r\n", "s", "k", "d", "v"},
      {"unbalanced quotes kept", "[s]\r\nk=\"v'\r\n", "s", "k", "d", "\"v'"},
      {"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "d", "\""},
      {"empty quotes", "[s]\r\nk=\"\"\r\n", "s", "k", "d", ""},
      {"empty value", "[s]\r\nk=\r\n", "s", "k", "d", ""},
      {"first key of a name wins", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "d", "1"},
      {"first section of a name wins", "[s]\r\na=1\r\n[S]\r\na=2\r\nb=3\r\n", "s", "b", "d", "d"},
      {"';' lines are no comments, only lines", "[s]\r\n;k=1\r\nk=2\r\n", "s", ";k", "d", "1"},
      {"the empty key matches '=value'", "[s]\r\n=val_no_key\r\n", "s", "", "d", "val_no_key"},
      {"lines before the first section belong to none", "k=v\r\n[s]\r\n", "", "k", "d", "d"},
      {"'[]' is a section with an empty name", "k=v\r\n[]\r\nk=w\r\n", "", "k", "d", "w"},
      {"a value ends at a NUL byte", Bytes("[s]\r\nk=ab\0cd\r\n"), "s", "k", "d", "ab"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "d", "v"},
      {"bytes above 127", "[\xE9t\xE9]\r\n\xFC=\xE0\xE8\r\n", "\xE9t\xE9", "\xFC", "d", "\xE0\xE8"},
      {"^Z is a blank", "[s]\r\nk=v\x1A\r\n", "s", "k", "d", "v"},
      {"values cut at 2047 characters", "[s]\r\nk=" + longv + "\r\n", "s", "k", "d",
       std::string(2047, 'x')},
      {"2047 characters kept whole", "[s]\r\nk=" + std::string(2047, 'y') + "\r\n", "s", "k", "d",
       std::string(2047, 'y')},
  };
  for (const ReadCase& c : cases) {
    // Each row overwrites the same file, so the IniFile must be made after this line and inside
    // the loop.
    Put(Path("f.ini"), c.file);
    IniFile ini(files_, Path("f.ini"));
    EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.expected) << c.what;
  }
}

TEST_F(IniRead, MissingFileGivesDefaultsAndNoSections) {
  // The file is never created, so each call below has to cope with a missing one.
  IniFile ini(files_, Path("none.ini"));
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_EQ(ini.ReadString("s", "k", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadInteger("s", "k", -1), -1);
  EXPECT_FALSE(ini.SectionExists("s"));
  EXPECT_EQ(FilesIn(), 0u);  // reading creates nothing
}

TEST_F(IniRead, SectionsInFileOrder) {
  // Traced: "junk" is no header, "[ One ]" loses its blanks, "[two]x" loses its tail, and
  // "[noclose" has no ']' and is skipped. "[]" is left out of the list, although its keys can be
  // read by the empty name. The second One is listed again, and "[three]" counts without a line
  // end.
  Put(Path("f.ini"),
      "junk\r\n[ One ]\r\n[two]x\r\n\r\n[]\r\n[One]\r\n[noclose\r\n[b=c]\r\n[three]");
  IniFile ini(files_, Path("f.ini"));
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"One", "two", "One", "b=c", "three"}));
}

// A 16384-byte buffer would end the list after about 1,300 play-list entries; every section is
// listed, however many there are.
TEST_F(IniRead, SectionListHasNoSizeLimit) {
  std::string text;
  // The names alone come to 34,890 characters, more than twice 16384, so a list cut at that size
  // could not pass.
  for (int i = 0; i < 3000; ++i) text += "[21:07:35" + std::to_string(i) + "]\r\nk=v\r\n";
  Put(Path("f.ini"), text);
  IniFile ini(files_, Path("f.ini"));
  std::vector<std::string> names = ini.ReadSections();
  // Stops the test on a wrong count, since back() on an empty list is undefined.
  ASSERT_EQ(names.size(), 3000u);
  EXPECT_EQ(names.back(), "21:07:352999");
}

// The value is compared only where whole is true; the 0 in the other rows is a filler.
struct IntCase {
  const char* text;
  bool whole;
  int32_t value;
};

// What counts as a whole number: "0x"/"0X" or "$" and hexadecimal digits up to 32 bits (taken as
// signed), or an optional sign and decimal digits in the signed 32-bit range; nothing else.
TEST(IniInteger, RuleForWholeNumbers) {
  const IntCase cases[] = {
      {"0", true, 0},          {"42", true, 42},
      {"-5", true, -5},        {"+7", true, 7},
      {"007", true, 7},        {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"0x1F", true, 31},      {"0X1f", true, 31},
      {"$ff", true, 255},      {"$FF", true, 255},
      {"0x7FFFFFFF", true, INT32_MAX},
      {"0xFFFFFFFF", true, -1},  // 32 bits taken as signed
      {"0x000000010", true, 16},  // leading zeros do not count against the 32 bits
      {"", false, 0},          {"-", false, 0},
      {"+", false, 0},         {"0x", false, 0},
      {"$", false, 0},         {"2147483648", false, 0},  // out of range
      {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
      {"0x100000000", false, 0},  // more than 32 bits
      {"12abc", false, 0},     {"4 2", false, 0},
      {" 42", false, 0},       {"42 ", false, 0},  // (a read value has no outer blanks)
      {"-0x10", false, 0},     {"-$10", false, 0},
      {"0x1G", false, 0},      {"1.5", false, 0},
      {"1e3", false, 0},       {"x10", false, 0},
      {"--1", false, 0},
  };
  for (const IntCase& c : cases) {
    // No row expects 12345, so a parse that reports success without storing a number is caught.
    int32_t v = 12345;
    EXPECT_EQ(brsm::ParseIniInteger(c.text, &v), c.whole) << '"' << c.text << '"';
    // After a refused text the content of v is left open: callers can't rely on it.
    if (c.whole) EXPECT_EQ(v, c.value) << c.text;
    // With a number instead of a pointer as second argument, the call returns the result itself
    // and falls back to that number. No row has the value -99, so the fallback can't be mistaken
    // for a parsed one.
    EXPECT_EQ(brsm::ParseIniInteger(c.text, int32_t{-99}), c.whole ? c.value : -99) << c.text;
  }
}

TEST_F(IniRead, ReadIntegerReadsTheTextValue) {
  // ParseIniInteger refuses outer blanks (" 42" above), so 16 for a and 12 for b show that the
  // text was cleaned first.
  Put(Path("f.ini"), "[s]\r\na= 0x10 \r\nb=\"12\"\r\nc=twelve\r\n");
  IniFile ini(files_, Path("f.ini"));
  EXPECT_EQ(ini.ReadInteger("s", "a", -1), 16);  // blanks trimmed by the read
  EXPECT_EQ(ini.ReadInteger("s", "b", -1), 12);  // quotes stripped by the read
  // A value that is no number (c) and a missing key (d) both give the default, so a caller can't
  // tell them apart by the result.
  EXPECT_EQ(ini.ReadInteger("s", "c", -1), -1);
  EXPECT_EQ(ini.ReadInteger("s", "d", -1), -1);
}

}  // namespace

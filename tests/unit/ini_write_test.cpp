/*
 * Runs the writing and erasing calls of IniFile on real files in a scratch folder and compares the
 * resulting bytes, not just the values read back. Table-driven tests put a starting text on disk,
 * make one call and check the file, often against a second file that reached the same state by
 * another route. The later tests also look at the copy an IniFile keeps in memory after its own
 * write: a second IniFile opened on the same bytes must read the same. Files are counted as well,
 * so a leftover temporary file fails a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brasmolt/ini.h"
#include "ini_fixture.h"

namespace {

using brsm::IniFile;
using brsm_test::Bytes;
using brsm_test::ScratchDir;

// One row of the table: the file's bytes before, one call, and the exact bytes expected after. An
// empty before means a file of no bytes, which is a different case from no file at all.
struct WriteCase {
  const char* what;
  std::string before;  // "<none>": no file
  // For an erase row the value is not used; the test passes only the section on.
  std::string section, key, value;  // key "<erase>": erase the section
  std::string after;
};

class IniWrite : public ScratchDir {};

// Each write changes only the bytes it must; everything else stays byte for byte.
TEST_F(IniWrite, ChangesOnlyWhatItTouches) {
  const std::string app =
      "[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n[App2]\r\nkey4=string4\r\n";
  // The expected texts spell out what a replaced line keeps. In the layout row, "  k  =  1  "
  // becomes "k=2  ": the indentation and the blanks around the equals sign go, the blanks after
  // the old value stay. In the line-break row CR and LF each become one blank, so CR LF gives two;
  // otherwise the value would add a section header of its own to the file.
  const WriteCase cases[] = {
      {"new file", "<none>", "App", "key", "", "[App]\r\nkey=\r\n"},
      {"new section at the end", app, "App3", "key5", "string5",
       app + "[App3]\r\nkey5=string5\r\n"},
      {"new key at the end of its section", app, "app1", "key9", "v",
       "[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\nkey9=v\r\n[App2]\r\n"
       "key4=string4\r\n"},
      {"replaced value keeps the key's spelling", app, "APP1", "KEY2", "new",
       "[App1]\r\nkey1=string1\r\nkey2=new\r\nkey3=string3\r\n[App2]\r\nkey4=string4\r\n"},
      {"key added before the blank lines that end the section",
       "[a]\r\nk=1\r\n\r\n\r\n[b]\r\n", "a", "n", "2", "[a]\r\nk=1\r\nn=2\r\n\r\n\r\n[b]\r\n"},
      {"key added to an empty section", "[a]\r\n[b]\r\n", "a", "n", "2", "[a]\r\nn=2\r\n[b]\r\n"},
      {"LF lines untouched, new line CR LF", "[a]\nk=1\n[b]\nx=y\n", "a", "n", "2",
       "[a]\nk=1\nn=2\r\n[b]\nx=y\n"},
      {"CR lines untouched", "[a]\rk=1\r", "a", "k", "22", "[a]\rk=22\r"},
      {"no final line end, new key", "[a]\r\nk=1", "a", "n", "2", "[a]\r\nk=1\r\nn=2\r\n"},
      {"no final line end, new section", "[a]\r\nk=1", "b", "n", "2",
       "[a]\r\nk=1\r\n[b]\r\nn=2\r\n"},
      {"no final line end, replaced value", "[a]\r\nk=1", "a", "k", "2", "[a]\r\nk=2"},
      {"layout of other lines kept", "  [ a ]  \r\n  k  =  1  \r\n;note\r\n  x = y\r\n", "a", "k",
       "2", "  [ a ]  \r\nk=2  \r\n;note\r\n  x = y\r\n"},
      {"bytes before the first section kept",
       Bytes("Data \0 before \0 first \0 section\r\n[s]\r\n"), "s", "k", "v",
       Bytes("Data \0 before \0 first \0 section\r\n[s]\r\nk=v\r\n")},
      {"first of duplicate keys replaced", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "3",
       "[a]\r\nk=3\r\nk=2\r\n"},
      {"first of duplicate sections written", "[a]\r\n[b]\r\n[a]\r\n", "a", "k", "1",
       "[a]\r\nk=1\r\n[b]\r\n[a]\r\n"},
      {"line breaks in a value written as blanks", "[a]\r\n", "a", "k", "x\r\n[evil]\ny",
       "[a]\r\nk=x  [evil] y\r\n"},
      {"names written trimmed", "", " a ", " k ", "v", "[a]\r\nk=v\r\n"},
      {"empty file", "", "a", "k", "v", "[a]\r\nk=v\r\n"},
      {"erase removes the header and its lines", app, "app1", "<erase>", "",
       "[App2]\r\nkey4=string4\r\n"},
      {"erase the last section", app, "App2", "<erase>", "",
       "[App1]\r\nkey1=string1\r\nkey2=string2\r\nkey3=string3\r\n"},
      {"erase only the first of duplicates", "[a]\r\nk=1\r\n[b]\r\n[a]\r\nk=2\r\n", "a",
       "<erase>", "", "[b]\r\n[a]\r\nk=2\r\n"},
      {"erase a missing section", app, "nothere", "<erase>", "", app},
      {"erase keeps what comes before the first section", "x\r\n[a]\r\nk=1\r\n", "a", "<erase>",
       "", "x\r\n"},
  };
  for (const WriteCase& c : cases) {
    const std::string path = Path("f.ini");
    std::filesystem::remove(path);
    if (c.before != "<none>") Put(path, c.before);
    // A new object for each row, made after the file is in place, so that no copy held from an
    // earlier row can take part.
    IniFile ini(files_, path);
    if (c.key == "<erase>") {
      ini.EraseSection(c.section);
    } else {
      ini.WriteString(c.section, c.key, c.value);
    }
    EXPECT_EQ(Get(path), c.after) << c.what;
    EXPECT_EQ(FilesIn(), 1u) << c.what << ": a temporary file was left";
  }
}

// An erase has nothing to do when there is no file, and must not leave an empty one behind.
TEST_F(IniWrite, EraseOfMissingFileCreatesNothing) {
  IniFile ini(files_, Path("none.ini"));
  ini.EraseSection("a");
  EXPECT_EQ(FilesIn(), 0u);
}

TEST_F(IniWrite, WriteIntegerWritesDecimal) {
  IniFile ini(files_, Path("f.ini"));
  ini.WriteInteger("s", "a", -42);
  // The lowest 32-bit value is the edge case: its magnitude, 2147483648, does not fit in a signed
  // 32-bit integer, so a conversion that negates first would overflow.
  ini.WriteInteger("s", "b", INT32_MIN);
  EXPECT_EQ(Get(Path("f.ini")), "[s]\r\na=-42\r\nb=-2147483648\r\n");
  // The default given is 0, so a key that was not found could not pass for the expected value.
  EXPECT_EQ(ini.ReadInteger("s", "b", 0), INT32_MIN);
}

TEST_F(IniWrite, ValueReadBackUnchangedUpTo2047Characters) {
  IniFile ini(files_, Path("f.ini"));
  std::string v;
  // Gives codes 33 to 122, since the remainder is at most 89. There is no blank or control
  // character among them, so trimming cannot shorten the value, while '=', ';' and '[' do occur
  // and must come back as plain text.
  for (int i = 0; i < 2047; ++i) v += static_cast<char>(33 + (i * 7) % 90);
  ini.WriteString("s", "k", v);
  EXPECT_EQ(ini.ReadString("s", "k", ""), v);
  // Now 2051 characters, four more than a read returns, so the next read must give exactly the
  // first 2047.
  ini.WriteString("s", "k", v + "tail");
  EXPECT_EQ(ini.ReadString("s", "k", ""), v);  // the file holds it all; a read gives 2047
  EXPECT_NE(Get(Path("f.ini")).find(v + "tail"), std::string::npos);
}

TEST_F(IniWrite, UnchangedValueLeavesTheFileAlone) {
  Put(Path("f.ini"), "[s]\r\nk=v\r\n");
  brsm::FileStat before, after;
  ASSERT_TRUE(files_.Stat(Path("f.ini"), &before));
  IniFile ini(files_, Path("f.ini"));
  ini.WriteString("S", "K", "v");
  ASSERT_TRUE(files_.Stat(Path("f.ini"), &after));
  // Comparing content would not do here, as a rewrite with the same bytes would pass. The identity
  // shows whether the file itself was replaced. The names are written in the other letter case, so
  // the match that finds the value unchanged must ignore case.
  EXPECT_EQ(before.identity, after.identity);
}

// Several keys in one step end as the same keys written one by one, with one write of the file
// (none when every value is there already).
TEST_F(IniWrite, WriteStringsEndsAsWritesInTurnWithOneWrite) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    std::string before;  // "<none>": no file
    std::string section;
    // Kept as an ordered list rather than a map, because the same key may come twice and the later
    // value must win.
    Values values;
    // How often the file may be replaced: once however many keys there are, or not at all.
    int writes;
  } cases[] = {
      {"new file, new section", "<none>", "s", {{"title", "A"}, {"pln", "0"}, {"file", "C:\\a"}}, 1},
      {"new section after others", "[Main]\r\nTime=1\r\n", "21:07:3545",
       {{"title", "A"}, {"pln", "0"}}, 1},
      {"replaced and added keys", "[s]\r\nk=1\r\n[t]\r\n", "S", {{"K", "2"}, {"n", "3"}}, 1},
      {"the same key twice: the last value", "[s]\r\n", "s", {{"k", "1"}, {"k", "2"}}, 1},
      {"line breaks as blanks", "[s]\r\n", "s", {{"k", "a\r\n[x]"}}, 1},
      {"new section after a last line without its end", "[Main]\r\nTime=1", "s",
       {{"k", "1"}, {"K", "2"}, {"n", "3"}}, 1},
      {"new section named with blanks and a line break", "[Main]\r\n", " a\r\nb ",
       {{" k ", "1"}}, 1},
      {"nothing changes", "[s]\r\nk=1\r\nn=2\r\n", "s", {{"k", "1"}, {"n", "2"}}, 0},
  };
  for (const Case& c : cases) {
    const std::string one = Path("one.ini"), each = Path("each.ini");
    std::filesystem::remove(one);
    std::filesystem::remove(each);
    if (c.before != "<none>") Put(one, c.before), Put(each, c.before);
    // Serves here only as a counter of replacements; no failure is asked of it. A new one is made
    // for each row, so the counts do not add up across rows.
    brsm_test::FaultFilePort counted;
    IniFile a(counted, one);
    a.WriteStrings(c.section, c.values);
    IniFile b(files_, each);
    // The reference result: one call for each pair, in the same order. For k=1 then k=2 the second
    // call replaces the first value, so the file ends with the single line k=2.
    for (const auto& kv : c.values) b.WriteString(c.section, kv.first, kv.second);
    EXPECT_EQ(Get(one), Get(each)) << c.what;
    EXPECT_EQ(counted.replaces, c.writes) << c.what;
    EXPECT_EQ(FilesIn(), 2u) << c.what << ": a temporary file was left";
    // The copy the write kept reads as the file does when read afresh.
    IniFile fresh(files_, one);
    // The object a still holds its own copy after the write, so this compares that copy with a new
    // parse of the same file.
    EXPECT_EQ(a.ReadSections(), fresh.ReadSections()) << c.what;
    for (const std::string& section : fresh.ReadSections()) {
      // The default "-" is not a value in any row, so a missing key stays distinct from an empty
      // one.
      for (const char* key : {"k", "n", "title", "pln", "file", "Time"})
        EXPECT_EQ(a.ReadString(section, key, "-"), fresh.ReadString(section, key, "-")) << c.what;
    }
  }
}

// Several sections erased in one step end as the same sections erased one by one, in one write
// (none when none of them is there); the copy kept afterwards reads as the file.
TEST_F(IniWrite, EraseSectionsEndsAsErasesInTurnWithOneWrite) {
  // Holds a section name twice in different letter case, a blank line and a comment inside
  // sections, and a last line without its end, so that erasing has to find the section borders in
  // each of these settings.
  const std::string list =
      "[Main]\r\nTime=1\r\n[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n[A]\r\nk=3\r\n; note\r\n[c]\r\nk=4";
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int writes;
  } cases[] = {
      {"one", {"b"}, 1},
      {"out of file order", {"c", "a", "Main"}, 1},
      {"the last one, without a line end", {"c"}, 1},
      {"a name twice: the first two of that name", {"a", "A"}, 1},
      {"letter case and blanks do not matter", {" B ", "C"}, 1},
      {"missing names are passed over", {"x", "b", "y"}, 1},
      {"none there", {"x", "y"}, 0},
      {"nothing asked", {}, 0},
      {"every entry", {"a", "b", "a", "c"}, 1},
  };
  for (const Case& c : cases) {
    const std::string one = Path("one.ini"), each = Path("each.ini");
    Put(one, list);
    Put(each, list);
    brsm_test::FaultFilePort counted;
    IniFile a(counted, one);
    a.EraseSections(c.names);
    IniFile b(files_, each);
    // Each call removes the first section still there under that name. With "a" and then "A" the
    // first call takes the section with k=1 and the second the one with k=3, so a name listed
    // twice must count twice in the single step too.
    for (const std::string& name : c.names) b.EraseSection(name);
    EXPECT_EQ(Get(one), Get(each)) << c.what;
    EXPECT_EQ(counted.replaces, c.writes) << c.what;
    EXPECT_EQ(FilesIn(), 2u) << c.what << ": a temporary file was left";
    IniFile fresh(files_, one);
    EXPECT_EQ(a.ReadSections(), fresh.ReadSections()) << c.what;
    for (const std::string& section : fresh.ReadSections())
      EXPECT_EQ(a.ReadString(section, "k", "-"), fresh.ReadString(section, "k", "-")) << c.what;
  }
}

TEST_F(IniWrite, EraseSectionsOfAMissingFileCreatesNothing) {
  IniFile ini(files_, Path("none.ini"));
  ini.EraseSections({"a", "b"});
  EXPECT_EQ(FilesIn(), 0u);
}

TEST_F(IniWrite, WriteStringsThatFailsLeavesTheFileAsItWas) {
  const std::string path = Path("f.ini");
  Put(path, "[Main]\r\nTime=1\r\n");
  brsm_test::FaultFilePort failing;
  // Makes the replacement of the file fail, so the new content never takes the place of the old.
  failing.fail_replace = true;
  IniFile ini(failing, path);
  EXPECT_THROW(ini.WriteStrings("s", {{"title", "A"}, {"pln", "0"}}), brsm::IniWriteError);
  EXPECT_EQ(Get(path), "[Main]\r\nTime=1\r\n");
}

}  // namespace

// A write keeps the content it wrote as its copy of the file, without parsing all of it again
// (a key or a section added after the last line, a section erased). The copy must serve every
// later operation as the file parsed afresh does: the same reads, and the same bytes from the
// writes that follow it.
TEST_F(IniWrite, CopyKeptAfterAWriteServesAsTheFileParsedAfresh) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  // The number of values picks the call under test: none erases the section, one goes through
  // WriteString, more go through WriteStrings.
  struct Case {
    const char* what;
    std::string before;
    std::string section;
    Values values;  // empty: erase the section
  };
  const std::string three = "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[A]\r\nk=3\r\n";
  const Case cases[] = {
      {"key after a last line without a line end", "[a]\r\nk=1", "a", {{"n", "2"}}},
      {"section after a last line without a line end", "[a]\r\nk=1", "b", {{"n", "2"}}},
      {"section after a last line of blanks", "[a]\r\nk=1\r\n  \t", "b", {{"n", "2"}}},
      {"key after a header without a line end", "[a]", "a", {{"k", "1"}}},
      {"key after a CR line end", "[a]\rk=1\r", "a", {{"n", "2"}}},
      {"keys of a new section in one step, unended", "[a]\r\nk=1  ", "b",
       {{"n", "2"}, {"k", "3"}, {"N", "4"}}},
      {"erase the first of two sections of a name", three, "A", {}},
      {"erase between them", three, "b", {}},
      {"erase the last, unended", "[a]\r\nk=1\r\n[b]\r\nk=2", "b", {}},
      {"erase among LF and CR lines", "x=0\n[a]\rk=1\r\r[b]\nk=2\n;c\n[c]\r\nk=3", "b", {}},
      {"erase after a byte-order mark", "\xEF\xBB\xBF[a]\r\nk=1\r\n[b]\r\nk=2\r\n", "a", {}},
      {"erase the only section", "[a]\r\nk=1\r\n", "a", {}},
  };
  for (const Case& c : cases) {
    const std::string kept_path = Path("kept.ini"), fresh_path = Path("fresh.ini");
    Put(kept_path, c.before);
    IniFile kept(files_, kept_path);
    kept.SectionExists("a");  // the copy that the write starts from
    if (c.values.empty()) {
      kept.EraseSection(c.section);
    } else if (c.values.size() == 1) {
      kept.WriteString(c.section, c.values[0].first, c.values[0].second);
    } else {
      kept.WriteStrings(c.section, c.values);
    }
    // The second file gets the bytes just written, and its IniFile has to parse them from the
    // start. Any difference from here on comes from the copy that the first object kept.
    Put(fresh_path, Get(kept_path));
    IniFile fresh(files_, fresh_path);
    const std::vector<std::string> names = fresh.ReadSections();
    EXPECT_EQ(kept.ReadSections(), names) << c.what;
    for (const std::string& s : names) {
      for (const char* key : {"k", "n", "x"}) {
        EXPECT_EQ(kept.ReadString(s, key, "-"), fresh.ReadString(s, key, "-"))
            << c.what << ": [" << s << "] " << key;
      }
    }
    // The writes that follow land in the same places.
    auto same = [&](const char* step) {
      EXPECT_EQ(Get(kept_path), Get(fresh_path)) << c.what << ", then " << step;
    };
    // Where two sections share a name, both rounds land in the first of them. After erasing [b]
    // from the three sections the names are a and A, so z=a is written first and then replaced by
    // z=A.
    for (const std::string& s : names) {
      kept.WriteString(s, "z", s);
      fresh.WriteString(s, "z", s);
      same("a key added to each section");
      // A section that has no k yet gets one added here, so both ways of changing a line are
      // covered.
      kept.WriteString(s, "k", "9");
      fresh.WriteString(s, "k", "9");
      same("a value replaced");
    }
    kept.WriteString("new", "k", "1");
    fresh.WriteString("new", "k", "1");
    same("a section added");
    // Erasing repeats until no section of that name is left, as one call removes only one. The
    // check for an empty list comes first because the row that erases the only section leaves no
    // name to index.
    while (!names.empty() && kept.SectionExists(names[0])) {
      kept.EraseSection(names[0]);
      fresh.EraseSection(names[0]);
      same("the first section's name erased");
    }
  }
}

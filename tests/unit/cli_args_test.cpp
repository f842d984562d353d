// The terminal tool's argument parser: argv in, the options and operands out, or the one line
// that names what is wrong.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "args.h"

namespace {

using brsm::cli::CommandSpec;
using brsm::cli::ParseArgs;
using brsm::cli::ParseOutcome;

const CommandSpec kLs{"brasmolt", "ls", {{"--json", false}, {"--codepage", true}}};

using Words = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

TEST(CliArgs, ParsesOptionsAndOperands) {
  const struct {
    Words argv;
    bool help;
    std::set<std::string> flags;
    Values values;
    Words operands;
  } cases[] = {
      {{}, false, {}, {}, {}},
      {{"comp"}, false, {}, {}, {"comp"}},
      // Options anywhere among the operands, the value in the same word or the next.
      {{"comp", "--json", "--codepage", "1251"}, false, {"--json"}, {{"--codepage", "1251"}}, {"comp"}},
      {{"--codepage=utf-8", "comp"}, false, {}, {{"--codepage", "utf-8"}}, {"comp"}},
      {{"--codepage=", "comp"}, false, {}, {{"--codepage", ""}}, {"comp"}},
      {{"--codepage=a=b"}, false, {}, {{"--codepage", "a=b"}}, {}},
      // The next word is the value even when it looks like an option.
      {{"--codepage", "--json"}, false, {}, {{"--codepage", "--json"}}, {}},
      {{"--codepage", "1250", "--codepage", "1251"}, false, {}, {{"--codepage", "1251"}}, {}},
      {{"--json", "--json"}, false, {"--json"}, {}, {}},
      // After "--" every word is an operand; "-" and "" always are.
      {{"--", "--json", "-h", "--frob"}, false, {}, {}, {"--json", "-h", "--frob"}},
      {{"-", ""}, false, {}, {}, {"-", ""}},
      // Help, short or long, on its own or after other words; what follows is not looked at.
      {{"-h"}, true, {}, {}, {}},
      {{"comp", "--help", "--frob"}, true, {}, {}, {"comp"}},
      {{"--", "--help"}, false, {}, {}, {"--help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    const ParseOutcome r = ParseArgs(kLs, c.argv);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.args.help, c.help);
    EXPECT_EQ(r.args.flags, c.flags);
    EXPECT_EQ(r.args.values, c.values);
    EXPECT_EQ(r.args.operands, c.operands);
  }
}

TEST(CliArgs, NamesAWrongOptionInOneLine) {
  const struct {
    Words argv;
    std::string error;
  } cases[] = {
      {{"comp", "--frob"}, "brasmolt ls: unknown option '--frob'; see 'brasmolt ls --help'"},
      {{"--frob=1"}, "brasmolt ls: unknown option '--frob'; see 'brasmolt ls --help'"},
      {{"-x", "comp"}, "brasmolt ls: unknown option '-x'; see 'brasmolt ls --help'"},
      {{"--JSON"}, "brasmolt ls: unknown option '--JSON'; see 'brasmolt ls --help'"},
      {{"--js"}, "brasmolt ls: unknown option '--js'; see 'brasmolt ls --help'"},
      {{"comp", "--codepage"},
       "brasmolt ls: option '--codepage' needs a value; see 'brasmolt ls --help'"},
      {{"--json=yes"}, "brasmolt ls: option '--json' takes no value; see 'brasmolt ls --help'"},
      {{"--help=1"}, "brasmolt ls: option '--help' takes no value; see 'brasmolt ls --help'"},
      // The first wrong word is the one named, even before a help.
      {{"--frob", "--help"}, "brasmolt ls: unknown option '--frob'; see 'brasmolt ls --help'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    const ParseOutcome r = ParseArgs(kLs, c.argv);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.exitCode, 2);
  }
}

// A command whose operands are data: the first operand ends the options.
TEST(CliArgs, OptionsFirstLeavesDataAlone) {
  const CommandSpec ini{"brsm_testcli", "ini", {}, true};
  ParseOutcome r = ParseArgs(ini, {"getint", "f.ini", "s", "k", "-1", "--help"});
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.args.help);
  EXPECT_EQ(r.args.operands, (Words{"getint", "f.ini", "s", "k", "-1", "--help"}));
  EXPECT_TRUE(ParseArgs(ini, {"--help"}).args.help);
  r = ParseArgs(ini, {"-1"});
  EXPECT_EQ(r.error, "brsm_testcli ini: unknown option '-1'; see 'brsm_testcli ini --help'");
}

}  // namespace

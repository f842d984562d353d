// The one argument parser of the terminal tool's commands (and of the test driver that shares
// the tool's platform layer).
//
//   --opt=value and --opt value   an option that takes a value
//   --flag                        an option that takes none
//   -h, --help                    the command's help, on every command (what follows is
//                                 not looked at)
//   --                            the end of the options: what follows is an operand
//   -                             an operand (as any word that does not start with '-')
//
// Options and operands may come in any order, unless the command's operands are data of their
// own (optionsFirst): then the first operand ends the options. An option given twice keeps its
// last value. A wrong option is one line for stderr and the exit code 2, for instance
//   brasmolt ls: unknown option '--frob'; see 'brasmolt ls --help'
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace brsm::cli {

struct OptionSpec {
  const char* name;  // "--json"
  bool takesValue;
};

struct CommandSpec {
  const char* program;  // "brasmolt"
  const char* name;     // "ls"
  std::vector<OptionSpec> options;
  bool optionsFirst = false;
};

struct ParsedArgs {
  bool help = false;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  std::vector<std::string> operands;

  bool Has(const std::string& option) const {
    return flags.count(option) > 0 || values.count(option) > 0;
  }
  // The option's value; "" when it was not given.
  std::string Value(const std::string& option) const {
    auto it = values.find(option);
    return it == values.end() ? std::string() : it->second;
  }
};

struct ParseOutcome {
  bool ok = false;
  ParsedArgs args;
  std::string error;  // the line for stderr, without its line break, when !ok
  int exitCode = 0;   // 2 when !ok
};

ParseOutcome ParseArgs(const CommandSpec& syntax, const std::vector<std::string>& argv);

// Parses a command's arguments; on a wrong option writes the line on stderr and returns false
// (the command then ends with exit code 2).
bool ParseOrSay(const CommandSpec& syntax, int argc, char** argv, ParsedArgs* out);

// A program of several commands ("brasmolt ls ..."): its commands, and main's whole work. The
// command that argv[1] names runs on the arguments after it; -h/--help prints the usage (exit
// 0); no command or an unknown one prints it to stderr (exit 2). A program with a version also
// answers -V/--version with "PROGRAM VERSION" (exit 0), and its usage says so.
struct SubCommand {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};
int RunSubCommand(const char* program, const std::vector<SubCommand>& commands, int argc,
                  char** argv, const char* version = nullptr);

}  // namespace brsm::cli

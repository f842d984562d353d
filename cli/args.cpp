/*
 * Sorts a command's words into flags, values and operands by its CommandSpec, and starts the
 * command that a program's first argument names. RunSubCommand drops the program and command names
 * and hands the rest to the command, which can pass them to ParseOrSay. That prints the error
 * ParseArgs returns; ParseArgs itself writes nothing. No state is kept between calls.
 */
#include "args.h"

#include <cstdio>
#include <cstring>

namespace brsm::cli {
namespace {

const OptionSpec* Find(const CommandSpec& syntax, const std::string& name) {
  for (const OptionSpec& o : syntax.options) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

ParseOutcome Wrong(const CommandSpec& syntax, const std::string& what) {
  ParseOutcome r;
  const std::string command = std::string(syntax.program) + " " + syntax.name;
  r.error = command + ": " + what + "; see '" + command + " --help'";
  r.exitCode = 2;
  return r;
}

}  // namespace

ParseOutcome ParseArgs(const CommandSpec& syntax, const std::vector<std::string>& argv) {
  ParseOutcome r;
  ParsedArgs& a = r.args;
  bool options = true;
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    // A lone "-" and an empty word land here as operands; once options is false, so does "--"
    // itself.
    if (!options || word.size() < 2 || word[0] != '-') {
      a.operands.push_back(word);
      if (syntax.optionsFirst) options = false;
      continue;
    }
    if (word == "--") {
      options = false;
      continue;
    }
    // Only words starting with "--" split, at the first '=': "--codepage=a=b" gives "--codepage"
    // and "a=b", while "-x=1" is looked up whole. With npos, substr takes the entire word.
    const size_t eq = word[1] == '-' ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, eq);
    if (name == "-h" || name == "--help") {
      if (eq != std::string::npos) return Wrong(syntax, "option '" + name + "' takes no value");
      a.help = true;  // the help says it all: the rest is not looked at
      // Ends with ok set, but a wrong option earlier in the line has already returned its error.
      break;
    }
    const OptionSpec* o = Find(syntax, name);
    if (!o) return Wrong(syntax, "unknown option '" + name + "'");
    if (!o->takesValue) {
      if (eq != std::string::npos) return Wrong(syntax, "option '" + name + "' takes no value");
      a.flags.insert(name);
    } else if (eq != std::string::npos) {
      a.values[name] = word.substr(eq + 1);
    } else if (i + 1 < argv.size()) {
      // The next word is the value whatever it looks like, even "--" or "-h"; ++i keeps the loop
      // from reading it again.
      a.values[name] = argv[++i];
    } else {
      return Wrong(syntax, "option '" + name + "' needs a value");
    }
  }
  r.ok = true;
  return r;
}

bool ParseOrSay(const CommandSpec& syntax, int argc, char** argv, ParsedArgs* out) {
  ParseOutcome r = ParseArgs(syntax, std::vector<std::string>(argv, argv + argc));
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return false;
  }
  *out = std::move(r.args);
  return true;
}

namespace {

void SubCommandUsage(const char* program, const std::vector<SubCommand>& commands,
                     const char* version, FILE* out) {
  std::fprintf(out, "usage: %s COMMAND [ARGS...]   (%s COMMAND --help)\n", program, program);
  if (version) std::fprintf(out, "   or: %s --version   (-V for short)\n", program);
  for (const SubCommand& c : commands) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
  std::fprintf(out, "exit codes: 0 done, 1 a failure it reports on stderr, 2 wrong usage\n");
}

}  // namespace

int RunSubCommand(const char* program, const std::vector<SubCommand>& commands, int argc,
                  char** argv, const char* version) {
  if (argc < 2) {
    SubCommandUsage(program, commands, version, stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    SubCommandUsage(program, commands, version, stdout);
    return 0;
  }
  if (version && (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V"))) {
    std::printf("%s %s\n", program, version);
    return 0;
  }
  for (const SubCommand& c : commands) {
    // For "brasmolt new music" argc is 3, so the command gets 1 and an argv starting at "music".
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "%s: unknown command '%s'\n", program, argv[1]);
  SubCommandUsage(program, commands, version, stderr);
  return 2;
}

}  // namespace brsm::cli

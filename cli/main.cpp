// brasmolt: the command-line tool over the same core as the Windows deliverables.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* summary;
};

const Command kCommands[] = {
    {"info", brsm::cli::RunInfo, "print what the MP3 reader finds in files"},
    {"new", brsm::cli::RunNew, "make a compilation folder's play list"},
    {"add", brsm::cli::RunAdd, "add songs to a compilation as Add Song does"},
    {"import", brsm::cli::RunImport, "add the songs of another player's M3U or M3U8 list"},
    {"ls", brsm::cli::RunLs, "list a compilation with its totals as the main window does"},
    {"rm", brsm::cli::RunRm, "erase one entry of a compilation as Delete Song does"},
    {"prune", brsm::cli::RunPrune, "erase the entries of a compilation whose files are gone"},
    {"copy", brsm::cli::RunCopy, "copy the songs of a compilation play list into its folder"},
};

void Usage(FILE* out) {
  std::fprintf(out, "usage: brasmolt COMMAND [ARGS...]   (brasmolt COMMAND --help)\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
  std::fprintf(out, "exit codes: 0 done, 1 a failure it reports on stderr, 2 wrong usage\n");
}

}  // namespace

int main(int argc, char** argv) {
  brsm::cli::BinaryOutput();
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "brasmolt: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}

// brsm_testcli: what the tests need from the core besides the terminal tool (the INI layer and
// the play list's entries as they are stored), over the same ports as `brasmolt`.
#include <cstdio>
#include <cstring>

#include "platform.h"
#include "testcli.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* summary;
};

const Command kCommands[] = {
    {"ini", brsm::testcli::RunIni, "read and write INI files as the play list does"},
    {"playlist", brsm::testcli::RunPlaylist, "print the entries of a compilation play list"},
};

void Usage(FILE* out) {
  std::fprintf(out, "usage: brsm_testcli COMMAND [ARGS...]   (brsm_testcli COMMAND --help)\n");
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
  std::fprintf(stderr, "brsm_testcli: unknown command '%s'\n", argv[1]);
  Usage(stderr);
  return 2;
}

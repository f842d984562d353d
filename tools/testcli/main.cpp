// brsm_testcli: what the tests need from the core besides the terminal tool (the INI layer and
// the play list's entries as they are stored), over the same ports as `brasmolt`.
#include "args.h"
#include "platform.h"
#include "testcli.h"

int main(int argc, char** argv) {
  brsm::cli::BinaryOutput();
  static const std::vector<brsm::cli::SubCommand> kCommands = {
      {"ini", brsm::testcli::RunIni, "read and write INI files as the play list does"},
      {"playlist", brsm::testcli::RunPlaylist, "print the entries of a compilation play list"},
  };
  return brsm::cli::RunSubCommand("brsm_testcli", kCommands, argc, argv);
}

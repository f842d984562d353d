// brasmolt: the command-line tool over the same core as the Windows deliverables.
#include <cstdio>
#include <exception>
#include <new>

#include "args.h"
#include "commands.h"
#include "platform.h"

namespace {

int Run(int argc, char** argv) {
  brsm::cli::BinaryOutput();
  brsm::cli::TerminalOutput();
  std::vector<std::string> args = brsm::cli::Arguments(argc, argv);
  std::vector<char*> arg;
  for (std::string& a : args) arg.push_back(&a[0]);
  arg.push_back(nullptr);
  static const std::vector<brsm::cli::SubCommand> kCommands = {
      {"info", brsm::cli::RunInfo, "print what the MP3 reader finds in files"},
      {"new", brsm::cli::RunNew, "make a compilation folder's play list"},
      {"add", brsm::cli::RunAdd, "add songs to a compilation as Add Song does"},
      {"import", brsm::cli::RunImport, "add the songs of another player's M3U or M3U8 list"},
      {"ls", brsm::cli::RunLs, "list a compilation with its totals as the main window does"},
      {"rm", brsm::cli::RunRm, "erase entries of a compilation as Delete Song does"},
      {"prune", brsm::cli::RunPrune, "erase the entries of a compilation whose files are gone"},
      {"copy", brsm::cli::RunCopy, "copy the songs of a compilation play list into its folder"},
  };
  // The release's version comes from the build (the project's version).
  return brsm::cli::RunSubCommand("brasmolt", kCommands, static_cast<int>(args.size()),
                                  arg.data(), BRSM_VERSION);
}

}  // namespace

// Every file is written beside its place and put there in one step, so a command that ends here
// leaves each file as it was (or as its last finished step left it); what a copy had under way is
// in its run's record, for the next run to remove.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("brasmolt: out of memory; stopped\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brasmolt: %s; stopped\n", e.what());
  }
  return 1;
}

// Subcommands of the `brasmolt` command-line tool. Each takes the arguments after its own name
// (read by the one parser of args.h) and returns the exit code: 0 done, 1 failure (one line on
// stderr), 2 wrong usage.
#pragma once

namespace brsm::cli {

inline constexpr char kProgram[] = "brasmolt";

int RunInfo(int argc, char** argv);
// The copy run in a terminal.
int RunCopy(int argc, char** argv);
// The compilation: its play list made, songs added, listed and removed, another player's list
// imported, the entries whose files are gone erased.
int RunNew(int argc, char** argv);
int RunAdd(int argc, char** argv);
int RunLs(int argc, char** argv);
int RunRm(int argc, char** argv);
int RunImport(int argc, char** argv);
int RunPrune(int argc, char** argv);

}  // namespace brsm::cli

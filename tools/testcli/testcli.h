// Commands of brsm_testcli, the tests' driver of the play list's INI layer. Each takes the
// arguments after its own name and returns the exit code: 0 done, 1 failure, 2 wrong usage.
#pragma once

namespace brsm::testcli {

inline constexpr char kProgram[] = "brsm_testcli";

int RunIni(int argc, char** argv);
int RunPlaylist(int argc, char** argv);

}  // namespace brsm::testcli

/*
 * Placeholders for the ini and playlist commands: each reports on stderr and returns 1.
 */
#include <cstdio>

#include "commands.h"

namespace brsm::cli {

int RunIni(int, char**) {
  std::fprintf(stderr, "brasmolt ini: not built yet\n");
  return 1;
}

int RunPlaylist(int, char**) {
  std::fprintf(stderr, "brasmolt playlist: not built yet\n");
  return 1;
}

}  // namespace brsm::cli

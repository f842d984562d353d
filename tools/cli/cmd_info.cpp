/*
 * Placeholder for the info command: reports on stderr and returns 1.
 */
#include <cstdio>

#include "commands.h"

namespace brsm::cli {

int RunInfo(int, char**) {
  std::fprintf(stderr, "brasmolt info: not built yet\n");
  return 1;
}

}  // namespace brsm::cli

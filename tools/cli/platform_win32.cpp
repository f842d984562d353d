/*
 * Hands out one lazily built object per port; switching the output streams to binary must come
 * before printing bytes that have to stay exact.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform.h"
#include "win_ports.h"

namespace brsm::cli {

FilePort& Files() {
  static WinFilePort files;
  return files;
}

ClockPort& Clock() {
  static WinClockPort clock;
  return clock;
}

RandomPort& Random() {
  static LcgRandomPort random;
  return random;
}

void BinaryOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace brsm::cli

/*
 * Supplies the command-line tool's ports as function-local statics, each built on first use and
 * shared by all later callers.
 */
#include "brasmolt/posix_ports.h"
#include "platform.h"

namespace brsm::cli {

FilePort& Files() {
  static PosixFilePort files;
  return files;
}

ClockPort& Clock() {
  static PosixClockPort clock;
  return clock;
}

RandomPort& Random() {
  static LcgRandomPort random;
  return random;
}

void BinaryOutput() {}

}  // namespace brsm::cli

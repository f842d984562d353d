// The ports the command-line tool runs on: the POSIX ones on Linux (platform_posix.cpp), the
// Windows ones in the Windows build (platform_win32.cpp). The same commands run over both.
#pragma once

#include "brasmolt/ports.h"

namespace brsm::cli {

FilePort& Files();
ClockPort& Clock();
RandomPort& Random();

// Makes standard output carry bytes unchanged (no CR added before LF on Windows).
void BinaryOutput();

}  // namespace brsm::cli

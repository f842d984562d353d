// The launcher process on Windows, shared by brasmoltv20.exe and the fixture launchers that the
// tests build from the same code with another registry.
#pragma once

#include "brasmolt/filetype.h"

namespace brsm {

// Reads the command line, runs the launcher and returns its exit code. An error that nobody
// handled ends it with the "Application Error" box and exit code 1.
int LauncherMain(RegistryPort& registry) noexcept;

}  // namespace brsm

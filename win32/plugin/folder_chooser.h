// The shell's folder browser, the one way the library lets the user pick a folder.
#pragma once

#include <windows.h>

#include <string>

namespace brsm {

// Shows the modal folder browser over owner (or none) with title above the tree; the chosen
// file-system folder, without a trailing '\' except for a drive's root, or "" when the user
// cancelled or the choice has no file-system path.
std::string BrowseFolder(HWND owner, const char* title);

}  // namespace brsm

// The plug-in library's process-wide state: one instance each, living as long as the library.
#pragma once

#include <windows.h>

#include "brasmolt/compilation.h"  // MainOpt, WindowClosed
#include "winamp_vis.h"

namespace brsm {

class TxMain;
class TxAbout;
class Tfcopy;

extern HINSTANCE LibraryInstance;  // this library's module handle
extern TxMain* xMain;              // the main window, from Init to Quit
extern TxAbout* xAbout;            // the about window while Config shows it
extern Tfcopy* fcopy;              // the copy window

}  // namespace brsm

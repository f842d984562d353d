// The export InitDLL: the copy manager of the launcher's "copymgr" command. A library of its own
// code with other ports puts another file in place of this one (brsm_add_plugin ... INITDLL).
#include <windows.h>

#include <type_traits>

#include "brsm_exports.h"
#include "copy_window.h"
#include "win_ports.h"

extern "C" {

// Runs the copy window on a play list and returns when it has closed.
__declspec(dllexport) void BRSM_EXPORT_CALL InitDLL(const char* playlistPath) {
  brsm::WinFilePort files;
  brsm::InitDllMain(playlistPath, files);
}

}  // extern "C"

static_assert(std::is_same<decltype(&InitDLL), InitDllProc>::value,
              "InitDLL must match the launcher's declaration");

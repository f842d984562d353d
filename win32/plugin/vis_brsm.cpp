// vis_brsm.dll: the visualization module that Winamp loads, and the library's exports.
#include <windows.h>

#include <type_traits>

#include "brsm_exports.h"
#include "copy_window.h"
#include "main_window.h"
#include "plugin_globals.h"
#include "winamp_vis.h"

namespace brsm {

HINSTANCE LibraryInstance = nullptr;
TxMain* xMain = nullptr;
bool WindowClosed = false;

namespace {

void WINAMP_VIS_CALL Config(winampVisModule*) {}

int WINAMP_VIS_CALL Init(winampVisModule* module) {
  if (!xMain) xMain = TxMain::Create(LibraryInstance);
  if (xMain) {
    xMain->VisModule = module;
    xMain->Show();
  }
  return 0;
}

int WINAMP_VIS_CALL Render(winampVisModule* module) {
  if (xMain) xMain->VisModule = module;
  return WindowClosed ? 1 : 0;
}

void WINAMP_VIS_CALL Quit(winampVisModule*) {
  delete xMain;
  xMain = nullptr;
}

char kDescription[] = "brasmolt v2.0 by Quorvane";
char kModuleDescription[] = "brasmolt - Play List";

winampVisModule VisModuleRecord = {
    kModuleDescription, nullptr, nullptr, 0, 0, 1000, 10, 0, 0, {}, {}, Config, Init, Render,
    Quit, nullptr};

winampVisModule* WINAMP_VIS_CALL GetModule(int index) {
  return index == 0 ? &VisModuleRecord : nullptr;
}

winampVisHeader VisHeader = {WINAMP_VIS_HEADER_VERSION, kDescription, GetModule};

}  // namespace
}  // namespace brsm

extern "C" {

__declspec(dllexport) winampVisHeader* WINAMP_VIS_CALL winampVisGetHeader(void) {
  return &brsm::VisHeader;
}

// The copy manager: runs the copy window on a play list and returns when it has closed.
__declspec(dllexport) void BRSM_EXPORT_CALL InitDLL(const char* playlistPath) {
  brsm::RunInitDLL(playlistPath);
}

// Lets the user choose a folder; empty when none was chosen.
__declspec(dllexport) const char* BRSM_EXPORT_CALL InstallDirectory(void) { return ""; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    brsm::LibraryInstance = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

}  // extern "C"

// The launcher binds these two through the types of the shared header: keep them identical.
static_assert(std::is_same<decltype(&InitDLL), InitDllProc>::value,
              "InitDLL must match the launcher's declaration");
static_assert(std::is_same<decltype(&InstallDirectory), InstallDirectoryProc>::value,
              "InstallDirectory must match the launcher's declaration");

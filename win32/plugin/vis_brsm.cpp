// vis_brsm.dll: the visualization module that Winamp loads, and the library's exports (InitDLL
// in init_dll.cpp).
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "about_window.h"
#include "brasmolt/compilation.h"
#include "brasmolt/mp3info.h"
#include "brsm_exports.h"
#include "copy_window.h"
#include "export_guard.h"
#include "folder_chooser.h"
#include "main_window.h"
#include "plugin_globals.h"
#include "winamp_vis.h"

namespace brsm {

HINSTANCE LibraryInstance = nullptr;
TxMain* xMain = nullptr;
TxAbout* xAbout = nullptr;

namespace {

// The main window, held from Init to Quit; xMain names it meanwhile.
std::unique_ptr<TxMain> MainWindow;

// Shows the about window modally, built afresh, and destroys it once the user has closed it.
// The host may call it at any time, with or without the main window.
void WINAMP_VIS_CALL Config(winampVisModule*) {
  if (xAbout) {  // asked again while it is open
    xAbout->Activate();
    return;
  }
  std::unique_ptr<TxAbout> about = TxAbout::Create(LibraryInstance);
  if (!about) return;
  xAbout = about.get();
  struct Forget {
    ~Forget() { xAbout = nullptr; }
  } forget;
  about->ShowModal();
}

// A second Init while the window exists shows that same window again: one window per library.
int WINAMP_VIS_CALL Init(winampVisModule* module) {
  if (!V3Tag) CreateV3Tag();
  if (!MainWindow) {
    MainWindow = TxMain::Create(LibraryInstance);
    xMain = MainWindow.get();
  }
  if (xMain) {
    xMain->VisModule = module;
    xMain->Show();
  }
  return 0;
}

// Without a window (before Init, after Quit) only the close flag answers.
int WINAMP_VIS_CALL Render(winampVisModule* module) {
  if (xMain) xMain->VisModule = module;
  return RenderResult(xMain ? &xMain->Logic() : nullptr);
}

void WINAMP_VIS_CALL Quit(winampVisModule*) {
  FreeV3Tag();
  MainWindow.reset();
  xMain = nullptr;
}

// What Winamp calls: the module functions above, with no error leaving the library. A failed
// Init or Render tells Winamp to end the module.
void WINAMP_VIS_CALL GuardedConfig(winampVisModule* m) { Guarded([&] { Config(m); }); }
int WINAMP_VIS_CALL GuardedInit(winampVisModule* m) { return Guarded(1, [&] { return Init(m); }); }
int WINAMP_VIS_CALL GuardedRender(winampVisModule* m) {
  return Guarded(1, [&] { return Render(m); });
}
void WINAMP_VIS_CALL GuardedQuit(winampVisModule* m) { Guarded([&] { Quit(m); }); }

char kDescription[] = "brasmolt v2.0 by Quorvane";
char kModuleDescription[] = "brasmolt - Play List";

winampVisModule VisModuleRecord = {
    kModuleDescription, nullptr, nullptr, 0, 0, 1000, 10, 0, 0, {}, {}, GuardedConfig, GuardedInit,
    GuardedRender, GuardedQuit, nullptr};

winampVisModule* WINAMP_VIS_CALL GetModule(int index) {
  return index == 0 ? &VisModuleRecord : nullptr;
}

winampVisHeader VisHeader = {WINAMP_VIS_HEADER_VERSION, kDescription, GetModule};

void LeaveMainWindow() { (void)MainWindow.release(); }

// The folder that InstallDirectory chose last: its text stays put until the next call.
std::string InstallFolder;

}  // namespace
}  // namespace brsm

extern "C" {

__declspec(dllexport) winampVisHeader* WINAMP_VIS_CALL winampVisGetHeader(void) {
  return &brsm::VisHeader;
}

// Lets the user choose the Winamp folder; empty when none was chosen, never a null pointer.
__declspec(dllexport) const char* BRSM_EXPORT_CALL InstallDirectory(void) {
  return brsm::Guarded<const char*>("", [] {
    brsm::InstallFolder = brsm::BrowseFolder(nullptr, "Select Winamp Directory:");
    return brsm::InstallFolder.c_str();
  });
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    brsm::LibraryInstance = instance;
    DisableThreadLibraryCalls(instance);
  }
  // A host that unloads the library without Quit keeps the main window: no window is destroyed
  // under the loader's lock, nor while the system takes an ending process apart.
  if (reason == DLL_PROCESS_DETACH) brsm::LeaveMainWindow();
  return TRUE;
}

}  // extern "C"

// The launcher binds InitDLL (init_dll.cpp) and this one through the types of the shared header:
// keep them identical.
static_assert(std::is_same<decltype(&InstallDirectory), InstallDirectoryProc>::value,
              "InstallDirectory must match the launcher's declaration");

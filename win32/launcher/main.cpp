// brasmoltv20.exe: a windowed program without a window of its own. It writes the plug-in library
// that it carries beside itself, loads it and runs one command (see brasmolt/launcher.h).
#include <windows.h>

#include "launcher_app.h"
#include "win_registry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  brsm::WinRegistryPort registry;
  return brsm::LauncherMain(registry);
}

// brasmoltv20.exe: a windowed program without a window of its own. It writes the plug-in library
// that it carries beside itself, loads it and runs one command (see brasmolt/launcher.h).
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "brasmolt/launcher.h"
#include "brsm_exports.h"
#include "win_ports.h"

namespace brsm {
namespace {

class WinLauncherPlatform : public LauncherPlatform {
 public:
  std::string WindowsFolder() override {
    char buf[MAX_PATH] = {};
    GetWindowsDirectoryA(buf, sizeof buf);
    return buf;
  }

  bool WriteLibrary(const std::string& path) override {
    HRSRC res = FindResourceA(nullptr, "vis_dll", "DLL");
    if (!res) return false;
    HGLOBAL loaded = LoadResource(nullptr, res);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(nullptr, res);
    if (!bytes || size == 0) return false;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(h, bytes, size, &written, nullptr) && written == size;
    ok = CloseHandle(h) && ok;
    return ok;
  }

  bool LoadPluginLibrary(const std::string& path) override {
    library_ = LoadLibraryA(path.c_str());
    return library_ != nullptr;
  }

  bool BindExport(const char* name) override {
    FARPROC proc = GetProcAddress(library_, name);
    if (!proc) return false;
    if (std::string(name) == "InitDLL") initDll_ = reinterpret_cast<InitDllProc>(reinterpret_cast<void*>(proc));
    if (std::string(name) == "InstallDirectory")
      installDirectory_ = reinterpret_cast<InstallDirectoryProc>(reinterpret_cast<void*>(proc));
    return true;
  }

  void InitDll(const std::string& playlist) override { initDll_(playlist.c_str()); }

  std::string InstallDirectory() {
    const char* folder = installDirectory_();
    return folder ? folder : "";
  }

  void UnloadPluginLibrary() override {
    FreeLibrary(library_);
    library_ = nullptr;
  }

  void RemoveFile(const std::string& path) override { DeleteFileA(path.c_str()); }

 private:
  HMODULE library_ = nullptr;
  InitDllProc initDll_ = nullptr;
  InstallDirectoryProc installDirectory_ = nullptr;
};

std::string OwnPath() {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

int Run() {
  std::vector<std::string> params;
  for (int i = 1; i < __argc; ++i) params.emplace_back(__argv[i]);
  WinLauncherPlatform platform;
  WinMessageBoxPort boxes;
  LauncherCommands commands;
  return RunLauncher(params, OwnPath(), platform, boxes, commands);
}

}  // namespace
}  // namespace brsm

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    return brsm::Run();
  } catch (const std::exception& e) {
    // An error nobody handled: the process ends with the platform's kind of report.
    std::string text = std::string("Exception: ") + e.what();
    MessageBoxA(nullptr, text.c_str(), "Application Error", MB_ICONERROR | MB_OK | MB_TOPMOST);
    return 1;
  }
}

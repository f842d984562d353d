// The launcher's Windows side: the platform it runs on, the installation's file and shell
// operations, and the boundary that reports an error nobody handled.
#include "launcher_app.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "brasmolt/error_report.h"
#include "brasmolt/install.h"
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

  // Never alters a library file that another launcher has loaded: the system refuses to open a
  // loaded library for writing, so the write fails before it touches a byte.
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
    if (std::string(name) == "InitDLL")
      initDll_ = reinterpret_cast<InitDllProc>(reinterpret_cast<void*>(proc));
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

class WinInstallPlatform : public InstallPlatform {
 public:
  explicit WinInstallPlatform(WinLauncherPlatform& launcher) : launcher_(launcher) {}

  std::string InstallDirectory() override { return launcher_.InstallDirectory(); }

  bool IsFolder(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool IsFile(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  bool CopyOver(const std::string& from, const std::string& to) override {
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
  }

  // The program is named by its full path and its parameters are fixed texts: nothing the user
  // typed or a file held reaches this command line.
  void StartProgram(const std::string& program, const std::string& parameters,
                    const std::string& workingFolder) override {
    // The shell may hand the request to its extensions, which want COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteA(nullptr, "open", program.c_str(), parameters.c_str(), workingFolder.c_str(),
                  SW_SHOW);
    if (SUCCEEDED(com)) CoUninitialize();
  }

 private:
  WinLauncherPlatform& launcher_;
};

std::string OwnPath() {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

int Run(RegistryPort& registry) {
  std::vector<std::string> params;
  for (int i = 1; i < __argc; ++i) params.emplace_back(__argv[i]);
  const std::string ownPath = OwnPath();
  WinLauncherPlatform platform;
  WinInstallPlatform install(platform);
  WinMessageBoxPort boxes;
  LauncherCommands commands;
  commands.installPlugin = [&](const std::string& windowsFolder) {
    return InstallPlugin(windowsFolder, ownPath, install, boxes);
  };
  commands.registerFileType = [&] { RegisterFileType(ownPath, registry); };
  return RunLauncher(params, ownPath, platform, boxes, commands);
}

}  // namespace

int LauncherMain(RegistryPort& registry) noexcept {
  try {
    return Run(registry);
  } catch (...) {
    WinMessageBoxPort boxes;
    return ReportUnexpectedError(boxes);
  }
}

}  // namespace brsm

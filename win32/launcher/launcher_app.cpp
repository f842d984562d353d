// The launcher's Windows side: the platform it runs on, the installation's file and shell
// operations, and the boundary that reports an error nobody handled.
#include "launcher_app.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

  std::string TempFolder() override {
    char buf[MAX_PATH + 1] = {};
    DWORD n = GetTempPathA(sizeof buf, buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
  }

  unsigned long ProcessId() override { return GetCurrentProcessId(); }

  // A process that cannot be opened for a reason other than its absence (another user's, a
  // protected one) counts as running.
  bool ProcessRuns(unsigned long pid) override {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
  }

  std::vector<std::string> TempLibraryCandidates(const std::string& folder) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "vb*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }

  // A new file alone: a file that stands there (the user's own, one that another launcher has
  // loaded) is never written.
  bool WriteLibrary(const std::string& path) override {
    if (!Embedded()) return false;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes_, size_, &written, nullptr) && written == size_;
    if (!ok) {
      FILE_DISPOSITION_INFO gone = {TRUE};
      SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    return CloseHandle(h) && ok;
  }

  // The file is opened again for reading, sharing nothing but reading, and compared with the
  // embedded bytes; the system loads it while that handle keeps it from being written, renamed
  // or deleted, so what is loaded is what was written.
  bool LoadPluginLibrary(const std::string& path) override {
    if (!Embedded()) return false;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (HoldsEmbeddedBytes(h)) library_ = LoadLibraryA(path.c_str());
    CloseHandle(h);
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

  void RemoveLibrary(const std::string& path, bool ended) override {
    if (!Embedded()) return;
    // A leftover of an ended launcher: without sharing, so that a launcher that has the file
    // loaded, or any program that has it open, makes the open fail (write access too: Wine
    // compares other opens' access with this one's sharing only for an open that asks to write).
    // The file this run wrote: shared, as DeleteFile opens it, and tried again for about a second
    // while a program that does not share delete (a virus scanner) holds it.
    const DWORD access = GENERIC_READ | DELETE | (ended ? GENERIC_WRITE : 0);
    const DWORD share = ended ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const ULONGLONG start = GetTickCount64();
    HANDLE h = INVALID_HANDLE_VALUE;
    for (DWORD pause = 10;; pause = pause < 160 ? pause * 2 : pause) {
      h = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h != INVALID_HANDLE_VALUE || ended || GetLastError() != ERROR_SHARING_VIOLATION ||
          GetTickCount64() - start >= 1000)
        break;
      Sleep(pause);
    }
    if (h == INVALID_HANDLE_VALUE) return;
    if (HoldsEmbeddedBytes(h)) {
      FILE_DISPOSITION_INFO gone = {TRUE};
      SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    CloseHandle(h);
  }

 private:
  // Finds the embedded library once; false when the launcher carries none.
  bool Embedded() {
    if (bytes_) return true;
    HRSRC res = FindResourceA(nullptr, "vis_dll", "DLL");
    if (!res) return false;
    HGLOBAL loaded = LoadResource(nullptr, res);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    DWORD size = SizeofResource(nullptr, res);
    if (!bytes || size == 0) return false;
    bytes_ = bytes;
    size_ = size;
    return true;
  }

  bool HoldsEmbeddedBytes(HANDLE file) {
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart != static_cast<LONGLONG>(size_))
      return false;
    const char* expected = static_cast<const char*>(bytes_);
    std::vector<char> block(64 * 1024);
    for (DWORD done = 0; done < size_;) {
      DWORD want = static_cast<DWORD>(std::min<size_t>(block.size(), size_ - done));
      DWORD got = 0;
      if (!ReadFile(file, block.data(), want, &got, nullptr) || got != want) return false;
      if (std::memcmp(block.data(), expected + done, got) != 0) return false;
      done += got;
    }
    return true;
  }

  const void* bytes_ = nullptr;
  DWORD size_ = 0;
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
  commands.installPlugin = [&](const std::string& windowsFolder, const std::string& library) {
    return InstallPlugin(windowsFolder, ownPath, library, install, boxes);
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

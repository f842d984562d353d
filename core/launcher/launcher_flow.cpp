#include "brasmolt/launcher.h"
#include <cstddef>
#include <cstdio>
#include <string>

#include "brasmolt/winpath.h"

namespace brsm {

const char kLauncherCaption[] = "brasmolt v2.0 Control Engine";
const char kLibraryFileName[] = "vis_brsm.dll";

std::string TempLibraryName(unsigned long pid) {
  char name[32];
  std::snprintf(name, sizeof name, "vb%06lx.dll", pid);
  return name;
}

bool ParseTempLibraryName(const std::string& name, unsigned long& pid) {
  const std::string lower = LowerAscii(name);
  if (lower.size() < 12 || lower.size() > 14 || lower.compare(0, 2, "vb") != 0 ||
      lower.compare(lower.size() - 4, 4, ".dll") != 0) {
    return false;
  }
  const size_t digits = lower.size() - 6;  // between "vb" and ".dll"
  unsigned long value = 0;
  for (size_t i = 2; i < 2 + digits; ++i) {
    const char c = lower[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = value * 16 + static_cast<unsigned long>(digit);
  }
  // Only the form TempLibraryName writes: six digits, or more without a leading zero.
  if (digits > 6 && lower[2] == '0') return false;
  pid = value;
  return true;
}

void RemoveLeftoverLibraries(const std::string& folder, LauncherPlatform& platform) {
  const unsigned long self = platform.ProcessId();
  for (const std::string& name : platform.TempLibraryCandidates(folder)) {
    unsigned long pid = 0;
    if (!ParseTempLibraryName(name, pid)) continue;
    if (pid == self || !platform.ProcessRuns(pid)) platform.RemoveLibrary(folder + name, true);
  }
}

namespace {

void ErrorBox(MessageBoxPort& boxes, const std::string& text) {
  boxes.Show(text, kLauncherCaption, BoxIcon::Stop, BoxButtons::Ok);
}

// The temporary folder with one '\' at its end; "" when it is no full path.
std::string TempFolderOf(LauncherPlatform& platform) {
  std::string folder = platform.TempFolder();
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return IsFullPath(folder) ? folder : std::string();
}

}  // namespace

int RunLauncher(const std::vector<std::string>& params, const std::string& ownPath,
                LauncherPlatform& platform, MessageBoxPort& boxes,
                const LauncherCommands& commands) {
  const std::string windowsFolder = platform.WindowsFolder();
  if (params.empty()) {
    ErrorBox(boxes, "Invalid StartUp Parameters!");
    return 0;
  }

  const std::string tempFolder = TempFolderOf(platform);
  if (!tempFolder.empty()) RemoveLeftoverLibraries(tempFolder, platform);

  // The library is written, loaded and deleted through one path, the own path as the platform
  // gave it: in a folder that tells letter case apart, another form of it could name another
  // file. It is a new file: one that stands beside the launcher already (the user's own, the one
  // the release carries beside it, one that another launcher from the same folder has loaded)
  // is never written or deleted. A standard user may not write the Windows folder, where the
  // installed launcher lives. In either case the library goes into a file of this process's own
  // in the temporary folder.
  std::string library = FolderPart(ownPath, PathSeparators::kBackslashOrColon) + kLibraryFileName;
  if (!platform.WriteLibrary(library)) {
    library = tempFolder.empty() ? std::string()
                                 : tempFolder + TempLibraryName(platform.ProcessId());
    if (library.empty() || !platform.WriteLibrary(library)) {
      ErrorBox(boxes, "Error Installing vis_brsm.dll!\r\nProgram need write access!");
      return 1;
    }
  }
  // The messages name the file in lower case.
  const std::string lowerLibrary = LowerAscii(library);
  if (!IsFullPath(library) || !platform.LoadPluginLibrary(library)) {
    ErrorBox(boxes, "Error loading " + lowerLibrary);
    return 0;
  }
  if (!platform.BindExport("InitDLL")) {
    ErrorBox(boxes, "Failed to GetProcAddress for CopyMgr Function\r\nFilename:" + lowerLibrary);
    return 0;
  }
  if (!platform.BindExport("InstallDirectory")) {
    ErrorBox(boxes,
             "Failed to GetProcAddress for Install_Plugin Function\r\nFilename:" + lowerLibrary);
    return 0;
  }

  const std::string command = LowerAscii(params[0]);
  if (command == "/install" && commands.installPlugin) {
    if (!commands.installPlugin(windowsFolder, library)) return 0;
  }
  if (command == "copymgr") {
    platform.InitDll(params.size() > 1 ? params[1] : std::string());
  }
  if (command == "/register" && commands.registerFileType) {
    commands.registerFileType();
    boxes.Show("Extension .qsl registered!\r\nAll Install Procedures are ready!\r\nHave fun!",
               kLauncherCaption, BoxIcon::Information, BoxButtons::Ok);
  }

  platform.UnloadPluginLibrary();
  platform.RemoveLibrary(library, false);
  return 0;
}

}  // namespace brsm

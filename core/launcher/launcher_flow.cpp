#include "brasmolt/launcher.h"
#include <string>
#include <cstddef>

namespace brsm {

const char kLauncherCaption[] = "brasmolt v2.0 Control Engine";
const char kLibraryFileName[] = "vis_brsm.dll";

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string FileNameOf(const std::string& path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsFullPath(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
    const char d = path[0];
    return (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z');
  }
  return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

namespace {

void ErrorBox(MessageBoxPort& boxes, const std::string& text) {
  boxes.Show(text, kLauncherCaption, BoxIcon::Stop, BoxButtons::Ok);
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

  // Writing and the messages use the lower-cased own path; loading and deleting use it
  // unchanged. On a file system that ignores letter case both name one file.
  const std::string lowerLibrary = FolderOf(LowerAscii(ownPath)) + kLibraryFileName;
  const std::string library = FolderOf(ownPath) + kLibraryFileName;

  if (!platform.WriteLibrary(lowerLibrary)) {
    ErrorBox(boxes, "Error Installing vis_brsm.dll!\r\nProgram need write access!");
    return 1;
  }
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
    if (!commands.installPlugin(windowsFolder)) return 0;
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
  platform.RemoveFile(library);
  return 0;
}

}  // namespace brsm

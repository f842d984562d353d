// The launcher's run: write the embedded plug-in library beside the launcher, load it, bind its
// two exports, run the one command of the first parameter, unload and delete the library.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "brasmolt/ports.h"

namespace brsm {

extern const char kLauncherCaption[];  // "brasmolt v2.0 Control Engine"
extern const char kLibraryFileName[];  // "vis_brsm.dll"

// What the launcher needs of the platform besides message boxes.
class LauncherPlatform {
 public:
  virtual ~LauncherPlatform() = default;
  virtual std::string WindowsFolder() = 0;
  // Writes the embedded library's bytes to path, creating or replacing the file.
  virtual bool WriteLibrary(const std::string& path) = 0;
  virtual bool LoadPluginLibrary(const std::string& path) = 0;
  // Looks up an export of the loaded library by name and keeps its address.
  virtual bool BindExport(const char* name) = 0;
  // Calls the bound InitDLL; may end the process itself.
  virtual void InitDll(const std::string& playlist) = 0;
  virtual void UnloadPluginLibrary() = 0;
  // Deletes a file; the result is not looked at.
  virtual void RemoveFile(const std::string& path) = 0;
};

// The bodies of "/install" and "/register", which live in their own modules.
struct LauncherCommands {
  // Returns false when the user ended the installation with No.
  std::function<bool(const std::string& windowsFolder)> installPlugin;
  std::function<void()> registerFileType;
};

// Every ASCII letter A to Z made lower case; every other byte unchanged.
std::string LowerAscii(const std::string& text);
// The leading part of a path up to and including its last '\' or ':' ("" when it has neither).
std::string FolderOf(const std::string& path);
// The part of a path after its last '\' or ':'.
std::string FileNameOf(const std::string& path);
// True for a full path: a drive letter, a colon and a separator ("C:\x"), or a network or device
// path ("\\server\share\x"). A library is loaded by such a path only, never through the search
// path.
bool IsFullPath(const std::string& path);

// Runs the launcher with the parameters after parameter 0 and returns the exit code. Errors that
// the commands raise (std::exception) pass through to the caller, which reports them.
int RunLauncher(const std::vector<std::string>& params, const std::string& ownPath,
                LauncherPlatform& platform, MessageBoxPort& boxes,
                const LauncherCommands& commands);

}  // namespace brsm

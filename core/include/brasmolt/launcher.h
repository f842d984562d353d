// The launcher's run: write the embedded plug-in library beside the launcher as a new file (or,
// where that folder may not be written or a file of that name is there already, into a file of
// this process's own in the user's temporary folder), load it, bind its two exports, run the one
// command of the first parameter, unload and delete the library. It deletes no file that it
// cannot prove it made: the one it created, and a temporary library of a launcher that has ended
// that holds the library's own bytes.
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
  // The user's folder for temporary files; "" when the platform names none.
  virtual std::string TempFolder() = 0;
  virtual unsigned long ProcessId() = 0;
  // Whether a process with this id runs; true when that cannot be told.
  virtual bool ProcessRuns(unsigned long pid) = 0;
  // The names (without folder) of the files, not folders, in folder whose names could be a
  // temporary library's (a superset of them is fine).
  virtual std::vector<std::string> TempLibraryCandidates(const std::string& folder) = 0;
  // Creates a new file at path (nothing may stand there: a file that is there already is neither
  // written nor deleted) and writes the embedded library's bytes; the write handle is closed on
  // return. A file it created and could not write whole is removed again.
  virtual bool WriteLibrary(const std::string& path) = 0;
  // Loads the library at path (a full path) only while it still holds the bytes written: the
  // file is held open against writing, renaming and deletion from the check to the load.
  virtual bool LoadPluginLibrary(const std::string& path) = 0;
  // Looks up an export of the loaded library by name and keeps its address.
  virtual bool BindExport(const char* name) = 0;
  // Calls the bound InitDLL; may end the process itself.
  virtual void InitDll(const std::string& playlist) = 0;
  virtual void UnloadPluginLibrary() = 0;
  // Deletes the library file at path only when it holds the embedded library's bytes, through
  // the open that read them. The file this run wrote (`ended` false) is opened sharing with
  // others, and tried again for a moment while a program (a virus scanner) holds it; a
  // temporary library of a launcher that has ended is opened without any sharing, so that a
  // launcher that has it loaded or open keeps it. The result is not looked at.
  virtual void RemoveLibrary(const std::string& path, bool ended) = 0;
};

// The bodies of "/install" and "/register", which live in their own modules.
struct LauncherCommands {
  // Returns false when the user ended the installation with No. library is the file that was
  // written and loaded, the plug-in that the installation copies.
  std::function<bool(const std::string& windowsFolder, const std::string& library)> installPlugin;
  std::function<void()> registerFileType;
};

// The name of this process's library in the temporary folder: "vb", the process id in at least
// six lower-case hexadecimal digits, ".dll" ("vb00012c.dll"). Twelve characters, as long as
// "vis_brsm.dll", for every id below 0x1000000.
std::string TempLibraryName(unsigned long pid);
// Whether name is such a name (in any letter case); the id it carries goes to pid.
bool ParseTempLibraryName(const std::string& name, unsigned long& pid);

// Removes the temporary libraries in folder that launchers which no longer run have left (one
// killed, or ended by the copy manager), each only as RemoveLibrary does. A file that carries
// this process's own id cannot be one of a running launcher either: it is removed too.
void RemoveLeftoverLibraries(const std::string& folder, LauncherPlatform& platform);

// Runs the launcher with the parameters after parameter 0 and returns the exit code. Errors that
// the commands raise (std::exception) pass through to the caller, which reports them.
int RunLauncher(const std::vector<std::string>& params, const std::string& ownPath,
                LauncherPlatform& platform, MessageBoxPort& boxes,
                const LauncherCommands& commands);

}  // namespace brsm

// "/install": ask for the Winamp folder, check it, copy the plug-in into its Plugins folder and
// the launcher into the Windows folder, then start that copy with "/register".
#pragma once

#include <string>

#include "brasmolt/ports.h"

namespace brsm {

// What the installation needs of the platform.
class InstallPlatform {
 public:
  virtual ~InstallPlatform() = default;
  // Asks the user for a folder through the plug-in library; "" when none was chosen.
  virtual std::string InstallDirectory() = 0;
  // True when the path names an existing folder.
  virtual bool IsFolder(const std::string& path) = 0;
  // True when the path names an existing file that is not a folder.
  virtual bool IsFile(const std::string& path) = 0;
  // Copies a file over a target that may exist already.
  virtual bool CopyOver(const std::string& from, const std::string& to) = 0;
  // Has the shell open a program with parameters in a working folder, without waiting for it.
  virtual void StartProgram(const std::string& program, const std::string& parameters,
                            const std::string& workingFolder) = 0;
};

// Runs the installation for the launcher at ownPath, whose run wrote the plug-in library to
// library (beside the launcher or in the temporary folder). Returns false when the user ended it
// with No to one of its questions, true once the registering launcher has been started.
bool InstallPlugin(const std::string& windowsFolder, const std::string& ownPath,
                   const std::string& library, InstallPlatform& platform, MessageBoxPort& boxes);

}  // namespace brsm

/*
 * Installs the plug-in library into a Winamp folder and the launcher into the Windows folder, then
 * starts the installed launcher with /register. The steps run in that order, and each needs the
 * one before it to have succeeded. Any answer but Yes to a question ends the run with false, and
 * nothing already copied is taken back.
 */
#include "brasmolt/install.h"

#include "brasmolt/launcher.h"
#include "brasmolt/winpath.h"

namespace brsm {

namespace {

// Other, like No, counts as a refusal, so a box that gives no clear answer never repeats a step.
bool AskYes(MessageBoxPort& boxes, const char* text) {
  return boxes.Show(text, kLauncherCaption, BoxIcon::Stop, BoxButtons::YesNo) == BoxAnswer::Yes;
}

void Inform(MessageBoxPort& boxes, const char* text) {
  boxes.Show(text, kLauncherCaption, BoxIcon::Information, BoxButtons::Ok);
}

// Repeats a copy for as long as it fails and the user answers Yes.
bool CopyWithRetries(InstallPlatform& platform, MessageBoxPort& boxes, const std::string& from,
                     const std::string& to, const char* question) {
  // There is no limit on tries: the box holds the loop, which gives the user time to close the
  // program that keeps the target in use.
  while (!platform.CopyOver(from, to)) {
    if (!AskYes(boxes, question)) return false;
  }
  return true;
}

}  // namespace

bool InstallPlugin(const std::string& windowsFolder, const std::string& ownPath,
                   const std::string& library, InstallPlatform& platform, MessageBoxPort& boxes) {
  const std::string lowerOwn = LowerAscii(ownPath);
  const std::string ownName = FileNamePart(ownPath, PathSeparators::kBackslashOrColon);

  // Ask until a folder passes the three checks; every Yes asks for a folder again.
  std::string folder;
  // The question stays null only when all three checks pass; the first failing check picks the
  // text.
  for (;;) {
    folder = platform.InstallDirectory();
    const char* question = nullptr;
    if (!platform.IsFolder(folder)) {
      question = "Directory NOT Exists!\r\nTry again? OR exit Install";
    } else if (!platform.IsFile(folder + "\\Winamp.exe")) {
      question = "Winamp executable not found in this directory\r\nChange Directory? OR exit Install";
    } else if (!platform.IsFolder(folder + "\\Plugins")) {
      question =
          "Winamp Plugins Directory not found in this Folder\r\nChange Directory? OR exit Install";
    }
    if (!question) break;
    if (!AskYes(boxes, question)) return false;
  }

  // The plug-in is the very file that this run wrote and loaded.
  if (!CopyWithRetries(platform, boxes, library, folder + "\\Plugins\\" + kLibraryFileName,
                       "Unable to Install vis_brsm.dll!\r\nPlease close Winamp!\r\n"
                       "Try again? OR exit Install")) {
    return false;
  }
  Inform(boxes, "Installing vis_brsm.dll - SUCCESSFUL!");

  if (!CopyWithRetries(platform, boxes, lowerOwn, windowsFolder + "\\" + LowerAscii(ownName),
                       "Unable to Install brasmolt v2.0 Engine!\r\n"
                       "Please close all opened brasmolt v2.0 Engine's\r\n"
                       "Try again? OR exit Install")) {
    return false;
  }
  Inform(boxes, "Installing brasmolt v2.0 Engine - SUCCESSFUL!");

  // ownName keeps its case here although the copy was named in lower case; Windows finds the same
  // file either way.
  platform.StartProgram(windowsFolder + "\\" + ownName, "/register", windowsFolder);
  return true;
}

}  // namespace brsm

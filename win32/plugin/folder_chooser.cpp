#include "folder_chooser.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>

namespace brsm {
namespace {

const size_t kPathBuffer = 260;

// Only file-system folders can be accepted and chosen as ancestors; no network folders below
// the domain level.
const UINT kBrowseFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_RETURNFSANCESTORS;
static_assert(kBrowseFlags == 11, "the folder browser's restrictions");
static_assert(kPathBuffer == MAX_PATH, "the shell writes at most MAX_PATH bytes");

// The shell's browser needs COM in a single-threaded apartment on the calling thread. A thread
// that has COM already keeps it as it is.
class ComOnThisThread {
 public:
  ComOnThisThread() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComOnThisThread() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComOnThisThread(const ComOnThisThread&) = delete;
  ComOnThisThread& operator=(const ComOnThisThread&) = delete;

 private:
  HRESULT hr_;
};

}  // namespace

std::string BrowseFolder(HWND owner, const char* title) {
  char displayName[kPathBuffer];
  char path[kPathBuffer];
  std::memset(displayName, ' ', sizeof displayName);
  std::memset(path, ' ', sizeof path);

  ComOnThisThread com;
  BROWSEINFOA info = {};
  info.hwndOwner = owner;
  info.pidlRoot = nullptr;
  info.pszDisplayName = displayName;
  info.lpszTitle = title;
  info.ulFlags = kBrowseFlags;
  info.lpfn = nullptr;
  info.lParam = 0;
  info.iImage = 0;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  if (!chosen) return std::string();

  const bool gotPath = SHGetPathFromIDListA(chosen, path) != FALSE;
  CoTaskMemFree(chosen);
  if (!gotPath) return std::string();
  // The text up to the first NUL; a buffer without one holds no path.
  const void* end = std::memchr(path, '\0', sizeof path);
  if (!end) return std::string();
  return std::string(path, static_cast<const char*>(end) - path);
}

}  // namespace brsm

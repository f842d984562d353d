// The look at a full path that tells a file known to be gone from one that could not be looked
// at, over any file port's Probe.
#include <string>

#include "brasmolt/ports.h"
#include "brasmolt/winpath.h"

namespace brsm {

FileLook LookByProbing(FilePort& files, const std::string& path) {
  FileLook look;
  const std::string folder = FolderOfFullPath(path);
  if (folder.empty()) {
    look.result = LookResult::NotAPath;
    return look;
  }
  if (!files.Probe(path, &look.stat)) {
    look.result = LookResult::Failed;
    return look;
  }
  if (look.stat.exists) {
    look.result = LookResult::Found;
    return look;
  }
  FileStat dir;
  if (!files.Probe(folder, &dir))
    look.result = LookResult::Failed;
  else
    look.result = dir.exists && dir.directory ? LookResult::NotFound : LookResult::NoFolder;
  return look;
}

}  // namespace brsm

// The look at a full path that tells a file known to be gone from one that could not be looked
// at, over any file port's Probe; and the reading of a whole opened file.
#include <cstdint>
#include <memory>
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

bool ReadToEnd(std::unique_ptr<InFile> in, std::string* bytes) {
  if (!in) return false;
  uint64_t size = 0;
  if (in->Size(&size) && size < (uint64_t{1} << 31))
    bytes->reserve(bytes->size() + static_cast<size_t>(size));
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (!in->Read(buf, sizeof buf, &got)) return false;
    if (got == 0) return true;
    bytes->append(buf, got);
  }
}

}  // namespace brsm

// The look at a full path that tells a file known to be gone from one that could not be looked
// at, over any file port's Probe.
#include <string>

#include "brasmolt/ports.h"

namespace brsm {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the path's root ends: past "X:\" or past "\\server\share\"; 0 when it has none.
size_t RootLength(const std::string& path) {
  if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) return 3;
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  size_t server = 2;
  while (server < path.size() && !IsSeparator(path[server])) ++server;
  if (server == 2 || server >= path.size()) return 0;  // no server, or no share after it
  size_t share = server + 1;
  while (share < path.size() && !IsSeparator(path[share])) ++share;
  if (share == server + 1 || share >= path.size()) return 0;
  return share + 1;
}

}  // namespace

std::string FolderOfFullPath(const std::string& path) {
  const size_t root = RootLength(path);
  if (root == 0 || root >= path.size()) return std::string();
  size_t last = path.size();
  while (last > root && !IsSeparator(path[last - 1])) --last;
  if (last == path.size()) return std::string();  // ends in a separator: no file's name
  if (last == root) return path.substr(0, root);  // a file in the root
  return path.substr(0, last - 1);
}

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

/*
 * Splits, classifies, tidies and compares Windows paths as plain text; only AnsiPathOf works
 * through a port. The separator set passed in decides where a file name begins. FullPathRootLength
 * measures the part of a path that has to stay whole, and FolderOfFullPath relies on it to cut off
 * a file's name without damaging a drive or share root.
 */
#include "brasmolt/winpath.h"

#include <vector>

namespace brsm {

bool IsPathSeparator(char c, PathSeparators set) {
  switch (set) {
    case PathSeparators::kBackslashOrColon:
      return c == '\\' || c == ':';
    case PathSeparators::kBackslashOrSlash:
    // The drive colon is not matched here, since it counts only at index 1; FileNameStart checks
    // for it separately.
    case PathSeparators::kBackslashSlashOrDriveColon:
      return c == '\\' || c == '/';
    case PathSeparators::kAnySeparator:
      return c == '\\' || c == '/' || c == ':';
    case PathSeparators::kSlash:
      return c == '/';
  }
  return false;
}

// Scans backwards and returns the index just after the last separator, or 0 if there is none. With
// kBackslashSlashOrDriveColon, "C:a.txt" gives 2.
size_t FileNameStart(const std::string& path, PathSeparators set) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1], set)) return i;
  }
  if (set == PathSeparators::kBackslashSlashOrDriveColon && HasDriveColon(path)) return 2;
  return 0;
}

std::string FileNamePart(const std::string& path, PathSeparators set) {
  return path.substr(FileNameStart(path, set));
}

// Keeps the final separator, so FolderPart followed by FileNamePart with the same set gives the
// path back.
std::string FolderPart(const std::string& path, PathSeparators set) {
  return path.substr(0, FileNameStart(path, set));
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDriveColon(const std::string& path) { return path.size() >= 2 && path[1] == ':'; }

bool StartsWithDrive(const std::string& path) {
  return HasDriveColon(path) && IsDriveLetter(path[0]);
}

// Accepts backslashes only: "C:/a" is not full here, although FullPathRootLength takes either
// slash.
bool IsFullPath(const std::string& path) {
  if (path.size() < 3) return false;
  if (path[1] == ':' && path[2] == '\\') return IsDriveLetter(path[0]);
  return path[0] == '\\' && path[1] == '\\' && path[2] != '\\';
}

// The length includes the separator that ends the root: 3 for "C:\a", 12 for "\\srv\share\x". It
// is 0 when there is no such root, which includes "\\srv\share" with nothing after the share.
size_t FullPathRootLength(const std::string& path) {
  const PathSeparators set = PathSeparators::kBackslashOrSlash;
  if (path.size() >= 3 && StartsWithDrive(path) && IsPathSeparator(path[2], set)) return 3;
  if (path.size() < 2 || !IsPathSeparator(path[0], set) || !IsPathSeparator(path[1], set)) return 0;
  size_t server = 2;
  while (server < path.size() && !IsPathSeparator(path[server], set)) ++server;
  if (server == 2 || server >= path.size()) return 0;  // no server, or no share after it
  size_t share = server + 1;
  while (share < path.size() && !IsPathSeparator(path[share], set)) ++share;
  if (share == server + 1 || share >= path.size()) return 0;
  return share + 1;
}

// "C:\a\b.txt" gives "C:\a", but "C:\b.txt" gives "C:\", because a root keeps its separator. Empty
// means that the path is not full or names no file.
std::string FolderOfFullPath(const std::string& path) {
  const PathSeparators set = PathSeparators::kBackslashOrSlash;
  const size_t root = FullPathRootLength(path);
  if (root == 0 || root >= path.size()) return std::string();
  size_t last = path.size();
  while (last > root && !IsPathSeparator(path[last - 1], set)) --last;
  if (last == path.size()) return std::string();  // ends in a separator: no file's name
  if (last == root) return path.substr(0, root);  // a file in the root
  return path.substr(0, last - 1);
}

// Expects a path that begins with two backslashes, which it does not check; the search starts
// after them. Without a separator behind the share, the whole path is the root.
size_t ShareRootLength(const std::string& path) {
  const size_t server = path.find('\\', 2);
  const size_t share = server == std::string::npos ? server : path.find('\\', server + 1);
  return share == std::string::npos ? path.size() : share + 1;
}

// Copies the root untouched and rebuilds the rest from a stack of parts. With a root of 3,
// "C:\a\..\b\\c" becomes "C:\b\c". A ".." with nothing left to drop is ignored, so the result
// never climbs above the root; doubled and final separators after the root disappear.
std::string ResolveDots(const std::string& path, size_t rootLength, char separator) {
  if (rootLength > path.size()) rootLength = path.size();
  std::vector<std::string> parts;
  const std::string rest = path.substr(rootLength);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(separator, start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string out = path.substr(0, rootLength);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Stops at one character, and at three when the second is a colon, so "C:\" survives while
// "C:\a\\" becomes "C:\a".
std::string WithoutTrailingSeparators(const std::string& path, char separator) {
  size_t size = path.size();
  while (size > 1 && path[size - 1] == separator && !(size == 3 && path[1] == ':')) --size;
  return path.substr(0, size);
}

std::string LowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = LowerAscii(c);
  return out;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = UpperAscii(c);
  return out;
}

namespace {

// Does not check bounds: `part` must fit into `text` from `at` on. The callers below compare sizes
// first, and && keeps this from running when that fails.
bool SameLettersAt(const std::string& text, size_t at, const std::string& part) {
  for (size_t i = 0; i < part.size(); ++i) {
    if (LowerAscii(text[at + i]) != LowerAscii(part[i])) return false;
  }
  return true;
}

}  // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && SameLettersAt(a, 0, b);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameLettersAt(text, 0, prefix);
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && SameLettersAt(text, text.size() - end.size(), end);
}

// Tests for the 8.3 shape: one to eight characters, then at most one dot with up to three after
// it. "SETUP.EXE" passes, "a.b.c" and ".txt" do not. Letter case is not looked at.
bool HasShortNameShape(const std::u16string& name) {
  if (name.find_first_of(u" +,;=[]") != std::u16string::npos) return false;
  const size_t dot = name.find(u'.');
  if (dot == std::u16string::npos) return !name.empty() && name.size() <= 8;
  return dot >= 1 && dot <= 8 && name.size() - dot - 1 <= 3 &&
         name.find(u'.', dot + 1) == std::u16string::npos;
}

// Tries the path itself first, then its short form, which may convert where the long one does not.
// An empty result means an empty path or that neither form converted.
std::string AnsiPathOf(WidePathPort& port, const std::u16string& path) {
  std::string ansi;
  if (path.empty()) return ansi;
  if (port.ToAnsi(path, &ansi)) return ansi;
  const std::u16string shortPath = port.ShortPath(path);
  if (!shortPath.empty() && port.ToAnsi(shortPath, &ansi)) return ansi;
  return std::string();
}

}  // namespace brsm

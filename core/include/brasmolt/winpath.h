// Windows paths as the core handles them: 8-bit text in the ANSI code page, '\' between folders,
// drive letters ("C:\") and shares ("\\server\share\"); and names compared as Windows compares
// them, without regard to the case of the ASCII letters.
#pragma once

#include <cstddef>
#include <string>

namespace brsm {

// The characters after which a path's file-name part begins. Each rule keeps its own set: a
// name that holds one of the others is taken as it stands.
enum class PathSeparators {
  // '\' and ':': the launcher's own path ("C:b.exe" names b.exe on drive C).
  kBackslashOrColon,
  // '\' and '/'.
  kBackslashOrSlash,
  // '\' and '/', and the colon of a drive at the start ("C:mp3pl.qsl"); a later ':' is part of
  // the name.
  kBackslashSlashOrDriveColon,
  // '\', '/' and ':': songs and their copies, whose names may hold none of them.
  kAnySeparator,
  // '/' only: the POSIX paths of the terminal tool on Linux.
  kSlash,
};

// Whether c is one of the set's separators. For kBackslashSlashOrDriveColon this is '\' or '/':
// the drive's colon counts only where it stands (FileNameStart).
bool IsPathSeparator(char c, PathSeparators set);

// Where the file-name part begins: one past the last separator, 0 when there is none.
size_t FileNameStart(const std::string& path, PathSeparators set);
// The part after the last separator (the whole path when there is none).
std::string FileNamePart(const std::string& path, PathSeparators set);
// The part up to and including the last separator ("" when there is none).
std::string FolderPart(const std::string& path, PathSeparators set);

bool IsDriveLetter(char c);  // A to Z, a to z
// Whether the path starts as Windows reads a drive: any character and a colon ("C:", "C:\x").
bool HasDriveColon(const std::string& path);
// Whether the path starts with a drive letter and a colon ("C:", "c:x").
bool StartsWithDrive(const std::string& path);

// A full path that a program may be loaded by, never looked for along the search path: a drive
// letter, a colon and '\' ("C:\x"), or "\\" and no third '\' (a share "\\server\share\x" or a
// device path "\\?\C:\x"). '/' does not count.
bool IsFullPath(const std::string& path);
// The root of a full path of a file: 3 for "X:\" (or "X:/"), the length of "\\server\share\"
// (either separator, both names not empty); 0 when the path has no such root.
size_t FullPathRootLength(const std::string& path);
// The folder that holds the file of a full path, as the platform names folders: "C:\a\b.mp3"
// gives "C:\a", "C:\b.mp3" gives "C:\", "\\srv\share\b.mp3" gives "\\srv\share\" ('/' counts as
// '\'). Empty when the text is no full path ("Unkn0wn", "a\b.mp3", "C:b.mp3") or names no file in
// its folder ("C:\", "\\srv\share").
std::string FolderOfFullPath(const std::string& path);
// For a path that starts with "\\": the length of its "\\server\share\" part, up to the '\'
// after the share's name, or of the whole path when it ends before that '\'. Only '\' counts.
size_t ShareRootLength(const std::string& path);

// The path with its "." steps dropped and each ".." step taking the step before it away; the
// first rootLength characters (the root) stay as they are and ".." never climbs above them.
// Empty steps (doubled separators) are dropped; the result has no separator at its end unless
// it is the root alone.
std::string ResolveDots(const std::string& path, size_t rootLength, char separator);
// The path without separators at its end, keeping a root: its first character alone, or a
// drive's "X:" and one separator.
std::string WithoutTrailingSeparators(const std::string& path, char separator);

// Names without regard to letter case, as Windows compares them in the 8-bit code pages: only
// the ASCII letters A to Z and a to z pair up; every other byte stands for itself.
inline char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerAscii(const std::string& text);
char UpperAscii(char c);
std::string UpperAscii(const std::string& text);
bool EqualsNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EndsWithNoCase(const std::string& text, const std::string& end);

// Whether a file name has the shape of a short (8.3) alias: 1 to 8 characters, then at most a dot
// and 3 more, none of them a blank or one of + , ; = [ ]. A character of an alias takes at least
// one of its 8 + 3 bytes, so every alias has this shape; a name without it is the file's long
// name itself.
bool HasShortNameShape(const std::u16string& name);

// The system's names of a file whose path comes as UTF-16 (a player's wide request, the Windows
// command line), for a core that keeps its paths in the 8-bit ANSI code page.
class WidePathPort {
 public:
  virtual ~WidePathPort() = default;
  // The text in the ANSI code page; false when a character has no place there (a character
  // replaced by '?' or by a look-alike does not fit).
  virtual bool ToAnsi(const std::u16string& text, std::string* out) = 0;
  // The short (8.3) path of an existing file or folder as the system gives it: the long path
  // itself where the volume keeps no short names; empty when the system gives none.
  virtual std::u16string ShortPath(const std::u16string& path) = 0;
};

// The 8-bit path that names the file of a wide path: the path itself when the code page holds
// it, else its short path when that one fits; empty when neither does. The short path is checked,
// not trusted: a volume without short names gives the long path back.
std::string AnsiPathOf(WidePathPort& port, const std::u16string& path);

}  // namespace brsm

// Play lists of other players: M3U and M3U8 (one location a line, "#EXTINF:seconds,title" before
// it, other lines starting with '#' are comments).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brsm {

class TextCodec;

struct M3uItem {
  std::string location;  // as the line holds it
  std::string title;     // from the #EXTINF line before it; empty without one
  int line = 0;          // the location's line number, from 1
};

struct M3uList {
  // The text is UTF-8: an .m3u8 name, a UTF-8 byte-order mark, or (in an .m3u) bytes that are
  // well-formed UTF-8 with at least one character beyond ASCII. Otherwise it is 8-bit ANSI text.
  bool utf8 = false;
  std::vector<M3uItem> items;
};

// The longest #EXTINF title taken, in bytes: what a play list's value reads back whole.
constexpr size_t kM3uTitleMax = 2047;

// Reads the bytes of a play list; `m3u8` when its name ends in ".m3u8". Lines end with CR LF,
// LF or CR; blanks around a location are dropped. A longer #EXTINF title is cut to
// kM3uTitleMax bytes (in UTF-8 text, before the character that would not fit whole).
M3uList ParseM3u(const std::string& bytes, bool m3u8);

// A location that names no file of this machine: "scheme://..." other than file://.
bool IsRemoteLocation(const std::string& location);

// A location's text in the play list's code page (`codec`), as ResolveM3uLocation takes it.
// The list's own text is UTF-8 when `utf8` (M3uList::utf8), else already the code page's. In a
// file:// URL the escapes (%XX) are decoded to bytes and read as UTF-8, as URLs are written;
// escapes whose bytes are not UTF-8 stay bytes of the code page, as older players wrote them.
// False when the code page cannot hold the text.
bool M3uLocationText(const std::string& location, bool utf8, const TextCodec& codec,
                     std::string* text);

// The full path of a location's text (M3uLocationText), as the core writes paths. `folder` is
// the play list's own folder (without a trailing separator), `separator` the platform's ('\\'
// on Windows, '/' on POSIX). A file:// URL gives its path; a relative path is taken from
// `folder`; on Windows '/' becomes '\\' and a path from the root ("\music\a.mp3") gets the
// folder's drive. "." and ".." steps are resolved.
std::string ResolveM3uLocation(const std::string& text, const std::string& folder,
                               char separator);

}  // namespace brsm

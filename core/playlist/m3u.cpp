#include "brasmolt/m3u.h"

#include "brasmolt/codepage.h"
#include "brasmolt/winpath.h"

namespace brsm {
namespace {

// The title of "#EXTINF:123,Artist - Title" (attributes before the comma may hold quoted commas),
// in the text from `begin` to `end`, cut to kM3uTitleMax bytes (never inside a UTF-8 character
// when the text is UTF-8).
std::string ExtinfTitle(const std::string& text, size_t begin, size_t end, bool utf8) {
  bool quoted = false;
  // The 8 skips "#EXTINF:", so the caller must have checked that the line is at least that long.
  for (size_t i = begin + 8; i < end; ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] != ',' || quoted) continue;
    size_t b = i + 1;
    while (b < end && (text[b] == ' ' || text[b] == '\t')) ++b;
    size_t e = end;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (e - b > kM3uTitleMax) {
      e = b + kM3uTitleMax;
      // text[e] is the first byte cut off. While it is a continuation byte (10xxxxxx) the cut
      // would split a character, so e moves back to that character's lead byte.
      if (utf8) {
        while (e > b && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) --e;
      }
      while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    }
    return text.substr(b, e - b);
  }
  return std::string();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs i < s.size(), or the unsigned subtraction wraps. A '%' without two hex digits after it
// counts as plain text.
bool IsEscape(const std::string& s, size_t i) {
  return s[i] == '%' && s.size() - i > 2 && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0;
}

bool HasScheme(const std::string& s) {
  size_t colon = s.find("://");
  if (colon == std::string::npos || colon < 2) return false;  // "C://" is a drive, not a scheme
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

M3uList ParseM3u(const std::string& text, bool m3u8) {
  M3uList list;
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    pos = 3;
    list.utf8 = true;
  }
  if (m3u8) list.utf8 = true;
  // Pure ASCII passes IsUtf8 too, so the flag is set only if some byte is 0x80 or above.
  if (!list.utf8 && IsUtf8(text)) {
    for (unsigned char c : text)
      if (c >= 0x80) {
        list.utf8 = true;
        break;
      }
  }
  // The lines are looked at in place: a huge line is never copied whole.
  std::string title;
  int number = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    size_t b = pos, e = end;
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    // Blank and '#' lines count too, so an item's number is its line in the text.
    ++number;
    pos = end;
    // "\r\n" is one line break; taken as two it would add an empty line and shift the numbers.
    if (pos < text.size() && text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
      ++pos;
    ++pos;
    if (b == e) continue;
    if (text[b] == '#') {
      // The title waits through blank lines and other '#' lines until a location takes it; a later
      // #EXTINF replaces it.
      if (e - b >= 8 && StartsWithNoCase(text.substr(b, 8), "#extinf:"))
        title = ExtinfTitle(text, b, e, list.utf8);
      continue;
    }
    list.items.push_back({text.substr(b, e - b), title, number});
    title.clear();
  }
  return list;
}

bool IsRemoteLocation(const std::string& location) {
  return HasScheme(location) && !StartsWithNoCase(location, "file://");
}

bool M3uLocationText(const std::string& location, bool utf8, const TextCodec& codec,
                     std::string* text) {
  if (!StartsWithNoCase(location, "file://")) {
    if (!utf8) {
      *text = location;
      return true;
    }
    return codec.FromUtf8(location, text);
  }
  // Runs of plain text and runs of escapes, each converted on its own.
  text->clear();
  std::string piece, run;
  for (size_t i = 0; i < location.size();) {
    // Grouping neighbouring escapes keeps a multi-byte character whole: "a%C3%A9.mp3" gives the
    // runs "a", the bytes C3 A9, and ".mp3", and the middle one is tested as UTF-8 in one piece.
    const bool escapes = IsEscape(location, i);
    run.clear();
    while (i < location.size() && IsEscape(location, i) == escapes) {
      if (escapes) {
        run += static_cast<char>(HexDigit(location[i + 1]) * 16 + HexDigit(location[i + 2]));
        i += 3;
      } else {
        run += location[i++];
      }
    }
    // Plain text is the list's; escapes are UTF-8, or else bytes of the code page.
    const bool fromUtf8 = escapes ? IsUtf8(run) : utf8;
    if (!fromUtf8) {
      *text += run;
    } else {
      // On failure *text may already hold the runs converted so far.
      if (!codec.FromUtf8(run, &piece)) return false;
      *text += piece;
    }
  }
  return true;
}

std::string ResolveM3uLocation(const std::string& text, const std::string& folder,
                               char separator) {
  std::string path = text;
  if (StartsWithNoCase(path, "file://")) {
    path = path.substr(7);
    // file:///C:/music/a.mp3 and file://localhost/... name a local path; file://server/share a
    // share.
    if (StartsWithNoCase(path, "localhost/")) path = path.substr(9);
    if (path.size() >= 3 && path[0] == '/' && IsDriveLetter(path[1]) && path[2] == ':')
      path = path.substr(1);
    else if (!path.empty() && path[0] != '/')
      path = "//" + path;
  }
  const bool windows = separator == '\\';
  // Slashes are unified first, so the tests below need to look for '\\' only.
  if (windows) {
    for (char& c : path)
      if (c == '/') c = '\\';
    if (path.compare(0, 2, "\\\\") == 0) return ResolveDots(path, ShareRootLength(path), '\\');
    if (path.size() >= 3 && StartsWithDrive(path) && path[2] == '\\')
      return ResolveDots(path, 3, '\\');
    if (!path.empty() && path[0] == '\\') {
      // A path from the root takes the folder's drive: "\a.mp3" with the folder "D:\lists" becomes
      // "D:\a.mp3", and the root length passed on is 2 + 1 = 3.
      std::string drive = HasDriveColon(folder) ? folder.substr(0, 2) : "";
      path = drive + path;
      return ResolveDots(path, drive.size() + 1, '\\');
    }
    std::string full = folder + "\\" + path;
    // Length of the root in the joined path: 3 for "D:\", the share root for "\\server\share", 0
    // when the folder is itself relative.
    size_t keep = 0;
    if (full.size() >= 3 && HasDriveColon(full) && full[2] == '\\')
      keep = 3;
    else if (full.compare(0, 2, "\\\\") == 0)
      keep = ShareRootLength(full);
    return ResolveDots(full, keep, '\\');
  }
  if (!path.empty() && path[0] == '/') return ResolveDots(path, 1, '/');
  return ResolveDots(folder + "/" + path, folder.compare(0, 1, "/") == 0 ? 1 : 0, '/');
}

}  // namespace brsm

// Texts as JSON strings: texts that may hold any byte with one character per byte (bytes above
// 127 as \u0080 to \u00ff), and UTF-8 texts with their bytes above 127 as they stand.
#pragma once

#include <cstdio>
#include <string>

namespace brsm::cli {

inline std::string JsonEscaped(const std::string& s, bool utf8) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F || (c > 0x7F && !utf8)) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

inline std::string JsonString(const std::string& s) { return JsonEscaped(s, false); }
inline std::string JsonUtf8String(const std::string& s) { return JsonEscaped(s, true); }

}  // namespace brsm::cli

// JSON strings of the tool's texts: quotes, backslashes and control characters escaped.
#pragma once

#include <cstdio>
#include <string>

namespace brsm::cli {

// What a byte above 127 stands for in the text.
enum class HighBytes {
  kUtf8,       // part of a UTF-8 character: written as it is
  kCodePoint,  // a character of its own (bytes of an unknown code page): \u0080 to \u00ff
};

inline std::string JsonEscaped(const std::string& s, HighBytes high) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F || (c > 0x7F && high == HighBytes::kCodePoint)) {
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

// Text that may hold any byte, one character a byte.
inline std::string JsonString(const std::string& s) { return JsonEscaped(s, HighBytes::kCodePoint); }

// UTF-8 text.
inline std::string JsonUtf8(const std::string& s) { return JsonEscaped(s, HighBytes::kUtf8); }

}  // namespace brsm::cli

// How the test tools print and read texts that may hold any byte: the INI script form shared by
// `brsm_testcli ini script` and winini (\t \r \n \\ and \xHH).
#pragma once

#include <cstdio>
#include <string>

namespace brsm::tools {

// A script field: \t, \r, \n, \\ and \xHH stand for their bytes.
inline std::string ScriptUnescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    if (c == 't') {
      out += '\t';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// A result line: control bytes, '\' and bytes above 126 as \xHH.
inline std::string ScriptEscape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == '\\' || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace brsm::tools

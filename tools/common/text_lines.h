// The lines of a text file that a test writes for the test tools: LF or CR LF line ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brsm::tools {

// Every line without its line end; a last line without one counts, an empty text has none.
inline std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace brsm::tools

// The system's wide names as a test gives them: a text fits the code page when it is ASCII, and
// each long path has the short path the test gives it (none otherwise).
#pragma once

#include <map>
#include <string>

#include "brasmolt/winpath.h"

namespace brsm::test {

class FakeWidePaths : public WidePathPort {
 public:
  bool ToAnsi(const std::u16string& text, std::string* out) override {
    out->clear();
    for (char16_t c : text) {
      if (c >= 0x80) return false;
      out->push_back(static_cast<char>(c));
    }
    return true;
  }
  std::u16string ShortPath(const std::u16string& path) override {
    ++lookups;
    auto it = shortPaths.find(path);
    return it == shortPaths.end() ? std::u16string() : it->second;
  }

  std::map<std::u16string, std::u16string> shortPaths;
  int lookups = 0;
};

}  // namespace brsm::test

// Fuzz target: the INI parser and the six operations on a file made from the input.
// The input is the file's bytes; its last bytes also steer a few operations whose names are
// taken from the file itself or from the input. A write of a plain value must read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "brasmolt/ini.h"
#include "mem_file_port.h"

namespace {

bool Plain(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char kPath[] = "C:\\c\\mp3pl.qsl";
  brsm::test::MemFilePort port;
  size_t steer = size < 64 ? size / 4 : 16;
  port.Put(kPath, std::string(reinterpret_cast<const char*>(data), size - steer));
  FuzzedDataProvider in(data + size - steer, steer);

  brsm::IniFile ini(port, kPath);
  std::vector<std::string> sections = ini.ReadSections();
  for (const std::string& s : sections) {
    for (const char* key : {"title", "pln", "file", "size", "time"}) {
      std::string v = ini.ReadString(s, key, "Unknown");
      if (v.size() > brsm::kIniMaxValue) std::abort();
      ini.ReadInteger(s, key, -1);
    }
  }
  while (in.remaining_bytes() > 0) {
    std::string section = sections.empty() || in.ConsumeBool()
                              ? in.ConsumeRandomLengthString(8)
                              : sections[in.ConsumeIntegralInRange<size_t>(0, sections.size() - 1)];
    std::string key = in.ConsumeRandomLengthString(6);
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0: {
        std::string value = in.ConsumeRandomLengthString(8);
        ini.WriteString(section, key, value);
        if (Plain(section) && Plain(key) && Plain(value) &&
            ini.ReadString(section, key, "-") != value) {
          std::abort();  // a plain value written must read back
        }
        break;
      }
      case 1:
        ini.WriteInteger(section, key, in.ConsumeIntegral<int32_t>());
        break;
      case 2: {
        size_t before = ini.ReadSections().size();
        bool existed = ini.SectionExists(section);
        ini.EraseSection(section);
        size_t after = ini.ReadSections().size();
        if (existed && Plain(section) && after + 1 != before) std::abort();
        if (!existed && after != before) std::abort();
        break;
      }
      case 3:
        ini.ReadString(section, key, in.ConsumeRandomLengthString(4));
        break;
      default:
        ini.ReadInteger(section, key, 7);
        break;
    }
    sections = ini.ReadSections();
  }
  return 0;
}

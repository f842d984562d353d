// winini: runs INI operations through Windows' own private-profile functions and prints the
// results in the form of `brsm_testcli ini`, so that the two can be compared on the same files.
//
//   winini sections FILE | get FILE SECTION KEY [DEFAULT] | getint FILE SECTION KEY DEFAULT
//   winini set FILE SECTION KEY VALUE | erase FILE SECTION
//   winini script SCRIPT     runs one operation a line (fields separated by TAB, escapes \\ \t \r
//                            \n \xHH); prints each result line escaped the same way (bytes below
//                            32, '\' and bytes from 127 up as \xHH), "!error" for a failed write,
//                            and a line "." after each operation
//   winini bench FILE STEP   lists the sections, then reads the five keys of every STEP-th entry
//                            (positions 1, 1+STEP, ...); prints the time taken inside this process
//
// A path that starts with '/' is a path of the Unix side and is read as Z:\... (Wine's mapping).
// getint reads the text value and applies the play list's rule for whole numbers, as the play
// list's readers do (not GetPrivateProfileIntA).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brasmolt/ini.h"
#include "text_escape.h"

namespace {

std::string WinPath(const std::string& p) {
  if (p.empty() || p[0] != '/') return p;
  std::string out = "Z:";
  for (char c : p) out += c == '/' ? '\\' : c;
  return out;
}

std::vector<std::string> SectionNames(const std::string& file) {
  std::vector<char> buf(1 << 16);
  DWORD n;
  for (;;) {
    n = GetPrivateProfileSectionNamesA(buf.data(), static_cast<DWORD>(buf.size()), file.c_str());
    if (n + 2 < buf.size()) break;
    buf.resize(buf.size() * 2);
  }
  std::vector<std::string> names;
  for (size_t i = 0; i < n && buf[i];) {
    std::string name(buf.data() + i);
    i += name.size() + 1;
    names.push_back(name);
  }
  return names;
}

std::string GetString(const std::string& file, const std::string& sec, const std::string& key,
                      const std::string& def) {
  char buf[2048];  // as the play list's readers ask: values come back cut to 2047 characters
  DWORD n = GetPrivateProfileStringA(sec.c_str(), key.c_str(), def.c_str(), buf, sizeof buf,
                                     file.c_str());
  return std::string(buf, n);
}

// Runs one operation; the result lines go to out. False for a failed write or wrong usage.
bool Run(const std::vector<std::string>& a, std::vector<std::string>* out, bool* usage) {
  *usage = false;
  const std::string op = a.empty() ? "" : a[0];
  const size_t n = a.size();
  if (op == "sections" && n == 2) {
    *out = SectionNames(WinPath(a[1]));
  } else if (op == "get" && (n == 4 || n == 5)) {
    out->push_back(GetString(WinPath(a[1]), a[2], a[3], n == 5 ? a[4] : ""));
  } else if (op == "getint" && n == 5) {
    int32_t def;
    if (!brsm::ParseIniInteger(a[4], &def)) return *usage = true, false;
    out->push_back(
        std::to_string(brsm::ParseIniInteger(GetString(WinPath(a[1]), a[2], a[3], ""), def)));
  } else if (op == "set" && n == 5) {
    return WritePrivateProfileStringA(a[2].c_str(), a[3].c_str(), a[4].c_str(),
                                      WinPath(a[1]).c_str()) != 0;
  } else if (op == "erase" && n == 3) {
    return WritePrivateProfileStringA(a[2].c_str(), nullptr, nullptr, WinPath(a[1]).c_str()) != 0;
  } else {
    *usage = true;
    return false;
  }
  return true;
}

int Script(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "winini: cannot open %s\n", path);
    return 1;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      fields.push_back(brsm::tools::ScriptUnescape(
          line.substr(start, tab == std::string::npos ? tab : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    std::vector<std::string> out;
    bool usage;
    bool ok = Run(fields, &out, &usage);
    if (usage)
      std::printf("!usage\n");
    else if (!ok)
      std::printf("!error\n");
    for (const std::string& s : out) std::printf("%s\n", brsm::tools::ScriptEscape(s).c_str());
    std::printf(".\n");
  }
  std::fflush(stdout);
  return 0;
}

int Bench(const std::string& file, long step) {
  if (step < 1) step = 1;
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  std::vector<std::string> names = SectionNames(file);
  size_t visited = 0, reads = 0, total = 0;
  for (size_t i = 1; i < names.size(); i += static_cast<size_t>(step)) {
    const std::string& s = names[i];
    total += GetString(file, s, "title", "Unknown").size();
    total += GetString(file, s, "pln", "").size();
    total += GetString(file, s, "file", "Unkn0wn").size();
    total += GetString(file, s, "size", "").size();
    total += GetString(file, s, "time", "").size();
    ++visited;
    reads += 5;
  }
  QueryPerformanceCounter(&t1);
  double ms =
      1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
  std::printf("sections=%zu visited=%zu reads=%zu ms=%.3f chars=%zu\n", names.size(), visited,
              reads, ms, total);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc >= 2 && !std::strcmp(argv[1], "script") && argc == 3) return Script(argv[2]);
  if (argc >= 2 && !std::strcmp(argv[1], "bench") && (argc == 3 || argc == 4)) {
    return Bench(WinPath(argv[2]), argc == 4 ? std::atol(argv[3]) : 1);
  }
  std::vector<std::string> a(argv + 1, argv + argc);
  std::vector<std::string> out;
  bool usage;
  bool ok = Run(a, &out, &usage);
  if (usage) {
    std::fprintf(stderr,
                 "usage: winini sections FILE | get FILE SECTION KEY [DEFAULT] | getint FILE "
                 "SECTION KEY DEFAULT | set FILE SECTION KEY VALUE | erase FILE SECTION | script "
                 "SCRIPT | bench FILE [STEP]\n");
    return 2;
  }
  if (!ok) {
    std::fprintf(stderr, "winini: Unable to write to %s\n", a[1].c_str());
    return 1;
  }
  for (const std::string& s : out) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}

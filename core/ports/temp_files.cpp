#include "brasmolt/temp_files.h"

#include <atomic>
#include <cstdio>
#include <random>

namespace brsm {

std::string TemporaryDigits(size_t digits) {
  static std::atomic<uint32_t> counter{0};
  static const uint32_t salt = [] {
    try {
      std::random_device rd;
      return static_cast<uint32_t>(rd());
    } catch (...) {
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&counter));
    }
  }();
  if (digits > 8) digits = 8;
  // An odd multiplier walks through every 32-bit value before it repeats one; the low digits of
  // consecutive draws differ too.
  const uint32_t n = salt ^ (counter.fetch_add(1) * 0x9E3779B9u);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(n));
  return std::string(buf + 8 - digits, digits);
}

bool AreTemporaryDigits(const std::string& text, size_t from) {
  if (from >= text.size()) return false;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void RemoveStaleTemporaries(FilePort& files, const std::string& folder, const std::string& prefix,
                            const std::function<bool(const std::string& name)>& ours) {
  const int64_t now = files.Now();
  if (now == 0) return;  // no clock: no way to tell a stale file from a writer's at work
  // The folder as the port lists it: without its final separator, except for a root.
  std::string listed = folder;
  if (listed.size() > 1 && (listed.back() == '\\' || listed.back() == '/') &&
      listed[listed.size() - 2] != ':')
    listed.pop_back();
  for (const FoundFile& f : files.FindFiles(listed, prefix)) {
    if (!ours(f.name)) continue;
    if (f.mtime > now || now - f.mtime <= kStaleTemporaryNs) continue;
    files.Remove(folder + f.name);
  }
}

}  // namespace brsm

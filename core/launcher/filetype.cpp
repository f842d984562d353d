#include "brasmolt/filetype.h"

#include "brasmolt/launcher.h"
#include "brasmolt/winpath.h"

namespace brsm {

std::vector<FileTypeRow> FileTypeRows(const std::string& ownPath) {
  const std::string lower = LowerAscii(ownPath);
  // The quotes keep a launcher path and a play-list path with blanks one parameter each.
  return {
      {".qsl", "qslfile"},
      {"qslfile", "brasmolt v2.0 Play List"},
      {"qslfile\\DefaultIcon", lower + ",0"},
      {"qslfile\\Shell", "Open"},
      {"qslfile\\Shell\\open", "brasmolt(Make Compilation)"},
      {"qslfile\\Shell\\open\\command", "\"" + lower + "\" copymgr \"%1\""},
  };
}

namespace {

// Closes the root on every way out.
class RootGuard {
 public:
  explicit RootGuard(RegistryPort& registry) : registry_(registry) {}
  ~RootGuard() { registry_.CloseRoot(); }
  RootGuard(const RootGuard&) = delete;
  RootGuard& operator=(const RootGuard&) = delete;

 private:
  RegistryPort& registry_;
};

class KeyGuard {
 public:
  explicit KeyGuard(RegistryPort& registry) : registry_(registry) {}
  ~KeyGuard() { registry_.CloseKey(); }
  KeyGuard(const KeyGuard&) = delete;
  KeyGuard& operator=(const KeyGuard&) = delete;

 private:
  RegistryPort& registry_;
};

}  // namespace

void RegisterFileType(const std::string& ownPath, RegistryPort& registry) {
  const std::vector<FileTypeRow> rows = FileTypeRows(ownPath);
  // Without the root no key can be created: that is the first row's failure.
  if (!registry.OpenRoot()) throw RegistryError("Failed to create key " + rows.front().key);
  RootGuard root(registry);
  for (const FileTypeRow& row : rows) {
    if (!registry.CreateKey(row.key)) throw RegistryError("Failed to create key " + row.key);
    if (!registry.OpenKey(row.key)) continue;
    KeyGuard key(registry);
    if (!registry.SetDefaultValue(row.value)) throw RegistryError("Failed to set data for ''");
  }
}

}  // namespace brsm

#include "win_registry.h"

#include <windows.h>

namespace brsm {
namespace {

// A key open until the end of the scope.
class OpenKey {
 public:
  OpenKey() = default;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

RowWrite WinRegistryPort::SetDefaultValue(const std::string& key, const std::string& text) {
  // Without the root no key can be created.
  OpenKey root;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_ALL_ACCESS, root.Out()) != ERROR_SUCCESS)
    return RowWrite::NotCreated;
  {
    OpenKey created;
    if (RegCreateKeyExA(root.Get(), key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                        nullptr, created.Out(), nullptr) != ERROR_SUCCESS)
      return RowWrite::NotCreated;
  }
  OpenKey opened;
  if (RegOpenKeyExA(root.Get(), key.c_str(), 0, KEY_SET_VALUE, opened.Out()) != ERROR_SUCCESS)
    return RowWrite::NotOpened;
  // A string value's stored size counts its terminating NUL.
  if (RegSetValueExA(opened.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS)
    return RowWrite::NotSet;
  return RowWrite::Written;
}

}  // namespace brsm

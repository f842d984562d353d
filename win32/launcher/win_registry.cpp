#include "win_registry.h"

namespace brsm {

WinRegistryPort::~WinRegistryPort() {
  CloseKey();
  CloseRoot();
}

bool WinRegistryPort::OpenRoot() {
  CloseRoot();
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_ALL_ACCESS, &root_) == ERROR_SUCCESS) return true;
  root_ = nullptr;
  return false;
}

void WinRegistryPort::CloseRoot() {
  if (root_) RegCloseKey(root_);
  root_ = nullptr;
}

bool WinRegistryPort::CreateKey(const std::string& key) {
  if (!root_) return false;
  HKEY created = nullptr;
  if (RegCreateKeyExA(root_, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr,
                      &created, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(created);
  return true;
}

bool WinRegistryPort::OpenKey(const std::string& key) {
  CloseKey();
  if (root_ && RegOpenKeyExA(root_, key.c_str(), 0, KEY_SET_VALUE, &key_) == ERROR_SUCCESS) return true;
  key_ = nullptr;
  return false;
}

bool WinRegistryPort::SetDefaultValue(const std::string& text) {
  // A string value's stored size counts its terminating NUL.
  return key_ && RegSetValueExA(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

void WinRegistryPort::CloseKey() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

}  // namespace brsm

// The registry port on Windows: keys below HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

#include "brasmolt/filetype.h"

namespace brsm {

class WinRegistryPort : public RegistryPort {
 public:
  WinRegistryPort() = default;
  ~WinRegistryPort() override;
  WinRegistryPort(const WinRegistryPort&) = delete;
  WinRegistryPort& operator=(const WinRegistryPort&) = delete;

  bool OpenRoot() override;
  void CloseRoot() override;
  bool CreateKey(const std::string& key) override;
  bool OpenKey(const std::string& key) override;
  bool SetDefaultValue(const std::string& text) override;
  void CloseKey() override;

 private:
  HKEY root_ = nullptr;
  HKEY key_ = nullptr;
};

}  // namespace brsm

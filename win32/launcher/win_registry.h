// The registry port on Windows: keys below HKEY_CLASSES_ROOT.
#pragma once

#include "brasmolt/filetype.h"

namespace brsm {

class WinRegistryPort : public RegistryPort {
 public:
  // Opens the class root with full access for the row and closes it, and the row's key, before
  // it returns.
  RowWrite SetDefaultValue(const std::string& key, const std::string& text) override;
};

}  // namespace brsm

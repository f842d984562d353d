// The error of a registry write that could not be done, raised to the launcher, which ends with
// its report.
#pragma once

#include <stdexcept>

namespace brsm {

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace brsm

// The error of a play-list write or erase that could not be done: "Unable to write to <path>".
#pragma once

#include <stdexcept>
#include <string>

namespace brsm {

class IniWriteError : public std::runtime_error {
 public:
  explicit IniWriteError(const std::string& path)
      : std::runtime_error("Unable to write to " + path), path_(path) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace brsm

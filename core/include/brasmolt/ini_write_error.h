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

// A write that found the file changed by another program since it was read, and wrote nothing.
// A writer that holds the play list's lock reads the file again and makes its edit again
// (EditPlaylist); to anybody else it is a write that failed.
class IniChangedError : public IniWriteError {
 public:
  using IniWriteError::IniWriteError;
};

}  // namespace brsm

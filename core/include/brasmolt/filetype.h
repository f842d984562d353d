// "/register": the file type of compilation play lists (".qsl") under the registry's class root,
// whose open command runs the launcher's copy manager on the file.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace brsm {

// The registry under HKEY_CLASSES_ROOT, one key open at a time.
class RegistryPort {
 public:
  virtual ~RegistryPort() = default;
  // Opens the class root with full access.
  virtual bool OpenRoot() = 0;
  virtual void CloseRoot() = 0;
  // Creates a key below the root, or opens it when it exists, and closes it again.
  virtual bool CreateKey(const std::string& key) = 0;
  // Opens an existing key below the root for writing; it becomes the current key.
  virtual bool OpenKey(const std::string& key) = 0;
  // Sets the current key's default value (the value without a name) to a string.
  virtual bool SetDefaultValue(const std::string& text) = 0;
  virtual void CloseKey() = 0;
};

// An error of the registry, raised to the launcher, which ends with its report.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FileTypeRow {
  std::string key;
  std::string value;
};

// The six keys of the file type and their default values, in the order they are written, for the
// launcher at ownPath (written lower-cased).
std::vector<FileTypeRow> FileTypeRows(const std::string& ownPath);

// Writes the six rows. Raises RegistryError when a key cannot be created ("Failed to create key
// KEY") or a value cannot be set ("Failed to set data for ''"); the rows before stay written.
void RegisterFileType(const std::string& ownPath, RegistryPort& registry);

}  // namespace brsm

// "/register": the file type of compilation play lists (".qsl") under the registry's class root,
// whose open command runs the launcher's copy manager on the file.
#pragma once

#include <string>
#include <vector>

#include "brasmolt/registry_error.h"

namespace brsm {

// What became of the write of one row.
enum class RowWrite {
  Written,
  NotCreated,  // the key could not be created (nor opened where it exists)
  NotOpened,   // the key is there but could not be opened for writing
  NotSet,      // the key's value could not be set
};

// The registry under HKEY_CLASSES_ROOT, as the file-type rows need it.
class RegistryPort {
 public:
  virtual ~RegistryPort() = default;
  // Creates the key below the class root, or opens it when it exists; opens it for writing and
  // sets its default value (the value without a name) to a string. Whatever it opened is closed
  // again when it returns.
  virtual RowWrite SetDefaultValue(const std::string& key, const std::string& text) = 0;
};

struct FileTypeRow {
  std::string key;
  std::string value;
};

// The six keys of the file type and their default values, in the order they are written, for the
// launcher at ownPath (written lower-cased).
std::vector<FileTypeRow> FileTypeRows(const std::string& ownPath);

// Writes the six rows. Raises RegistryError when a key cannot be created ("Failed to create key
// KEY") or a value cannot be set ("Failed to set data for ''"); the rows before stay written. A
// key that cannot be opened for writing is passed over without a word.
void RegisterFileType(const std::string& ownPath, RegistryPort& registry);

}  // namespace brsm

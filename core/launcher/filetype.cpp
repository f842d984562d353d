/*
 * Builds the registry rows that tie .qsl play lists to the launcher and writes them one by one
 * through the registry port, each parent key before the keys nested under it.
 */
#include "brasmolt/filetype.h"

#include "brasmolt/launcher.h"
#include "brasmolt/winpath.h"

namespace brsm {

// For "C:\Win\B.exe" the command row becomes "c:\win\b.exe" copymgr "%1", where the shell puts the
// opened file's path for %1.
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

// A key that could not be opened is passed over; the throwing cases stop the loop, and rows
// already written stay.
void RegisterFileType(const std::string& ownPath, RegistryPort& registry) {
  for (const FileTypeRow& row : FileTypeRows(ownPath)) {
    switch (registry.SetDefaultValue(row.key, row.value)) {
      case RowWrite::Written:
      case RowWrite::NotOpened:
        break;
      case RowWrite::NotCreated:
        throw RegistryError("Failed to create key " + row.key);
      case RowWrite::NotSet:
        throw RegistryError("Failed to set data for ''");
    }
  }
}

}  // namespace brsm

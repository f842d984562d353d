// The compilation play list "mp3pl.qsl": one INI file in the compilation directory, a header
// section "Main" first, then one section per song with the keys "title", "pln", "file", "size" and
// "time". The main window writes it; the list refresh, the duplicate check and the copy engine
// read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brasmolt/ini.h"
#include "brasmolt/ports.h"

namespace brsm {

extern const char kPlaylistFileName[];  // "mp3pl.qsl"

// Key names of the file.
extern const char kKeyTitle[];         // "title"
extern const char kKeyPln[];           // "pln"
extern const char kKeyFile[];          // "file"
extern const char kKeySize[];          // "size"
extern const char kKeyTime[];          // "time"
extern const char kHeaderSection[];    // "Main"
extern const char kKeyTimeCreation[];  // "TimeCreation"
extern const char kKeyDateCreation[];  // "DateCreation"

// The play list of a compilation directory: the directory, "\", "mp3pl.qsl", joined as text.
std::string PlaylistPath(const std::string& directory);

// One entry as a reader sees it.
struct PlaylistEntry {
  std::string section;
  std::string title;
  int32_t pln = -1;
  std::string file;
  int32_t size = 0;
  int32_t time = 0;
};

// What a reader gets for a missing key.
struct EntryDefaults {
  const char* title;
  int32_t pln;
  const char* file;
  int32_t size;
  int32_t time;
};
// The list refresh's (and the duplicate check's, which reads only "file" and "pln") defaults:
// "Unknown", -1, "Unkn0wn", 0, 0.
extern const EntryDefaults kRefreshDefaults;
// The copy engine's defaults for "file" as the source path and as the path shown, and for "title".
extern const char kCopySourceDefault[];  // "FILE_STRING_NOT_FOUND"
extern const char kCopyShownFileDefault[];  // "UNKNOWN FILE"
extern const char kCopyTitleDefault[];  // "UNKNOWN TITLE"

// The sections that the readers visit: every section of the list but the first one in the file
// (the header, whatever its name), in file order. Taken once at the start of a pass, which holds
// an IniReadPass over the list and its reads of the entries.
std::vector<std::string> EntrySections(IniFile& ini);

// Reads the five keys of one entry by its section's name.
PlaylistEntry ReadEntry(IniFile& ini, const std::string& section,
                        const EntryDefaults& defaults = kRefreshDefaults);

// Writes the header section of a new play list: "TimeCreation", then "DateCreation". The first
// write creates the file. Raises IniWriteError.
void CreatePlaylist(IniFile& ini, ClockPort& clock);

// What Add Song knows of the song it adds.
struct NewEntry {
  std::string title;
  int32_t pln = 0;
  std::string file;
  int32_t size = 0;
  int32_t time = 0;
};

// The name of a new entry's section: the long time text followed by a number from 0 to 199,
// drawn after seeding the generator from the milliseconds of the day; drawn again while a section
// of that name exists, so an earlier entry is never replaced.
std::string NewEntrySection(IniFile& ini, ClockPort& clock, RandomPort& random);

// Adds an entry: a new section with "title", "pln", "file", "size" and "time" in this order.
// Returns the section's name. Raises IniWriteError.
std::string AddEntry(IniFile& ini, ClockPort& clock, RandomPort& random, const NewEntry& entry);

// Adds several entries in one write (an import): each gets a section name as NewEntrySection
// draws it, never one that the file or an earlier entry of the batch holds. Returns the names in
// the entries' order. Raises IniWriteError; then none of them was written.
std::vector<std::string> AddEntries(IniFile& ini, ClockPort& clock, RandomPort& random,
                                    const std::vector<NewEntry>& entries);

// Removes an entry by its section's name. Raises IniWriteError.
void EraseEntry(IniFile& ini, const std::string& section);
// Removes several entries in one write; after a failed one the file is as it was. Raises
// IniWriteError.
void EraseEntries(IniFile& ini, const std::vector<std::string>& sections);

}  // namespace brsm

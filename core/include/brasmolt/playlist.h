// The compilation play list "mp3pl.qsl": one INI file in the compilation directory, a header
// section "Main" first, then one section per song with the keys "title", "pln", "file", "size" and
// "time". The main window writes it; the list refresh, the duplicate check and the copy engine
// read it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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
// The code page the names are written in, as a decimal number (1250 to 1258, or 65001 for UTF-8):
// one more key of the header, which every reader passes over as it passes over the header.
extern const char kKeyCodePage[];      // "CodePage"

// The play list of a compilation directory: the directory, "\", "mp3pl.qsl", joined as text.
std::string PlaylistPath(const std::string& directory);

// One entry as a reader sees it.
struct PlaylistEntry {
  std::string section;
  uint32_t occurrence = 0;  // among the sections of its name (IniSectionRef)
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

// An entry as a reader listed it: its section, found by its name and its occurrence among the
// sections of that name, and the file it named then. A writer that erases it, or a reader that
// reads it again, first checks that the section still names that file: another program may have
// changed the list meanwhile.
struct EntryRef {
  std::string section;
  uint32_t occurrence = 0;
  std::string file;
};
inline EntryRef RefOf(const PlaylistEntry& e) { return {e.section, e.occurrence, e.file}; }
inline IniSectionRef SectionOf(const EntryRef& r) { return {r.section, r.occurrence}; }

// The sections that the readers visit: every section of the list but the first one in the file
// (the header, whatever its name), in file order, each with its occurrence among those of its
// name (so that two sections whose names differ in letter case alone are two entries). Taken
// once at the start of a pass, which holds an IniReadPass over the list and its reads of the
// entries.
std::vector<IniSectionRef> EntrySections(IniFile& ini);

// Reads the five keys of one entry, its own section's (the defaults when it is not there).
PlaylistEntry ReadEntry(IniFile& ini, const IniSectionRef& section,
                        const EntryDefaults& defaults = kRefreshDefaults);
// Whether the entry is still there and names the file it was listed with (read with the default
// it was listed with).
bool StillListed(IniFile& ini, const EntryRef& ref,
                 const char* fileDefault = kRefreshDefaults.file);

// Writes the header section of a new play list: "TimeCreation", "DateCreation", then "CodePage"
// (codePage, the code page of the names). The first write creates the file. Raises
// IniWriteError.
void CreatePlaylist(IniFile& ini, ClockPort& clock, uint32_t codePage);
// The same, unless the file is there already (looked at afresh); true when it was made.
bool CreatePlaylistIfMissing(IniFile& ini, ClockPort& clock, uint32_t codePage);

// The code page the header records (its "CodePage"), 0 when it records none, and
// kUnknownCodePage when the key holds no number of a code page.
constexpr uint32_t kUnknownCodePage = 0xFFFFFFFFu;
uint32_t RecordedCodePage(IniFile& ini);
// Whether a play list that records `recorded` holds its names in another code page than `ours`:
// erasing an entry whose file looks gone, or adding a name, would then be done on other names.
inline bool ForeignCodePage(uint32_t recorded, uint32_t ours) {
  return recorded != 0 && recorded != ours;
}

// ---------------------------------------------------------------------------------------------
// The play list's lock. Several programs write one play list (the plug-in, copy managers, the
// terminal tool): each read-modify-write holds the lock across its read, its edit and its
// replace, and never across anything that may take long or wait for a person (an MP3 read, the
// looks at the songs, a question, a box). Readers that do not write take no lock: every write
// replaces the file in one step.

// The lock file of a play list: "<the file its path leads to>.lock" ("mp3pl.qsl.lock"), never
// deleted (a lock on the play list itself would be lost at each replace).
std::string PlaylistLockPath(FilePort& files, const std::string& playlist);

// How long the plug-in waits for the lock, its window answering meanwhile.
constexpr uint32_t kPlaylistLockWaitMs = 10000;

// The lock could not be had: nothing was written. The message is the play list's write error.
class PlaylistLockError : public IniWriteError {
 public:
  PlaylistLockError(const std::string& playlist, std::string lockFile, bool busy)
      : IniWriteError(playlist), lockFile_(std::move(lockFile)), busy_(busy) {}
  const std::string& LockFile() const { return lockFile_; }
  // Another program held it for as long as we waited (else it could not be opened at all).
  bool Busy() const { return busy_; }

 private:
  std::string lockFile_;
  bool busy_;
};

// The play list's lock, held from construction to destruction. The wait, up to waitMs, runs
// through the pump, so that a window keeps answering. Raises PlaylistLockError. Meanwhile the
// play list's writes note their temporary files in the lock file (IniFile::SetRecord).
class PlaylistLock {
 public:
  PlaylistLock(FilePort& files, PumpPort& pump, IniFile& ini, uint32_t waitMs);
  ~PlaylistLock();
  PlaylistLock(const PlaylistLock&) = delete;
  PlaylistLock& operator=(const PlaylistLock&) = delete;

 private:
  IniFile& ini_;
  std::unique_ptr<LockedFile> lock_;
};

// How many times an edit runs before another program's changes make it give up.
constexpr int kPlaylistEditAttempts = 5;

// Runs `edit` (it reads `ini` and writes it) under the play list's lock. When another program
// changed the file between the edit's read and its replace (IniChangedError: nothing was
// written), the edit runs again on the file as it is then; after kPlaylistEditAttempts it fails
// with IniWriteError. Returns what the edit returns.
template <typename Edit>
auto EditPlaylist(FilePort& files, PumpPort& pump, IniFile& ini, uint32_t waitMs, Edit&& edit) {
  PlaylistLock lock(files, pump, ini, waitMs);
  for (int attempt = 1;; ++attempt) {
    try {
      return edit();
    } catch (const IniChangedError&) {
      if (attempt >= kPlaylistEditAttempts) throw IniWriteError(ini.Path());
    }
  }
}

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

// Removes the entries that are still listed as they were (StillListed), in one write; after a
// failed one the file is as it was. Returns those that were not (another program changed or
// erased them meanwhile), in their order. Raises IniWriteError.
std::vector<EntryRef> EraseEntries(IniFile& ini, const std::vector<EntryRef>& entries);

}  // namespace brsm

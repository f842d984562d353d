#include "brasmolt/playlist.h"

namespace brsm {

const char kPlaylistFileName[] = "mp3pl.qsl";
const char kKeyTitle[] = "title";
const char kKeyPln[] = "pln";
const char kKeyFile[] = "file";
const char kKeySize[] = "size";
const char kKeyTime[] = "time";
const char kHeaderSection[] = "Main";
const char kKeyTimeCreation[] = "TimeCreation";
const char kKeyDateCreation[] = "DateCreation";

const EntryDefaults kRefreshDefaults = {"Unknown", -1, "Unkn0wn", 0, 0};
const char kCopySourceDefault[] = "FILE_STRING_NOT_FOUND";
const char kCopyShownFileDefault[] = "UNKNOWN FILE";
const char kCopyTitleDefault[] = "UNKNOWN TITLE";

std::string PlaylistPath(const std::string& directory) {
  return directory + "\\" + kPlaylistFileName;
}

std::vector<std::string> EntrySections(IniFile& ini) {
  std::vector<std::string> names = ini.ReadSections();
  if (names.empty()) return names;
  names.erase(names.begin());
  return names;
}

PlaylistEntry ReadEntry(IniFile& ini, const std::string& section, const EntryDefaults& d) {
  PlaylistEntry e;
  e.section = section;
  e.title = ini.ReadString(section, kKeyTitle, d.title);
  e.pln = ini.ReadInteger(section, kKeyPln, d.pln);
  e.file = ini.ReadString(section, kKeyFile, d.file);
  e.size = ini.ReadInteger(section, kKeySize, d.size);
  e.time = ini.ReadInteger(section, kKeyTime, d.time);
  return e;
}

void CreatePlaylist(IniFile& ini, ClockPort& clock) {
  ini.WriteStrings(kHeaderSection, {{kKeyTimeCreation, clock.LongTimeText()},
                                    {kKeyDateCreation, clock.ShortDateText()}});
}

std::string NewEntrySection(IniFile& ini, ClockPort& clock, RandomPort& random) {
  const std::string time = clock.LongTimeText();
  random.Seed(clock.MillisecondsOfDay());
  // Draw again while the name is taken. Should the draws keep hitting taken names (200 songs
  // added within one second), the numbers past 199 are tried in turn: the name stays unique.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    std::string name = time + std::to_string(random.Next(200));
    if (!ini.SectionExists(name)) return name;
  }
  for (uint32_t n = 200;; ++n) {
    std::string name = time + std::to_string(n);
    if (!ini.SectionExists(name)) return name;
  }
}

std::string AddEntry(IniFile& ini, ClockPort& clock, RandomPort& random, const NewEntry& entry) {
  const std::string section = NewEntrySection(ini, clock, random);
  ini.WriteStrings(section, {{kKeyTitle, entry.title},
                             {kKeyPln, std::to_string(entry.pln)},
                             {kKeyFile, entry.file},
                             {kKeySize, std::to_string(entry.size)},
                             {kKeyTime, std::to_string(entry.time)}});
  return section;
}

void EraseEntry(IniFile& ini, const std::string& section) { ini.EraseSection(section); }

void EraseEntries(IniFile& ini, const std::vector<std::string>& sections) {
  ini.EraseSections(sections);
}

}  // namespace brsm

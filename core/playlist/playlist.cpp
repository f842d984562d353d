#include "brasmolt/playlist.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "brasmolt/winpath.h"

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
const char kKeyCodePage[] = "CodePage";

const EntryDefaults kRefreshDefaults = {"Unknown", -1, "Unkn0wn", 0, 0};
const char kCopySourceDefault[] = "FILE_STRING_NOT_FOUND";
const char kCopyShownFileDefault[] = "UNKNOWN FILE";
const char kCopyTitleDefault[] = "UNKNOWN TITLE";

std::string PlaylistPath(const std::string& directory) {
  return directory + "\\" + kPlaylistFileName;
}

std::vector<IniSectionRef> EntrySections(IniFile& ini) {
  std::vector<IniSectionRef> refs = ini.ReadSectionRefs();
  if (refs.empty()) return refs;
  refs.erase(refs.begin());
  return refs;
}

PlaylistEntry ReadEntry(IniFile& ini, const IniSectionRef& section, const EntryDefaults& d) {
  PlaylistEntry e;
  e.section = section.name;
  e.occurrence = section.occurrence;
  static const IniKey kTitle(kKeyTitle), kPln(kKeyPln), kFile(kKeyFile), kSize(kKeySize),
      kTime(kKeyTime);
  std::string pln, size, time;  // whole numbers, read as ReadInteger reads them
  ini.ReadStrings(section, {{kTitle, d.title, &e.title},
                            {kPln, "", &pln},
                            {kFile, d.file, &e.file},
                            {kSize, "", &size},
                            {kTime, "", &time}});
  e.pln = ParseIniInteger(pln, d.pln);
  e.size = ParseIniInteger(size, d.size);
  e.time = ParseIniInteger(time, d.time);
  return e;
}

bool StillListed(IniFile& ini, const EntryRef& ref, const char* fileDefault) {
  if (!ini.SectionExists(SectionOf(ref))) return false;
  static const IniKey kFile(kKeyFile);
  std::string file;
  ini.ReadStrings(SectionOf(ref), {{kFile, fileDefault, &file}});
  return file == ref.file;
}

void CreatePlaylist(IniFile& ini, ClockPort& clock, uint32_t codePage) {
  ini.WriteStrings(kHeaderSection, {{kKeyTimeCreation, clock.LongTimeText()},
                                    {kKeyDateCreation, clock.ShortDateText()},
                                    {kKeyCodePage, std::to_string(codePage)}});
}

bool CreatePlaylistIfMissing(IniFile& ini, ClockPort& clock, uint32_t codePage) {
  if (ini.FileExists()) return false;
  CreatePlaylist(ini, clock, codePage);
  return true;
}

uint32_t RecordedCodePage(IniFile& ini) {
  const std::vector<IniSectionRef> sections = ini.ReadSectionRefs();
  if (sections.empty()) return 0;
  static const IniKey kCodePage(kKeyCodePage);
  // The default is no number: a key that is there but empty tells nothing either.
  std::string value;
  ini.ReadStrings(sections.front(), {{kCodePage, "", &value}});
  if (value.empty()) return 0;
  int32_t number = 0;
  if (!ParseIniInteger(value, &number) || number <= 0) return kUnknownCodePage;
  return static_cast<uint32_t>(number);
}

std::string PlaylistLockPath(FilePort& files, const std::string& playlist) {
  return files.FinalPath(playlist) + ".lock";
}

PlaylistLock::PlaylistLock(FilePort& files, PumpPort& pump, IniFile& ini, uint32_t waitMs)
    : ini_(ini) {
  const std::string path = PlaylistLockPath(files, ini.Path());
  LockOutcome outcome = LockOutcome::Failed;
  lock_ = files.OpenLocked(path, LockOpen::Any, 0, &outcome);
  // Held elsewhere: the wait runs beside the window, which answers meanwhile.
  if (!lock_ && outcome == LockOutcome::Busy && waitMs > 0) {
    pump.RunWhileLooking([&] {
      lock_ = files.OpenLocked(path, LockOpen::Any, waitMs, &outcome);
      return lock_ != nullptr;
    });
  }
  if (!lock_) throw PlaylistLockError(ini.Path(), path, outcome == LockOutcome::Busy);
  ini_.SetRecord(lock_.get());
}

PlaylistLock::~PlaylistLock() { ini_.SetRecord(nullptr); }

namespace {

// The name a new entry gets: the time, then a number drawn while the name is taken.
template <typename Taken>
std::string DrawEntrySection(ClockPort& clock, RandomPort& random, Taken taken) {
  const std::string time = clock.LongTimeText();
  random.Seed(clock.MillisecondsOfDay());
  // Draw again while the name is taken. Should the draws keep hitting taken names (200 songs
  // added within one second), the numbers past 199 are tried in turn: the name stays unique.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    std::string name = time + std::to_string(random.Next(200));
    if (!taken(name)) return name;
  }
  for (uint32_t n = 200;; ++n) {
    std::string name = time + std::to_string(n);
    if (!taken(name)) return name;
  }
}

// Section names as the INI layer matches them: ASCII letters in either case, blanks around.
std::string Folded(const std::string& name) {
  size_t b = name.find_first_not_of(' '), e = name.find_last_not_of(' ');
  return LowerAscii(b == std::string::npos ? std::string() : name.substr(b, e - b + 1));
}

}  // namespace

std::string NewEntrySection(IniFile& ini, ClockPort& clock, RandomPort& random) {
  return DrawEntrySection(clock, random,
                          [&](const std::string& name) { return ini.SectionExists(name); });
}

std::vector<std::string> AddEntries(IniFile& ini, ClockPort& clock, RandomPort& random,
                                    const std::vector<NewEntry>& entries) {
  std::vector<std::string> names;
  if (entries.empty()) return names;
  // One look at the file (the pass), and an index of the names the batch has drawn.
  std::unordered_set<std::string> taken;
  auto isTaken = [&](const std::string& n) {
    return taken.count(Folded(n)) != 0 || ini.SectionExists(n);
  };
  // Per time text: how many of the numbers 0 to 199 the batch holds, and the next number past
  // 199 to try once they are all taken. The generator is reseeded when the clock has moved on,
  // not before every draw: within one millisecond the same seed would draw the same numbers.
  std::unordered_map<std::string, std::pair<int, uint32_t>> perTime;
  bool seeded = false;
  uint32_t seed = 0;
  std::vector<IniSectionValues> sections;
  sections.reserve(entries.size());
  IniReadPass pass(ini);
  for (const NewEntry& entry : entries) {
    const std::string time = clock.LongTimeText();
    const uint32_t ms = clock.MillisecondsOfDay();
    if (!seeded || ms != seed) random.Seed(ms);
    seeded = true;
    seed = ms;
    auto& at = perTime[time];
    if (at.second == 0) at.second = 200;
    std::string name;
    for (int attempt = 0; attempt < 2000 && at.first < 200 && name.empty(); ++attempt) {
      std::string candidate = time + std::to_string(random.Next(200));
      if (!isTaken(candidate)) {
        name = candidate;
        ++at.first;
      }
    }
    while (name.empty()) {
      std::string candidate = time + std::to_string(at.second++);
      if (!isTaken(candidate)) name = candidate;
    }
    taken.insert(Folded(name));
    names.push_back(name);
    sections.push_back({name,
                        {{kKeyTitle, entry.title},
                         {kKeyPln, std::to_string(entry.pln)},
                         {kKeyFile, entry.file},
                         {kKeySize, std::to_string(entry.size)},
                         {kKeyTime, std::to_string(entry.time)}}});
  }
  ini.WriteSections(sections);
  return names;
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

std::vector<EntryRef> EraseEntries(IniFile& ini, const std::vector<EntryRef>& entries) {
  std::vector<IniSectionRef> erase;
  std::vector<EntryRef> changed;
  {
    IniReadPass pass(ini);
    for (const EntryRef& ref : entries) {
      if (StillListed(ini, ref))
        erase.push_back(SectionOf(ref));
      else
        changed.push_back(ref);
    }
  }
  ini.EraseSectionRefs(erase);
  return changed;
}

}  // namespace brsm

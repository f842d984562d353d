// brasmolt add, ls, rm, import and prune: the main window's commands on a compilation folder, run
// by the same logic (brasmolt/compilation.h) over terminal ports. What a command did becomes lines
// on stdout and messages on stderr. Only rm and prune erase: ls, add and import look, and list an
// entry whose file cannot be found with its mark and reason.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "brasmolt/compilation.h"
#include "brasmolt/ini.h"
#include "brasmolt/m3u.h"
#include "brasmolt/mp3info.h"
#include "brasmolt/playlist.h"
#include "brasmolt/terminal_text.h"
#include "brasmolt/winpath.h"
#include "args.h"
#include "commands.h"
#include "json_text.h"
#include "session.h"
#include "tag_title.h"

namespace brsm::cli {
namespace {

// The main window's list and status bar, kept for printing.
class ListView : public MainViewPort {
 public:
  struct Row {
    std::string number, title;
    EntryRef entry;
  };
  void SetTrackLabel(const std::string&, const std::string&) override {}
  void SetPositionLabel(const std::string&, const std::string&) override {}
  void SetPlaylistLabel(const std::string&, const std::string&) override {}
  void EnableButton(MainButton, bool) override {}
  void RepaintButton(MainButton) override {}
  void ClearRows() override { rows.clear(); }
  void AddRow(const std::string& number, const std::string& title,
              const EntryRef& entry) override {
    rows.push_back({number, title, entry});
  }
  int RowCount() override { return static_cast<int>(rows.size()); }
  bool SelectedEntry(EntryRef*) override { return false; }
  void SetStatusPanel(int panel, const std::string& text) override {
    if (panel >= 0 && panel < 4) panels[panel] = text;
  }
  std::vector<Row> rows;
  std::string panels[4] = {"Tracks:", "", "Length/Size:", ""};
};

class NoChooser : public FolderChooserPort {
 public:
  std::string ChooseFolder(const std::string&) override { return std::string(); }
};
class NoCopier : public CopyStarterPort {
 public:
  void RunCopy(const std::string&) override {}
  bool CopyWindowVisible() override { return false; }
};
class NoShell : public ShellPort {
 public:
  void OpenFolder(const std::string&) override {}
};
class NoHost : public HostPort {
 public:
  int32_t GetListPos() override { return 0; }
  const char* GetPlaylistFile(int32_t) override { return nullptr; }
  const char* GetPlaylistTitle(int32_t) override { return nullptr; }
  uint32_t GetVersion() override { return 0; }
  std::u16string GetPlaylistFileWide(int32_t) override { return std::u16string(); }
};
// The tool names its songs itself: no host path to make fit.
class NoWidePaths : public WidePathPort {
 public:
  bool ToAnsi(const std::u16string&, std::string*) override { return false; }
  std::u16string ShortPath(const std::u16string&) override { return std::u16string(); }
};

std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// What the terminal says of an entry whose file is not there: "gone: FILE: REASON" for one that
// prune would erase, "unavailable: FILE: REASON" for one that could not be looked at; "" for a
// file that is there. The reason is the platform's or ours, in the terminal's own text.
std::string Mark(const Session& s, const ListedEntry& e) {
  if (e.state == EntryState::Present) return std::string();
  return std::string(Erasable(e.state) ? "gone: " : "unavailable: ") + s.Show(e.entry.file) +
         ": " + e.reason;
}

// The compilation of one folder and the window's logic on it, over terminal ports. The logic
// says what each command did; the tool turns that into lines.
class Compilation {
 public:
  Compilation(Session& s, const std::string& dir)
      : s_(s),
        place_{dir, PlaylistIn(dir)},
        ports_{.files = *s.files, .clock = Clock(), .random = Random(), .pump = pump_,
               .notices = notices_, .host = host_, .view = view_, .chooser = chooser_,
               .copier = copier_, .shell = shell_, .widePaths = widePaths_, .codec = *s.codec,
               .lockWaitMs = kToolLockWaitMs},
        logic_(ports_) {}
  const std::string& Path() const { return place_.playlist; }
  bool Failed() const { return failed_; }
  void Fail(const std::string& text) {
    s_.Say(text);
    failed_ = true;
  }
  ListView& View() { return view_; }
  const ListResult& Listing() const { return list_; }

  // Lists the compilation without erasing anything (the play list is made when it is missing);
  // false (after saying why) when that failed.
  bool Look() {
    FileStat st;
    if (s_.files->Stat(place_.playlist, &st) && st.exists && st.special) {
      Fail(s_.Show(place_.playlist) + ": " + kNotRegularFile);
      return false;
    }
    return Took(logic_.List(place_, GoneEntries::Keep));
  }

  // Names, on stderr, the entries whose files are not there: they stay in the list.
  void NoteMissing() {
    for (const ListedEntry& e : list_.entries) {
      const std::string mark = Mark(s_, e);
      if (!mark.empty()) s_.Say("entry " + s_.Show(e.entry.section) + ": " + mark + "; kept");
    }
  }

  // Adds a song as Add Song does, at the next position; the section of its entry, "" when it
  // was not added.
  std::string Add(const std::string& file, const std::string& title, const std::string& shownAs) {
    Track song;
    song.pos = static_cast<int32_t>(list_.listed);
    song.file = file;
    song.title = title;
    const CommandResult r = logic_.Add(place_, song, GoneEntries::Keep);
    switch (r.outcome) {
      case Outcome::Added:
        break;
      case Outcome::AddedNotMp3:
        s_.Say(shownAs + ": " + OneLine(kMsgNotMp3));
        break;
      case Outcome::AlreadyAdded:
        // No player's playlist number to compare: one message whatever the number.
        Fail(shownAs + ": " + kMsgAlreadyAdded);
        return std::string();
      case Outcome::WriteFailed:
        FailWrite(r);
        return std::string();
      case Outcome::Unstorable:
        Fail(shownAs + ": the play list cannot hold its path (" + r.reason + "); not added");
        return std::string();
      case Outcome::ForeignCodePage:
        Fail(shownAs + ": " + OneLine(ForeignCodePageText(r.codePage, s_.codec->Number())));
        return std::string();
      default:
        Fail(shownAs + ": not added");
        return std::string();
    }
    if (r.list.ran) list_ = r.list;
    return r.section;
  }

  // A song of an import, found and not yet added.
  struct Pending {
    std::string file, title, shownAs;
  };

  // Adds the songs of an import in one pass: the duplicates are found through an index of the
  // listed files, each song is read once, and every new entry is written in one write of the
  // play list (with the same safety as any other write), under the play list's lock, against
  // the list as it is then. Prints "added" lines.
  void AddAll(const std::vector<Pending>& songs) {
    std::unordered_set<std::string> listed;
    for (const ListedEntry& e : list_.entries) listed.insert(e.entry.file);
    std::vector<NewEntry> entries;
    std::vector<std::string> shown;
    for (const Pending& song : songs) {
      std::string why;
      if (!IniValueReadsBack(song.file, &why)) {
        Fail(song.shownAs + ": the play list cannot hold its path (" + why + "); not added");
        continue;
      }
      if (!listed.insert(song.file).second) {
        Fail(song.shownAs + ": " + kMsgAlreadyAdded);
        continue;
      }
      NewEntry entry;
      entry.file = song.file;
      entry.title = song.title;
      if (entry.title.empty()) {
        entry.title = TitleOf(song.file);  // reads the song's information as well
      } else {
        ReadMp3Info(*s_.files, song.file);
      }
      if (FileInfo.Valid) {
        entry.size = static_cast<int32_t>(FileInfo.FileSize);
        entry.time = static_cast<int32_t>(FileInfo.Duration);
      } else {
        entry.size = static_cast<int32_t>(FindFileSize(*s_.files, song.file));
        entry.time = 0;
        s_.Say(song.shownAs + ": " + OneLine(kMsgNotMp3));
      }
      entries.push_back(entry);
      shown.push_back(song.shownAs);
    }
    if (entries.empty()) return;
    std::vector<std::string> sections, meanwhile;
    try {
      IniFile ini(*s_.files, place_.playlist);
      sections = EditPlaylist(*s_.files, pump_, ini, kToolLockWaitMs, [&] {
        // The list as it is now: another program may have added some of the songs meanwhile.
        std::unordered_set<std::string> now;
        uint32_t count = 0;  // the entries: the next one's position from 0
        {
          IniReadPass pass(ini);
          static const IniKey kFile(kKeyFile);
          for (const IniSectionRef& section : EntrySections(ini)) {
            std::string file;
            ini.ReadStrings(section, {{kFile, kRefreshDefaults.file, &file}});
            now.insert(file);
            ++count;
          }
        }
        meanwhile.clear();
        std::vector<NewEntry> fresh;
        for (size_t i = 0; i < entries.size(); ++i) {
          if (now.count(entries[i].file)) {
            meanwhile.push_back(shown[i]);
            continue;
          }
          fresh.push_back(entries[i]);
          fresh.back().pln = static_cast<int32_t>(count + fresh.size() - 1);
        }
        return AddEntries(ini, Clock(), Random(), fresh);
      });
    } catch (const PlaylistLockError& e) {
      FailLock(e.LockFile(), e.Busy());
      return;
    } catch (const IniWriteError& e) {
      Fail(s_.Show(e.what()));
      return;
    }
    for (const std::string& name : meanwhile) Fail(name + ": " + kMsgAlreadyAdded);
    if (!Look()) return;
    std::unordered_map<std::string, const ListedEntry*> bySection;
    for (const ListedEntry& e : list_.entries) bySection.emplace(e.entry.section, &e);
    for (const std::string& section : sections) {
      auto it = bySection.find(section);
      if (it == bySection.end()) continue;
      const ListedEntry& e = *it->second;
      std::printf("added %s\t%s\n", std::to_string(static_cast<int64_t>(e.entry.pln) + 1).c_str(),
                  s_.Show(e.entry.title).c_str());
    }
  }

  // Erases entries as Delete Song does, in one write; nothing else is erased. An entry that
  // another program changed or erased since it was listed is not erased, and named.
  bool Remove(const std::vector<EntryRef>& entries) {
    const CommandResult r = logic_.Erase(place_, entries, GoneEntries::Keep);
    for (const EntryRef& e : r.changed)
      Fail("entry " + s_.Show(e.section) + ": another program changed the list meanwhile; not "
           "erased");
    return Took(r);
  }

  // Erases those of the given entries whose files are still known to be gone.
  bool EraseGone(const std::vector<EntryRef>& entries) {
    const CommandResult r = logic_.EraseGone(place_, entries);
    for (const ListedEntry& e : r.list.entries) {
      if (e.kept && Erasable(e.state))
        Fail("entry " + s_.Show(e.entry.section) + ": " + e.reason + "; not erased");
    }
    return Took(r);
  }

  // The title a song gets: its ID3v2 or ID3v1 title, else its file name without extension.
  // The ID3v2 title is read by the tool's own reader, which decodes UTF-16 and UTF-8 into the
  // play list's code page (the MP3 reader's record keeps the bytes); one the code page cannot
  // hold gives way to the next.
  std::string TitleOf(const std::string& file) {
    ReadMp3Info(*s_.files, file);
    std::string v2;
    if (!ReadTagTitle(*s_.files, file, *s_.codec, &v2)) v2.clear();
    v2 = Trimmed(v2);
    if (!v2.empty()) return v2;
    std::string v1 = Trimmed(FileInfo.V1Title);
    if (!v1.empty()) return v1;
    std::string name = CopyFileNamePart(file);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  }

 private:
  // The lock file and why it was not had, or the write error.
  void FailLock(const std::string& lockFile, bool busy) {
    if (busy)
      Fail(s_.Show(lockFile) + ": another program holds the play list's lock (waited " +
           std::to_string(kToolLockWaitMs / 1000) + " s); nothing changed");
    else
      Fail(s_.Show(lockFile) + ": the play list's lock file cannot be opened; nothing changed");
  }
  void FailWrite(const CommandResult& r) {
    if (!r.lockFile.empty())
      FailLock(r.lockFile, r.lockBusy);
    else
      Fail(s_.Show(r.reason));
  }

  bool Took(const CommandResult& r) {
    if (r.outcome == Outcome::WriteFailed) {
      FailWrite(r);
      return false;
    }
    if (!r.list.ran) {
      Fail(s_.Show(place_.dir) + ": no such directory");
      return false;
    }
    list_ = r.list;
    return true;
  }

  Session& s_;
  CompilationPlace place_;
  NoWindow pump_;
  CommandNotices notices_;  // the results say it all: no boxes
  NoHost host_;
  ListView view_;
  NoChooser chooser_;
  NoCopier copier_;
  NoShell shell_;
  NoWidePaths widePaths_;
  CompilationPorts ports_;
  MainLogic logic_;
  ListResult list_;
  bool failed_ = false;
};

const char kCodepageHelp[] =
    "  --codepage NAME  the code page of the play list's text (Linux only; 1250 to 1258, utf-8;\n"
    "                   by default the one the play list's header records, else windows-1252).\n"
    "                   Titles and paths are stored in it; names are turned into the file\n"
    "                   system's UTF-8 to reach the files.\n";

// What every command that changes the play list says of it.
const char kWriterHelp[] =
    "The play list is changed under its lock, the file mp3pl.qsl.lock beside it, which the\n"
    "plug-in, the copy manager and every brasmolt command take too: the command waits for it up\n"
    "to 30 s, then names the lock file and changes nothing. It refuses a --codepage other than\n"
    "the one the play list records: its names would be read as other names.\n";

// A command's help: its usage, what it does (a writer's note before its exit codes), its options.
int Help(const char* usage, const char* help, bool writes = false) {
  std::fputs(usage, stdout);
  std::string text = help;
  const size_t exits = writes ? text.rfind("exit 0:") : std::string::npos;
  if (exits != std::string::npos) text.insert(exits, kWriterHelp);
  std::fputs(text.c_str(), stdout);
  std::fputs(kCodepageHelp, stdout);
  return 0;
}

int WrongUsage(const char* usage) {
  std::fputs(usage, stderr);
  return 2;
}

// The folder argument, which must be an existing compilation folder.
bool OpenFolder(const Session& s, const std::string& arg, std::string* dir) {
  if (!DirArg(s, arg, dir)) return false;
  if (!IsDir(*s.files, *dir)) {
    s.Say(arg + ": no such directory");
    return false;
  }
  return true;
}

// The folder argument of add and import: an existing folder, or one made now when its parent
// exists ("made DIR" on stdout).
bool OpenOrMakeFolder(const Session& s, const std::string& arg, std::string* dir) {
  if (!DirArg(s, arg, dir)) return false;
  FileStat st;
  if (!s.files->Stat(*dir, &st)) {
    s.Say(arg + ": cannot be looked at");
    return false;
  }
  if (st.exists && st.directory) return true;
  if (st.exists) {
    s.Say(arg + ": not a directory");
    return false;
  }
  const std::string parent = FolderPart(*dir, PathSeparators::kBackslashOrSlash);
  if (parent.empty() || !IsDir(*s.files, parent)) {
    s.Say(arg + ": no such directory, nor its parent");
    return false;
  }
  if (!s.files->MakeDir(*dir)) {
    s.Say(s.Show(*dir) + ": cannot create the directory");
    return false;
  }
  std::printf("made %s\n", s.Show(*dir).c_str());
  return true;
}

bool HasPlaylist(const Session& s, const std::string& dir) {
  FileStat st;
  const bool asked = s.files->Stat(PlaylistIn(dir), &st);
  if (asked && st.exists && st.special) {
    s.Say(s.Show(PlaylistIn(dir)) + ": " + kNotRegularFile);
    return false;
  }
  if (asked && st.exists && !st.directory) return true;
  s.Say(s.Show(PlaylistIn(dir)) + ": no play list here (brasmolt new makes one)");
  return false;
}

// A song argument: a full path to an existing file.
bool SongArg(Compilation& c, const Session& s, const std::string& arg, std::string* file) {
  if (!ArgPath(arg, *s.codec, file)) {
    c.Fail(arg + ": the code page " + s.codec->Name() + " cannot hold this name; not added");
    return false;
  }
  FileStat st;
  if (!s.files->Stat(*file, &st) || !st.exists) {
    c.Fail(arg + ": no such file");
    return false;
  }
  if (st.directory) {
    c.Fail(arg + ": is a directory");
    return false;
  }
  if (st.special) {
    c.Fail(arg + ": " + kNotRegularFile + "; not added");
    return false;
  }
  return true;
}

// "added <number> <title>" for the entry of `section`.
void PrintAdded(const Session& s, Compilation& c, const std::string& section) {
  for (const ListedEntry& e : c.Listing().entries) {
    if (e.entry.section != section) continue;
    std::printf("added %s\t%s\n", std::to_string(static_cast<int64_t>(e.entry.pln) + 1).c_str(),
                s.Show(e.entry.title).c_str());
    return;
  }
}

// ---------------------------------------------------------------------------------------------

const OptionSpec kCodepage{"--codepage", true};
const CommandSpec kAdd{kProgram, "add", {kCodepage}};
const CommandSpec kLs{kProgram, "ls", {{"--json", false}, kCodepage}};
const CommandSpec kRm{kProgram, "rm", {kCodepage}};
const CommandSpec kImport{kProgram, "import", {kCodepage}};
const CommandSpec kPrune{kProgram, "prune", {{"--yes", false}, {"--dry-run", false}, kCodepage}};

const char kAddUsage[] = "usage: brasmolt add DIR FILE... [--codepage NAME]\n";
const char kAddHelp[] =
    "Adds each FILE to the compilation in DIR as Add Song does: the title is the file's ID3v2\n"
    "or ID3v1 title, else its name without the extension; the play-list number is the entry's\n"
    "position in the compilation (from 0); size and play time come from the MP3 reader. A file\n"
    "that is not MP3 is added with its size and the time 0, with a warning. A file that is\n"
    "listed already is refused with \"File Allready added to the compilation!\". A file whose\n"
    "path the play list cannot hold whole (over 2047 characters, a line break, a blank at\n"
    "either end) is refused with the reason. DIR's play list is made when it is missing, and\n"
    "DIR too when its parent folder exists. Nothing is erased: an entry whose file cannot be\n"
    "found is named on stderr and kept (brasmolt prune erases the ones that are gone).\n"
    "Prints \"added <number> <title>\" per song.\n"
    "exit 0: every file added; 1: a file was refused or could not be added; 2: wrong usage\n";

const char kLsUsage[] = "usage: brasmolt ls DIR [--json] [--codepage NAME]\n";
const char kLsHelp[] =
    "Lists the compilation in DIR as the main window does: one line per entry with its position\n"
    "in the list (1, 2, 3 ...), its title and its section (rm takes either), then the status\n"
    "bar's totals \"Tracks: <n>\" and \"Length/Size: <m>m<s>s/<MB>MB\" (the decimal separator\n"
    "of the user's locale).\n"
    "ls only looks: it erases nothing. An entry whose file cannot be found is listed and counted\n"
    "like the others, with a fourth column:\n"
    "  gone: FILE: REASON         its folder is there and the file is not, or it names no file\n"
    "                             (brasmolt prune erases it)\n"
    "  unavailable: FILE: REASON  it could not be looked at: its folder, drive (X:) or network\n"
    "                             share is not there right now, or the look was refused; kept\n"
    "  --json  one JSON object a line per entry: position, number (the play-list number plus\n"
    "          1, which can repeat), title, file, size, time, section and state (present, gone,\n"
    "          unavailable), with the reason when it is not present (texts in UTF-8)\n"
    "exit 0: listed; 1: no play list in DIR, or it cannot be read; 2: wrong usage\n";

const char kRmUsage[] = "usage: brasmolt rm DIR ENTRY... [--codepage NAME]\n";
const char kRmHelp[] =
    "Erases entries from the compilation in DIR, as Delete Song does, then lists as ls does.\n"
    "Each ENTRY is one of:\n"
    "  a position   1, 2, 3 ... the first column of brasmolt ls (all positions are those of the\n"
    "               list before rm runs)\n"
    "  a section    the third column of brasmolt ls\n"
    "  a song path  the song's file, as the entry names it (a relative path is taken from the\n"
    "               working folder); every entry of that file\n"
    "No other entry is erased. An ENTRY that names nothing is reported; the others are erased.\n"
    "exit 0: every ENTRY erased; 1: an ENTRY names no entry, or the play list cannot be written;\n"
    "2: wrong usage\n";

const char kImportUsage[] = "usage: brasmolt import DIR PLAYLIST [--codepage NAME]\n";
const char kImportHelp[] =
    "Adds every entry of another player's M3U or M3U8 play list to the compilation in DIR, in\n"
    "order, as add does. Relative paths are taken from the play list's folder, file:// URLs as\n"
    "paths; a #EXTINF title is the entry's title when there is one. Other URLs, missing files\n"
    "and names that the play list's code page cannot hold are reported and skipped.\n"
    "An .m3u8, a file that starts with a UTF-8 byte-order mark, or an .m3u whose text is UTF-8\n"
    "is read as UTF-8 and converted: on Windows to the system's ANSI code page, on Linux to\n"
    "windows-1252 or the one --codepage names. Any other .m3u is taken as 8-bit text as it is.\n"
    "DIR and its play list are made when they are missing (DIR's parent folder must exist).\n"
    "Nothing is erased from the compilation, as with add.\n"
    "exit 0: every entry added; 1: an entry was skipped or refused, or PLAYLIST cannot be read;\n"
    "2: wrong usage\n";

const char kPruneUsage[] =
    "usage: brasmolt prune DIR [--yes] [--dry-run] [--codepage NAME]\n";
const char kPruneHelp[] =
    "Erases from the compilation in DIR the entries whose files are known to be gone: the\n"
    "folder that would hold the file is there and the file system answers \"not found\", or the\n"
    "entry names no file (no full path). An entry whose folder, drive or network share cannot\n"
    "be found right now (a stick unplugged, a folder renamed, a share that does not answer), or\n"
    "whose file could not be looked at, is kept. prune lists the entries it would erase, as ls\n"
    "lists them, and asks first.\n"
    "One play list holds one code page: its titles and paths stay in the code page they were\n"
    "written in. Read with another --codepage, names turn into other names whose files look\n"
    "gone: answer no, and give the play list's own code page.\n"
    "  --yes      erase without asking\n"
    "  --dry-run  only list what would be erased\n"
    "exit 0: erased, nothing to erase, or the answer was no; 1: no play list in DIR, or it\n"
    "cannot be written; 2: wrong usage\n";

const char* StateName(EntryState state) {
  if (state == EntryState::Present) return "present";
  return Erasable(state) ? "gone" : "unavailable";
}

// One entry as ls shows it: its position in the list (from 1), title, section, and the mark of
// a file that is not there.
void PrintEntry(const Session& s, size_t position, const ListedEntry& e) {
  const std::string mark = Mark(s, e);
  std::printf("%s\t%s\t%s%s%s\n", std::to_string(position).c_str(),
              s.Show(e.entry.title).c_str(), s.Show(e.entry.section).c_str(),
              mark.empty() ? "" : "\t", mark.c_str());
}

// The entries still listed, in the play list's order: entry n of the list is Listed()[n - 1].
std::vector<const ListedEntry*> Listed(Compilation& c) {
  std::vector<const ListedEntry*> out;
  for (const ListedEntry& e : c.Listing().entries) {
    if (!e.erased) out.push_back(&e);
  }
  return out;
}

void PrintList(const Session& s, Compilation& c, bool json) {
  size_t position = 0;
  for (const ListedEntry* listed : Listed(c)) {
    const ListedEntry& e = *listed;
    ++position;
    if (!json) {
      PrintEntry(s, position, e);
      continue;
    }
    auto str = [&](const std::string& t) { return JsonUtf8(s.codec->ToUtf8(t)); };
    std::string reason;
    if (e.state != EntryState::Present) reason = ",\"reason\":" + JsonUtf8(e.reason);
    std::printf(
        "{\"position\":%s,\"number\":%s,\"title\":%s,\"file\":%s,\"size\":%d,\"time\":%d,"
        "\"section\":%s,\"state\":\"%s\"%s}\n",
        std::to_string(position).c_str(),
        std::to_string(static_cast<int64_t>(e.entry.pln) + 1).c_str(), str(e.entry.title).c_str(),
        str(e.entry.file).c_str(), e.entry.size, e.entry.time, str(e.entry.section).c_str(),
        StateName(e.state), reason.c_str());
  }
  if (json) return;
  ListView& v = c.View();
  std::printf("%s %s\n%s %s\n", v.panels[0].c_str(), v.panels[1].c_str(), v.panels[2].c_str(),
              v.panels[3].c_str());
}

// Asks on the terminal (or whatever feeds stdin); only "y" or "yes" is a yes, and no answer at
// all is a no.
bool AskYes(const std::string& question) {
  std::printf("%s [y/N] ", question.c_str());
  std::fflush(stdout);
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    std::printf("\n");
    return false;
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  if (!IsTerminal(stdin)) std::printf("%s\n", answer.c_str());  // what was answered, for the record
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

}  // namespace

int RunAdd(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kAdd, argc, argv, &a)) return 2;
  if (a.help) return Help(kAddUsage, kAddHelp, true);
  if (a.operands.size() < 2) return WrongUsage(kAddUsage);
  Session s;
  int exit = 0;
  if (!OpenCompilationSession("add", a.Value("--codepage"), a.operands[0], PlaylistUse::Writes, &s,
                              &exit))
    return exit;
  std::string dir;
  if (!OpenOrMakeFolder(s, a.operands[0], &dir)) return 1;
  Compilation c(s, dir);
  if (!c.Look()) return 1;
  c.NoteMissing();
  for (size_t i = 1; i < a.operands.size(); ++i) {
    std::string file;
    if (!SongArg(c, s, a.operands[i], &file)) continue;
    const std::string section = c.Add(file, c.TitleOf(file), a.operands[i]);
    if (!section.empty()) PrintAdded(s, c, section);
  }
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

int RunLs(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kLs, argc, argv, &a)) return 2;
  if (a.help) return Help(kLsUsage, kLsHelp);
  if (a.operands.size() != 1) return WrongUsage(kLsUsage);
  Session s;
  int exit = 0;
  if (!OpenCompilationSession("ls", a.Value("--codepage"), a.operands[0], PlaylistUse::Reads, &s,
                              &exit))
    return exit;
  std::string dir;
  if (!OpenFolder(s, a.operands[0], &dir) || !HasPlaylist(s, dir)) return 1;
  Compilation c(s, dir);
  if (!c.Look()) return 1;
  PrintList(s, c, a.Has("--json"));
  size_t gone = 0;
  for (const ListedEntry& e : c.Listing().entries) gone += Erasable(e.state) ? 1 : 0;
  if (gone > 0)
    s.Say(std::to_string(gone) + (gone == 1 ? " entry is" : " entries are") +
          " gone and kept; brasmolt prune erases them");
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

// What an ENTRY argument of rm names: a position in the list (digits only), else a section,
// else the file of a song (every entry of it). Empty when it names nothing.
std::vector<EntryRef> RmTargets(const Session& s, Compilation& c, const std::string& arg) {
  const std::vector<const ListedEntry*> listed = Listed(c);
  std::vector<EntryRef> out;
  if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
    const size_t position = arg.size() > 9 ? 0 : std::stoul(arg);
    if (position >= 1 && position <= listed.size())
      out.push_back(RefOf(listed[position - 1]->entry));
    return out;
  }
  std::string text;
  if (ArgText(arg, *s.codec, &text)) {
    for (const ListedEntry* e : listed) {
      if (e->entry.section == text) return {RefOf(e->entry)};
    }
  }
  // Windows names files without regard to the case of ASCII letters; Linux tells case apart.
  auto same = [](const std::string& a, const std::string& b) {
    return PathSeparator() == '\\' ? EqualsNoCase(a, b) : a == b;
  };
  std::string file;
  if (ArgPath(arg, *s.codec, &file)) {
    for (const ListedEntry* e : listed) {
      if (same(e->entry.file, file) || (!text.empty() && same(e->entry.file, text)))
        out.push_back(RefOf(e->entry));
    }
  }
  return out;
}

int RunRm(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kRm, argc, argv, &a)) return 2;
  if (a.help) return Help(kRmUsage, kRmHelp, true);
  if (a.operands.size() < 2) return WrongUsage(kRmUsage);
  Session s;
  int exit = 0;
  if (!OpenCompilationSession("rm", a.Value("--codepage"), a.operands[0], PlaylistUse::Writes, &s,
                              &exit))
    return exit;
  std::string dir;
  if (!OpenFolder(s, a.operands[0], &dir) || !HasPlaylist(s, dir)) return 1;
  Compilation c(s, dir);
  if (!c.Look()) return 1;
  // Every argument against the list as it is before anything is erased.
  std::vector<EntryRef> entries;
  bool unknown = false;
  for (size_t i = 1; i < a.operands.size(); ++i) {
    const std::vector<EntryRef> found = RmTargets(s, c, a.operands[i]);
    if (found.empty()) {
      s.Say(a.operands[i] + ": no such entry in " + s.Show(c.Path()));
      unknown = true;
    }
    for (const EntryRef& e : found) {
      const bool chosen = std::any_of(entries.begin(), entries.end(), [&](const EntryRef& x) {
        return x.occurrence == e.occurrence && x.section == e.section;
      });
      if (!chosen) entries.push_back(e);
    }
  }
  if (!entries.empty() && !c.Remove(entries)) return 1;
  if (!entries.empty()) PrintList(s, c, false);
  return std::fflush(stdout) == 0 && !c.Failed() && !unknown ? 0 : 1;
}

int RunImport(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kImport, argc, argv, &a)) return 2;
  if (a.help) return Help(kImportUsage, kImportHelp, true);
  if (a.operands.size() != 2) return WrongUsage(kImportUsage);
  Session s;
  int exit = 0;
  if (!OpenCompilationSession("import", a.Value("--codepage"), a.operands[0],
                              PlaylistUse::Writes, &s, &exit))
    return exit;
  std::string dir, list;
  if (!OpenOrMakeFolder(s, a.operands[0], &dir)) return 1;
  if (!ArgPath(a.operands[1], *s.codec, &list)) {
    s.Say(a.operands[1] + ": the code page " + s.codec->Name() + " cannot hold this name");
    return 1;
  }
  std::string bytes;
  if (!ReadToEnd(s.files->OpenRead(list), &bytes)) {
    FileStat st;
    const bool special = s.files->Stat(list, &st) && st.exists && st.special;
    s.Say(a.operands[1] + (special ? std::string(": ") + kNotRegularFile : ": cannot be read"));
    return 1;
  }
  const M3uList m3u = ParseM3u(bytes, EndsWithNoCase(list, ".m3u8"));
  const std::string folder = list.substr(0, list.find_last_of(PathSeparator()));
  Compilation c(s, dir);
  if (!c.Look()) return 1;
  c.NoteMissing();
  std::vector<Compilation::Pending> songs;
  for (const M3uItem& item : m3u.items) {
    const std::string where = a.operands[1] + ":" + std::to_string(item.line) + ": ";
    // What the terminal shows of the entry: UTF-8 on Linux, the list's own bytes otherwise.
    const std::string shown = m3u.utf8 ? TerminalSafe(item.location, true) : s.Show(item.location);
    if (IsRemoteLocation(item.location)) {
      c.Fail(where + shown + ": not a file of this machine; skipped");
      continue;
    }
    std::string location, title = item.title;
    if (!M3uLocationText(item.location, m3u.utf8, *s.codec, &location)) {
      c.Fail(where + shown + ": the code page " + s.codec->Name() +
             " cannot hold this name; skipped");
      continue;
    }
    const std::string file = ResolveM3uLocation(location, folder, PathSeparator());
    FileStat st;
    if (!s.files->Stat(file, &st) || !st.exists || st.directory) {
      c.Fail(where + s.Show(file) + ": not found; skipped");
      continue;
    }
    if (st.special) {
      c.Fail(where + s.Show(file) + ": not found: " + kNotRegularFile + "; skipped");
      continue;
    }
    if (m3u.utf8 && !title.empty() && !s.codec->FromUtf8(item.title, &title)) {
      s.Say(where + "the code page " + s.codec->Name() +
            " cannot hold the title; the song's own title is used");
      title.clear();
    }
    songs.push_back({file, title, where + s.Show(file)});
  }
  c.AddAll(songs);
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

int RunPrune(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kPrune, argc, argv, &a)) return 2;
  if (a.help) return Help(kPruneUsage, kPruneHelp, true);
  if (a.operands.size() != 1) return WrongUsage(kPruneUsage);
  Session s;
  int exit = 0;
  if (!OpenCompilationSession("prune", a.Value("--codepage"), a.operands[0], PlaylistUse::Writes,
                              &s, &exit))
    return exit;
  std::string dir;
  if (!OpenFolder(s, a.operands[0], &dir) || !HasPlaylist(s, dir)) return 1;
  Compilation c(s, dir);
  if (!c.Look()) return 1;
  std::vector<EntryRef> gone;
  size_t position = 0;
  for (const ListedEntry* e : Listed(c)) {
    ++position;
    if (!Erasable(e->state)) continue;
    PrintEntry(s, position, *e);
    gone.push_back(RefOf(e->entry));
  }
  const std::string count =
      std::to_string(gone.size()) + (gone.size() == 1 ? " entry" : " entries");
  if (gone.empty()) {
    std::printf("nothing to erase\n");
  } else if (a.Has("--dry-run")) {
    std::printf("would erase %s (--dry-run)\n", count.c_str());
  } else if (!a.Has("--yes") &&
             !AskYes("Erase " + count + " from " + s.Show(c.Path()) +
                     "? With a wrong --codepage, names look gone.")) {
    std::printf("nothing erased\n");
  } else {
    if (!c.EraseGone(gone)) return 1;
    size_t erased = 0;
    for (const ListedEntry& e : c.Listing().entries) erased += e.erased ? 1 : 0;
    std::printf("erased %s %s\n", std::to_string(erased).c_str(),
                erased == 1 ? "entry" : "entries");
  }
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

}  // namespace brsm::cli

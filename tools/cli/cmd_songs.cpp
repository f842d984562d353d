// brasmolt add, ls, rm and import: the main window's commands on a compilation folder, run by the
// same logic (brasmolt/compilation.h) over terminal ports. The window's list becomes lines, its
// message boxes messages on stderr; the host player's current song is the file being added.
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brasmolt/compilation.h"
#include "brasmolt/ini.h"
#include "brasmolt/m3u.h"
#include "brasmolt/mp3info.h"
#include "brasmolt/playlist.h"
#include "cli_args.h"
#include "commands.h"

namespace brsm::cli {
namespace {

// The host player: its current song is the one being added, at the next position.
class TerminalHost : public HostPort {
 public:
  int32_t GetListPos() override { return pos; }
  // The position asked for is ignored, as there is only the one song. The pointer is good until
  // file is next assigned.
  const char* GetPlaylistFile(int32_t) override { return file.c_str(); }
  const char* GetPlaylistTitle(int32_t) override { return title.c_str(); }
  int32_t pos = 0;
  std::string file, title;
};

// The main window's list and status bar, kept for printing.
class ListView : public MainViewPort {
 public:
  struct Row {
    std::string number, title, section;
  };
  void SetTrackLabel(const std::string&, const std::string&) override {}
  void SetPositionLabel(const std::string&, const std::string&) override {}
  void SetPlaylistLabel(const std::string&, const std::string&) override {}
  void EnableButton(MainButton, bool) override {}
  void RepaintButton(MainButton) override {}
  void ClearRows() override { rows.clear(); }
  void AddRow(const std::string& number, const std::string& title,
              const std::string& section) override {
    rows.push_back({number, title, section});
  }
  int RowCount() override { return static_cast<int>(rows.size()); }
  // An empty selected means that no row is highlighted; the output is then left untouched.
  bool SelectedSection(std::string* section) override {
    if (selected.empty()) return false;
    *section = selected;
    return true;
  }
  // Panels 0 and 2 start with the labels, 1 and 3 are for the values; PrintList prints them in
  // those pairs. A panel number outside 0 to 3 is ignored.
  void SetStatusPanel(int panel, const std::string& text) override {
    if (panel >= 0 && panel < 4) panels[panel] = text;
  }
  std::vector<Row> rows;
  std::string selected;
  std::string panels[4] = {"Tracks:", "", "Length/Size:", ""};
};

// The window's message boxes, kept for the command to say in its own words.
class KeptBoxes : public MessageBoxPort {
 public:
  // Each box is answered with Ok straight away, questions included, so a command never waits; Step
  // goes through the kept texts once the command is done.
  BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons,
                 bool) override {
    shown.push_back(text);
    return BoxAnswer::Ok;
  }
  std::vector<std::string> shown;
};

// An empty path is the answer to a request for a folder; the command line has already named it.
class NoChooser : public FolderChooserPort {
 public:
  std::string ChooseFolder(const std::string&) override { return std::string(); }
};
// CompilationPorts needs a copier, but these commands start no copy run.
class NoCopier : public CopyStarterPort {
 public:
  void RunCopy(const std::string&) override {}
  bool CopyWindowVisible() override { return false; }
};
class NoShell : public ShellPort {
 public:
  void OpenFolder(const std::string&) override {}
};
class NoPump : public PumpPort {
 public:
  void ProcessMessages() override {}
};

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
std::string JsonUtf8(const std::string& text) {
  std::string out = "\"";
  // The bytes are taken as unsigned: as negative chars, the bytes of UTF-8 letters would pass the
  // test for less than 0x20 and be escaped.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Turns each CRLF into one space so that a box text of several lines fits a one-line message; a
// lone CR or LF is kept.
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

// Cuts spaces and zero bytes at the end, as fixed-width tag fields are padded with them, but only
// spaces at the start. A text of nothing but padding becomes empty, which TitleOf takes as no
// title.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// The compilation of one folder, its window's logic and what the run had to say.
class Compilation {
 public:
  Compilation(Session& s, const std::string& dir)
      : s_(s),
        ports_{*s.files, Clock(), Random(), pump_, boxes_, host_, view_, chooser_, copier_, shell_},
        logic_(ports_) {
    // The options are a global record that the window's logic shares. It is reset as a whole so
    // that nothing from earlier use remains, and it is the one place that holds the play list's
    // path, so only one Compilation can be in use at a time.
    MainOpt = Tbrasmolt_opt{};
    MainOpt.CompilationDir = dir;
    MainOpt.PlayListFile = PlaylistIn(dir);
  }
  const std::string& Path() const { return MainOpt.PlayListFile; }
  bool Failed() const { return failed_; }
  // Makes the command end with 1 without stopping it: add and import go on with the next song. A
  // mere warning goes to Say directly and leaves the exit code alone.
  void Fail(const std::string& text) {
    s_.Say(text);
    failed_ = true;
  }
  ListView& View() { return view_; }

  // The list as a refresh leaves it; the entries it erased are named.
  bool Refresh() {
    // This must come before the first Add or Remove: it fills the rows from which Add takes its
    // position and the rm command checks its section.
    return Step([&] { logic_.RefreshList(); }, std::string());
  }

  // Adds a song as Add Song does, at the next position; false when it was not added.
  bool Add(const std::string& file, const std::string& title, const std::string& shownAs) {
    // The song is given twice, through the host player and in the options, so that both sources
    // agree. Positions count from 0: with three rows listed, the new song gets 3.
    host_.file = file;
    host_.title = title;
    host_.pos = view_.RowCount();
    MainOpt.TrackFile = file;
    MainOpt.TrackTitle = title;
    MainOpt.TrackPos = host_.pos;
    const size_t before = view_.rows.size();
    bool ok = Step([&] { logic_.AddSong(); }, shownAs);
    // The window's logic returns no result, so success is read from the list: without one more row
    // than before, the song was not added, even if no box said so.
    if (ok && view_.rows.size() <= before) {
      Fail(shownAs + ": not added");
      return false;
    }
    return ok;
  }

  // Erases one entry as Delete Song does.
  bool Remove(const std::string& section) {
    // The section plays the part of the highlighted row. It is cleared afterwards so that a later
    // command does not find an old selection.
    view_.selected = section;
    // Passing the section a second time keeps Step from naming the entry among those whose files
    // are gone.
    bool ok = Step([&] { logic_.DeleteSong(); }, std::string(), section);
    view_.selected.clear();
    return ok;
  }

  // The title a song gets: its ID3v2 or ID3v1 title, else its file name without extension.
  std::string TitleOf(const std::string& file) {
    // The tags arrive in the global FileInfo, so they have to be used before another file is read.
    ReadMp3Info(*s_.files, file);
    std::string v2 = Trimmed(FileInfo.V2Title);
    // A title in UTF-16 reaches the record cut at its first zero byte: not a title to show.
    if (v2.size() >= 2 && ((v2[0] == '\xFF' && v2[1] == '\xFE') || (v2[0] == '\xFE' && v2[1] == '\xFF')))
      v2.clear();
    // A tag of spaces and zeros is empty by now, so it falls through to the next source instead of
    // giving a blank title.
    if (!v2.empty()) return v2;
    std::string v1 = Trimmed(FileInfo.V1Title);
    if (!v1.empty()) return v1;
    std::string name = CopyFileNamePart(file);
    // Only the last extension goes: "a.b.mp3" gives "a.b". A name whose only dot is its first
    // character is kept whole, as the title would otherwise be empty.
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  }

 private:
  // Maps each section to its file. A play list that does not exist yet gives an empty map, so the
  // first add to a new folder works without a special case.
  std::map<std::string, std::string> Entries() {
    std::map<std::string, std::string> out;
    FileStat st;
    if (!s_.files->Stat(Path(), &st) || !st.exists) return out;
    IniFile ini(*s_.files, Path());
    IniReadPass pass(ini);
    for (const std::string& section : EntrySections(ini))
      out[section] = ini.ReadString(section, kKeyFile, kRefreshDefaults.file);
    return out;
  }

  // Runs one of the window's commands and tells what its boxes said.
  template <typename Body>
  bool Step(Body&& body, const std::string& song, const std::string& erasing = std::string()) {
    // Taken before the command runs, because afterwards the erased entries, and with them the
    // names of their files, are gone from the play list.
    const std::map<std::string, std::string> before = Entries();
    boxes_.shown.clear();
    bool ok = true;
    try {
      body();
    } catch (const IniWriteError& e) {
      // A failed write joins the box texts. It matches none of the known messages below, so it is
      // reported and counts as a failure.
      boxes_.shown.push_back(std::string(e.what()) + ".");
    }
    // The sections still listed after the command; an entry of the earlier snapshot that is not
    // among them has been erased.
    std::set<std::string> listed;
    for (const auto& r : view_.rows) listed.insert(r.section);
    for (const std::string& text : boxes_.shown) {
      if (text == kMsgAlreadyAdded || text == kMsgAddedOtherPln) {
        // No player's playlist number to compare: one message for both.
        Fail(song + ": " + kMsgAlreadyAdded);
        ok = false;
      } else if (text == kMsgNotMp3) {
        // Only a warning: the result stays true and Add goes on to check that the row is there.
        s_.Say(song + ": " + OneLine(kMsgNotMp3));
      } else if (text == kMsgFilesNotFound) {
        // Names what vanished by itself. With A, B and C before, B being erased on request and
        // only A still listed, C alone is printed. Erased entries do not make the command fail.
        s_.Say(s_.Show(Path()) + ": " + OneLine(kMsgFilesNotFound) + ":");
        for (const auto& [section, file] : before)
          if (!listed.count(section) && section != erasing)
            std::fprintf(stderr, "  %s\n", s_.Show(file).c_str());
      } else {
        // A text that is not known here is taken as an error, so a new message in the window's
        // logic makes these commands fail until it gets a branch of its own.
        Fail(s_.Show(OneLine(text)));
        ok = false;
      }
    }
    return ok;
  }

  // Members are initialized in the order they are declared: ports_ refers to the objects above it
  // and logic_ is built from ports_, so these two stay below the others.
  Session& s_;
  NoPump pump_;
  KeptBoxes boxes_;
  TerminalHost host_;
  ListView view_;
  NoChooser chooser_;
  NoCopier copier_;
  NoShell shell_;
  CompilationPorts ports_;
  MainLogic logic_;
  bool failed_ = false;
};

const char kCodepageHelp[] =
    "  --codepage NAME  the code page of the play list's text (Linux only; default\n"
    "                   windows-1252; 1250 to 1258, utf-8). Titles and paths are stored in it;\n"
    "                   names are turned into the file system's UTF-8 to reach the files.\n";

// Help that was asked for goes to stdout and succeeds; WrongUsage prints to stderr and gives 2.
int Help(const char* usage, const char* help) {
  std::fputs(usage, stdout);
  std::fputs(help, stdout);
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

// Called by ls and rm before they build a Compilation, since both need a list that is already
// there; add and import accept a folder without one. A directory that bears the list's name does
// not count.
bool HasPlaylist(const Session& s, const std::string& dir) {
  FileStat st;
  if (s.files->Stat(PlaylistIn(dir), &st) && st.exists && !st.directory) return true;
  s.Say(s.Show(PlaylistIn(dir)) + ": no play list here (brasmolt new makes one)");
  return false;
}

// A song argument: a full path to an existing file.
bool SongArg(Compilation& c, const Session& s, const std::string& arg, std::string* file) {
  // Failures go through the compilation, not just to the terminal: the caller skips this song and
  // goes on, but still ends with 1.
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
  return true;
}

void PrintAdded(const Session& s, Compilation& c) {
  // A new song is the last row. This holds only right after a successful Add, which also
  // guarantees that there is a row.
  const ListView::Row& row = c.View().rows.back();
  std::printf("added %s\t%s\n", row.number.c_str(), s.Show(row.title).c_str());
}

// ---------------------------------------------------------------------------------------------

const char kAddUsage[] = "usage: brasmolt add DIR FILE... [--codepage NAME]\n";
const char kAddHelp[] =
    "Adds each FILE to the compilation in DIR as Add Song does: the title is the file's ID3v2\n"
    "or ID3v1 title, else its name without the extension; the play-list number is the entry's\n"
    "position in the compilation (from 0); size and play time come from the MP3 reader. A file\n"
    "that is not MP3 is added with its size and the time 0, with a warning. A file that is\n"
    "listed already is refused with \"File Allready added to the compilation!\". DIR's play list\n"
    "is made when it is missing; entries whose files are gone are erased first, as the list\n"
    "refresh does. Prints \"added <number> <title>\" per song.\n"
    "exit 0: every file added; 1: a file was refused or could not be added; 2: wrong usage\n";

const char kLsUsage[] = "usage: brasmolt ls DIR [--json] [--codepage NAME]\n";
const char kLsHelp[] =
    "Lists the compilation in DIR as the main window does: one line per entry with its number\n"
    "(the play-list number plus 1), its title and its section (the name rm takes), then the\n"
    "status bar's totals \"Tracks: <n>\" and \"Length/Size: <m>m<s>s/<MB>MB\" (the decimal\n"
    "separator of the user's locale).\n"
    "Like the list refresh it erases the entries whose files are gone, and names them. An entry\n"
    "on a drive (X:) or a network share (\\\\server\\share) that cannot be reached right now is\n"
    "kept: its file may well come back.\n"
    "  --json  one JSON object a line per entry: number, title, file, size, time, section\n"
    "          (texts in UTF-8)\n"
    "exit 0: listed; 1: no play list in DIR, or it cannot be written; 2: wrong usage\n";

const char kRmUsage[] = "usage: brasmolt rm DIR SECTION [--codepage NAME]\n";
const char kRmHelp[] =
    "Erases the entry SECTION (the last column of brasmolt ls) from the compilation in DIR, as\n"
    "Delete Song does, then lists as ls does.\n"
    "exit 0: erased; 1: no such entry, or the play list cannot be written; 2: wrong usage\n";

const char kImportUsage[] = "usage: brasmolt import DIR PLAYLIST [--codepage NAME]\n";
const char kImportHelp[] =
    "Adds every entry of another player's M3U or M3U8 play list to the compilation in DIR, in\n"
    "order, as add does. Relative paths are taken from the play list's folder, file:// URLs as\n"
    "paths; a #EXTINF title is the entry's title when there is one. Other URLs, missing files\n"
    "and names that the play list's code page cannot hold are reported and skipped.\n"
    "An .m3u8, a file that starts with a UTF-8 byte-order mark, or an .m3u whose text is UTF-8\n"
    "is read as UTF-8 and converted: on Windows to the system's ANSI code page, on Linux to\n"
    "windows-1252 or the one --codepage names. Any other .m3u is taken as 8-bit text as it is.\n"
    "exit 0: every entry added; 1: an entry was skipped or refused, or PLAYLIST cannot be read;\n"
    "2: wrong usage\n";

// Only s is folded to lower case, so the ending has to be passed in lower case: "LIST.M3U8"
// matches ".m3u8". Bytes outside A-Z are compared as they are.
bool EndsWithNoCase(const std::string& s, const std::string& end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char a = s[s.size() - end.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != end[i]) return false;
  }
  return true;
}

// Appends to what bytes already holds. A read of zero bytes is the end of the file; after a read
// error the part read so far stays in bytes, so the result has to be checked first.
bool ReadAll(FilePort& files, const std::string& path, std::string* bytes) {
  std::unique_ptr<InFile> in = files.OpenRead(path);
  if (!in) return false;
  char buf[65536];
  for (;;) {
    size_t got = 0;
    if (!in->Read(buf, sizeof buf, &got)) return false;
    if (got == 0) return true;
    bytes->append(buf, got);
  }
}

void PrintList(const Session& s, Compilation& c, bool json) {
  ListView& v = c.View();
  if (json) {
    // The rows carry no file, size or time, so the JSON form reads each entry again from the play
    // list by its section.
    IniFile ini(*s.files, c.Path());
    IniReadPass pass(ini);
    for (const ListView::Row& r : v.rows) {
      PlaylistEntry e = ReadEntry(ini, r.section);
      // The play list's text is in its code page, so it is turned into UTF-8 first and escaped
      // after; JsonUtf8 expects UTF-8. The number goes out without quotes, as a JSON number.
      auto str = [&](const std::string& t) { return JsonUtf8(s.codec->ToUtf8(t)); };
      std::printf("{\"number\":%s,\"title\":%s,\"file\":%s,\"size\":%d,\"time\":%d,\"section\":%s}\n",
                  r.number.c_str(), str(r.title).c_str(), str(e.file).c_str(), e.size, e.time,
                  str(r.section).c_str());
    }
    return;
  }
  for (const ListView::Row& r : v.rows)
    std::printf("%s\t%s\t%s\n", r.number.c_str(), s.Show(r.title).c_str(),
                s.Show(r.section).c_str());
  // Label and value side by side, as on the status bar: "Tracks:" and then the count.
  std::printf("%s %s\n%s %s\n", v.panels[0].c_str(), v.panels[1].c_str(), v.panels[2].c_str(),
              v.panels[3].c_str());
}

}  // namespace

int RunAdd(int argc, char** argv) {
  Args a;
  if (!ParseArgs(argc, argv, {}, &a, kAddUsage)) return 2;
  // Checked before the arguments are counted, so that --help works without a folder.
  if (a.help) return Help(kAddUsage, kAddHelp);
  if (a.rest.size() < 2) return WrongUsage(kAddUsage);
  Session s;
  if (!OpenSession("add", a.codepage, &s)) return 2;
  std::string dir;
  if (!OpenFolder(s, a.rest[0], &dir)) return 1;
  Compilation c(s, dir);
  // Without a good refresh there is no row count to rely on, so nothing is added.
  if (!c.Refresh()) return 1;
  for (size_t i = 1; i < a.rest.size(); ++i) {
    std::string file;
    // One bad argument does not stop the others; the failure is remembered for the exit code.
    if (!SongArg(c, s, a.rest[i], &file)) continue;
    if (c.Add(file, c.TitleOf(file), a.rest[i])) PrintAdded(s, c);
  }
  // Output that could not be written, as on a full disk, shows up in the flush and makes the exit
  // code 1 even if each song was added.
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

int RunLs(int argc, char** argv) {
  Args a;
  if (!ParseArgs(argc, argv, {"--json"}, &a, kLsUsage)) return 2;
  if (a.help) return Help(kLsUsage, kLsHelp);
  if (a.rest.size() != 1) return WrongUsage(kLsUsage);
  Session s;
  if (!OpenSession("ls", a.codepage, &s)) return 2;
  std::string dir;
  if (!OpenFolder(s, a.rest[0], &dir) || !HasPlaylist(s, dir)) return 1;
  Compilation c(s, dir);
  if (!c.Refresh()) return 1;
  PrintList(s, c, a.flags.count("--json") > 0);
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

int RunRm(int argc, char** argv) {
  Args a;
  if (!ParseArgs(argc, argv, {}, &a, kRmUsage)) return 2;
  if (a.help) return Help(kRmUsage, kRmHelp);
  if (a.rest.size() != 2) return WrongUsage(kRmUsage);
  Session s;
  if (!OpenSession("rm", a.codepage, &s)) return 2;
  std::string dir, section;
  if (!OpenFolder(s, a.rest[0], &dir) || !HasPlaylist(s, dir)) return 1;
  // A section is stored in the code page, so a name that cannot be expressed in it cannot be in
  // the list; the message is the one for an unknown entry.
  if (!ArgText(a.rest[1], *s.codec, &section)) {
    s.Say(a.rest[1] + ": no such entry");
    return 1;
  }
  Compilation c(s, dir);
  if (!c.Refresh()) return 1;
  bool listed = false;
  // Looked up after the refresh, so an entry that the refresh has just erased because its file is
  // gone is reported as missing here.
  for (const ListView::Row& r : c.View().rows) listed = listed || r.section == section;
  if (!listed) {
    s.Say(a.rest[1] + ": no such entry in " + s.Show(c.Path()));
    return 1;
  }
  if (!c.Remove(section)) return 1;
  // Remove has left the rows and the totals as they are after the deletion, so they are printed
  // without another refresh.
  PrintList(s, c, false);
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

int RunImport(int argc, char** argv) {
  Args a;
  if (!ParseArgs(argc, argv, {}, &a, kImportUsage)) return 2;
  if (a.help) return Help(kImportUsage, kImportHelp);
  if (a.rest.size() != 2) return WrongUsage(kImportUsage);
  Session s;
  if (!OpenSession("import", a.codepage, &s)) return 2;
  std::string dir, list;
  if (!OpenFolder(s, a.rest[0], &dir)) return 1;
  if (!ArgPath(a.rest[1], *s.codec, &list)) {
    s.Say(a.rest[1] + ": the code page " + s.codec->Name() + " cannot hold this name");
    return 1;
  }
  std::string bytes;
  // Read in full before the compilation is opened: when PLAYLIST cannot be read, the refresh never
  // runs and the play list in DIR is left alone.
  if (!ReadAll(*s.files, list, &bytes)) {
    s.Say(a.rest[1] + ": cannot be read");
    return 1;
  }
  // The extension settles UTF-8 for .m3u8. For other names the parser's own finding counts, and
  // the utf8 field of its result decides below whether texts are converted.
  const M3uList m3u = ParseM3u(bytes, EndsWithNoCase(list, ".m3u8"));
  // The base for relative entries, without its final separator: "/music/list.m3u" gives "/music".
  const std::string folder = list.substr(0, list.find_last_of(PathSeparator()));
  Compilation c(s, dir);
  if (!c.Refresh()) return 1;
  for (const M3uItem& item : m3u.items) {
    // Points at the entry's line in the list, as in "list.m3u:7: ", so each report can be traced
    // back to it.
    const std::string where = a.rest[1] + ":" + std::to_string(item.line) + ": ";
    // What the terminal shows of the entry: UTF-8 on Linux, the list's own bytes otherwise.
    const std::string shown = m3u.utf8 ? item.location : s.Show(item.location);
    if (IsRemoteLocation(item.location)) {
      c.Fail(where + shown + ": not a file of this machine; skipped");
      continue;
    }
    // Start as the list's own bytes, which is right for 8-bit text; for a UTF-8 list the
    // conversions below replace them.
    std::string location = item.location, title = item.title;
    if (m3u.utf8 && !s.codec->FromUtf8(item.location, &location)) {
      c.Fail(where + shown + ": the code page " + s.codec->Name() +
             " cannot hold this name; skipped");
      continue;
    }
    // The converted location is used, not the original, because paths reach the file port in the
    // play list's code page.
    const std::string file = ResolveM3uLocation(location, folder, PathSeparator());
    FileStat st;
    if (!s.files->Stat(file, &st) || !st.exists || st.directory) {
      c.Fail(where + s.Show(file) + ": not found; skipped");
      continue;
    }
    // Unlike a path, a title that does not fit costs nothing but itself: it is cleared and the
    // song is still added, with no effect on the exit code.
    if (m3u.utf8 && !title.empty() && !s.codec->FromUtf8(item.title, &title)) {
      s.Say(where + "the code page " + s.codec->Name() +
            " cannot hold the title; the song's own title is used");
      title.clear();
    }
    // Reached both by entries without a title and by those whose title was dropped just above.
    if (title.empty()) title = c.TitleOf(file);
    if (c.Add(file, title, where + s.Show(file))) PrintAdded(s, c);
  }
  return std::fflush(stdout) == 0 && !c.Failed() ? 0 : 1;
}

}  // namespace brsm::cli

// brsm_testcli ini ... and brsm_testcli playlist FILE: the play list's INI layer from the command
// line, for the tests (the INI differential test against Windows' functions, the Windows file
// code under Wine, the unit tests of the play list).
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "args.h"
#include "json_text.h"
#include "platform.h"
#include "testcli.h"
#include "text_escape.h"
#include "text_lines.h"

namespace brsm::testcli {
namespace {

using namespace brsm::cli;

// The operands of ini and playlist are data (a value may start with '-'): options come first.
const CommandSpec kIni{kProgram, "ini", {}, true};
const CommandSpec kPlaylist{kProgram, "playlist", {}, true};

const char kIniUsage[] =
    "usage: brsm_testcli ini sections FILE\n"
    "       brsm_testcli ini get FILE SECTION KEY [DEFAULT]\n"
    "       brsm_testcli ini getint FILE SECTION KEY DEFAULT\n"
    "       brsm_testcli ini set FILE SECTION KEY VALUE\n"
    "       brsm_testcli ini erase FILE SECTION\n"
    "       brsm_testcli ini script SCRIPT\n";

const char kIniHelp[] =
    "Reads and writes an INI file the way the play list does.\n"
    "  sections  prints the section names, one a line, in file order\n"
    "  get       prints the value (DEFAULT, or nothing, when missing)\n"
    "  getint    prints the value read as a whole number (\"0x\"/\"$\" hexadecimal, decimal\n"
    "            otherwise; DEFAULT when missing or not a whole number)\n"
    "  set       writes the value (creates the file, appends the section or the key)\n"
    "  erase     removes the section with all its keys\n"
    "  script    runs one operation a line of SCRIPT (the words above separated by TAB, with\n"
    "            escapes \\\\ \\t \\r \\n \\xHH); prints each result line escaped the same way\n"
    "            (bytes below 32, '\\' and bytes from 127 up as \\xHH), \"!error\" for a failed\n"
    "            write, and a line \".\" after each operation. Reads of one file share one "
    "reader,\n"
    "            each write uses a writer of its own.\n"
    "Writes print nothing. Exit codes: 0 done, 1 failure, 2 wrong usage.\n";

const char kPlaylistUsage[] =
    "usage: brsm_testcli playlist FILE\n"
    "       brsm_testcli playlist create FOLDER\n";

const char kPlaylistHelp[] =
    "Prints the entries that the play list's readers visit (every section but the first), one\n"
    "JSON object a line: section, title, pln, file, size, time, with the list refresh's defaults\n"
    "for missing keys. Bytes outside printable ASCII are written as \\u00XX (the byte's value).\n"
    "create makes a new play list FOLDER\\mp3pl.qsl as the main window does: the section \"Main\"\n"
    "with the time and the date of creation as the user's locale writes them; it fails when the\n"
    "file is there already.\n"
    "Exit codes: 0 done, 1 failure, 2 wrong usage.\n";

int Usage(const char* usage) {
  std::fputs(usage, stderr);
  return 2;
}

// Writes by length, so a value with a zero byte in it is printed whole.
void PrintLine(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

// The operations of a script file, in the form that tools/winini runs them through Windows.
int RunScript(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "brsm_testcli ini: cannot open %s\n", path);
    return 1;
  }
  std::string text;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  std::fclose(f);
  FilePort& files = Files();
  // One reader for each file name, kept until the script ends, so a read after a write shows what
  // a reader opened earlier sees. The key is the name as the script gives it: two spellings of one
  // path get two readers.
  std::map<std::string, std::unique_ptr<IniFile>> readers;
  for (const std::string& line : tools::TextLines(text)) {
    // An empty line is no operation and prints nothing, not even the ".".
    if (line.empty()) continue;
    std::vector<std::string> a;
    // Splits at the TABs first and unescapes each field after that, so a \t written in a field
    // becomes part of the value and not a separator. A TAB at the end of the line adds an empty
    // field, which is how "set" can write an empty value.
    for (size_t start = 0;;) {
      size_t tab = line.find('\t', start);
      a.push_back(
          tools::ScriptUnescape(line.substr(start, tab == std::string::npos ? tab : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const std::string& op = a[0];
    const size_t n = a.size();
    std::vector<std::string> out;
    try {
      if (n < 2) throw std::invalid_argument("usage");
      // A reference to the map's slot, filled on the first use of the name. This happens before
      // the operation is looked at, so a write makes the reader as well, though it does not use
      // it.
      std::unique_ptr<IniFile>& reader = readers[a[1]];
      if (!reader) reader = std::make_unique<IniFile>(files, a[1]);
      int32_t def;
      if (op == "sections" && n == 2) {
        out = reader->ReadSections();
      } else if (op == "get" && (n == 4 || n == 5)) {
        out.push_back(reader->ReadString(a[2], a[3], n == 5 ? a[4] : ""));
      } else if (op == "getint" && n == 5 && ParseIniInteger(a[4], &def)) {
        out.push_back(std::to_string(reader->ReadInteger(a[2], a[3], def)));
      } else if (op == "set" && n == 5) {
        // The temporary writer is gone at the end of the statement, so no later operation shares
        // its state.
        IniFile(files, a[1]).WriteString(a[2], a[3], a[4]);
      } else if (op == "erase" && n == 3) {
        IniFile(files, a[1]).EraseSection(a[2]);
      } else {
        throw std::invalid_argument("usage");
      }
    } catch (const IniWriteError&) {
      // Replaces whatever was collected, so a failed operation prints exactly one line. Exceptions
      // of other types end the script and are reported by RunIni.
      out.assign(1, "!error");
    } catch (const std::invalid_argument&) {
      out.assign(1, "!usage");
    }
    for (const std::string& r : out) PrintLine(tools::ScriptEscape(r));
    PrintLine(".");
  }
  // Output is buffered, so a full disk or a closed pipe may show only at this flush; it turns into
  // exit code 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// argv[0] is the operation, not a program name, and the caller makes sure that it exists. The
// counts include it: "get FILE SECTION KEY" is 4, with DEFAULT 5.
int RunIniCommand(const std::vector<std::string>& argv) {
  const int argc = static_cast<int>(argv.size());
  const std::string& op = argv[0];
  FilePort& files = Files();
  auto ini = [&](int need_min, int need_max) { return argc >= need_min && argc <= need_max; };
  if (op == "script") {
    if (!ini(2, 2)) return Usage(kIniUsage);
    return RunScript(argv[1].c_str());
  }
  if (op == "sections") {
    if (!ini(2, 2)) return Usage(kIniUsage);
    IniFile f(files, argv[1]);
    for (const std::string& name : f.ReadSections()) PrintLine(name);
  } else if (op == "get") {
    if (!ini(4, 5)) return Usage(kIniUsage);
    IniFile f(files, argv[1]);
    // Printed as it is, unlike the results of a script, which are escaped.
    PrintLine(f.ReadString(argv[2], argv[3], argc == 5 ? argv[4] : ""));
  } else if (op == "getint") {
    int32_t def;
    // The default is parsed before the file is opened, so a bad one is wrong usage (2) and not a
    // failure (1).
    if (!ini(5, 5) || !ParseIniInteger(argv[4], &def)) return Usage(kIniUsage);
    IniFile f(files, argv[1]);
    PrintLine(std::to_string(f.ReadInteger(argv[2], argv[3], def)));
  } else if (op == "set") {
    if (!ini(5, 5)) return Usage(kIniUsage);
    IniFile f(files, argv[1]);
    f.WriteString(argv[2], argv[3], argv[4]);
  } else if (op == "erase") {
    if (!ini(3, 3)) return Usage(kIniUsage);
    IniFile f(files, argv[1]);
    f.EraseSection(argv[2]);
  } else {
    std::fprintf(stderr, "brsm_testcli ini: unknown operation '%s'\n", op.c_str());
    return Usage(kIniUsage);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int RunIni(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kIni, argc, argv, &a)) return 2;
  const std::vector<std::string>& o = a.operands;
  // Options end at the first operand, so in "ini get --help" the word arrives as an operand. It
  // counts as a request for help only as the second of exactly two; in a longer command it is
  // data, such as a value to write.
  if (a.help || (o.size() == 2 && (o[1] == "--help" || o[1] == "-h"))) {  // ini OP --help
    std::fputs(kIniUsage, stdout);
    std::fputs(kIniHelp, stdout);
    return 0;
  }
  if (o.empty()) return Usage(kIniUsage);
  try {
    return RunIniCommand(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brsm_testcli ini: %s\n", e.what());
    return 1;
  }
}

int CreatePlaylistIn(const std::string& folder) {
  // A folder of the POSIX side ("/music/comp") is joined with '/'.
  const bool posix = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
  // "/music/comp" takes the first form; a name with a backslash, or with no separator at all, goes
  // to PlaylistPath.
  const std::string path = posix ? folder + "/" + kPlaylistFileName : PlaylistPath(folder);
  FileStat st;
  // A failed Stat is refused like an existing file, so nothing is written when it is not known
  // what is there.
  if (!Files().Stat(path, &st) || st.exists) {
    std::fprintf(stderr, "brsm_testcli playlist: %s is there already\n", path.c_str());
    return 1;
  }
  IniFile ini(Files(), path);
  std::string error;
  const std::unique_ptr<TextCodec> codec = PlaylistCodec("", &error);
  // Without a codec the play list is created with 0 as the codec number.
  CreatePlaylist(ini, Clock(), codec ? codec->Number() : 0);
  std::printf("%s\n", path.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunPlaylist(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kPlaylist, argc, argv, &a)) return 2;
  if (a.help) {
    std::fputs(kPlaylistUsage, stdout);
    std::fputs(kPlaylistHelp, stdout);
    return 0;
  }
  const std::vector<std::string>& o = a.operands;
  // Only with two operands is "create" the command; alone it is the name of a file to print.
  if (o.size() == 2 && o[0] == "create") {
    try {
      return CreatePlaylistIn(o[1]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brsm_testcli playlist: %s\n", e.what());
      return 1;
    }
  }
  if (o.size() != 1) return Usage(kPlaylistUsage);
  try {
    FilePort& files = Files();
    FileStat st;
    // Checked first, so that a missing file or a folder is an error and cannot pass for a play
    // list without entries.
    if (!files.Stat(o[0], &st) || !st.exists || st.directory) {
      std::fprintf(stderr, "brsm_testcli playlist: cannot open %s\n", o[0].c_str());
      return 1;
    }
    IniFile ini(files, o[0]);
    // Declared before the loop so that it spans the section list and every ReadEntry.
    IniReadPass pass(ini);
    for (const IniSectionRef& section : EntrySections(ini)) {
      PlaylistEntry e = ReadEntry(ini, section);
      std::string line =
          "{\"section\":" + JsonString(e.section) +
          ",\"title\":" + JsonString(e.title) + ",\"pln\":" + std::to_string(e.pln) +
          ",\"file\":" + JsonString(e.file) + ",\"size\":" + std::to_string(e.size) +
          ",\"time\":" + std::to_string(e.time) + "}";
      PrintLine(line);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brsm_testcli playlist: %s\n", e.what());
    return 1;
  }
}

}  // namespace brsm::testcli

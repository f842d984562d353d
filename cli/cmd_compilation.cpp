// brasmolt new DIR: a compilation folder's play list, as New PlayList makes it.
#include <cstdio>
#include <exception>
#include <string>

#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "args.h"
#include "commands.h"
#include "session.h"

namespace brsm::cli {
namespace {

// An option must be listed here to get past ParseOrSay; true marks the one that takes a value.
const CommandSpec kNew{kProgram, "new", {{"--exist-ok", false}, {"--codepage", true}}};
const char kNewUsage[] = "usage: brasmolt new DIR [--exist-ok] [--codepage NAME]\n";
const char kNewHelp[] =
    "Makes the compilation play list DIR/mp3pl.qsl with its header section \"Main\" (the time\n"
    "and the date of creation as the user's locale writes them, and the code page of its names,\n"
    "CodePage), as New PlayList does. DIR is created when it is missing (its parent must\n"
    "exist). A play list that is there already is left as it is, and said so.\n"
    "  --exist-ok  a play list that is there already is no failure (exit 0)\n"
    "  --codepage  the code page of the play list's text, recorded in its header (Linux;\n"
    "              default windows-1252)\n"
    "exit 0: made (or there already, with --exist-ok); 1: DIR cannot be made or written, or\n"
    "holds a play list already; 2: wrong usage\n";

}  // namespace

// Goes from checks that write nothing to making the folder, then the play list. Wrong arguments or
// an unusable code page return 2, later failures 1.
int RunNew(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kNew, argc, argv, &a)) return 2;
  if (a.help) {
    std::fputs(kNewUsage, stdout);
    std::fputs(kNewHelp, stdout);
    return 0;
  }
  // Comes after the help test, so --help works without DIR.
  if (a.operands.size() != 1) {
    std::fputs(kNewUsage, stderr);
    return 2;
  }
  Session s;
  if (!OpenSession("new", a.Value("--codepage"), &s)) return 2;
  std::string dir;
  if (!DirArg(s, a.operands[0], &dir)) return 1;
  FilePort& files = *s.files;
  FileStat st;
  if (files.Stat(dir, &st) && st.exists && !st.directory) {
    s.Say(s.Show(dir) + ": not a directory");
    return 1;
  }
  // st still describes DIR here; the look at the play list below overwrites it.
  if (!st.exists && !files.MakeDir(dir)) {
    s.Say(s.Show(dir) + ": cannot create the directory");
    return 1;
  }
  const std::string path = PlaylistIn(dir);
  // A look that fails ends the run, so an unknown state is not taken for a missing play list.
  if (!files.Stat(path, &st)) {
    s.Say(s.Show(path) + ": cannot be looked at");
    return 1;
  }
  // Answers without taking the lock when the play list is there already; a false from EditPlaylist
  // below covers one that appears later.
  if (st.exists) {
    s.Say(s.Show(path) + ": a play list is there already; left as it is");
    return a.Has("--exist-ok") ? 0 : 1;
  }
  try {
    IniFile ini(files, path);
    // Made under the lock, and only while nothing stands there: another program may have made
    // it since the look above.
    NoWindow pump;
    if (!EditPlaylist(files, pump, ini, kToolLockWaitMs,
                      [&] { return CreatePlaylistIfMissing(ini, Clock(), s.codec->Number()); })) {
      s.Say(s.Show(path) + ": a play list is there already; left as it is");
      return a.Has("--exist-ok") ? 0 : 1;
    }
  } catch (const PlaylistLockError& e) {
    // Busy() only chooses the words: either way the exit code is 1, even with --exist-ok, since
    // the look above found no play list.
    s.Say(s.Show(e.LockFile()) + (e.Busy() ? ": another program holds the play list's lock; "
                                             "nothing changed"
                                           : ": the play list's lock file cannot be opened; "
                                             "nothing changed"));
    return 1;
  } catch (const std::exception& e) {
    s.Say(s.Show(e.what()));
    return 1;
  }
  // Only a run that made the play list prints its path on stdout; what Say writes goes to stderr,
  // so a script can read the path from here.
  std::printf("%s\n", s.Show(path).c_str());
  // A failed flush returns 1 although the play list has been made by then.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace brsm::cli

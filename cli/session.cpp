#include "session.h"

#include "brasmolt/ini.h"

namespace brsm::cli {

uint32_t RecordedCodePageOf(const std::string& arg) {
  // Every byte of the path as it is: UTF-8 on Linux, the system's code page on Windows.
  std::string error;
  std::unique_ptr<TextCodec> plain = PlaylistCodec(PathSeparator() == '/' ? "utf-8" : "", &error);
  std::string path;
  if (!plain || !ArgPath(arg, *plain, &path)) return 0;
  FilePort& files = TextFiles(*plain);
  if (IsDir(files, path)) path = PlaylistIn(WithoutTrailingSeparators(path, PathSeparator()));
  FileStat st;
  if (!files.Stat(path, &st) || !st.exists || st.directory || st.special) return 0;
  IniFile ini(files, path);
  return RecordedCodePage(ini);
}

bool OpenCompilationSession(const char* command, const std::string& codepage,
                            const std::string& arg, PlaylistUse use, Session* s, int* exit) {
  const uint32_t recorded = RecordedCodePageOf(arg);
  std::string given = codepage;
  // The play list's own code page, where this platform takes one (Windows: only its own).
  std::string error;
  if (given.empty() && recorded != 0 && recorded != kUnknownCodePage &&
      PlaylistCodec(std::to_string(recorded), &error))
    given = std::to_string(recorded);
  if (!OpenSession(command, given, s)) {
    *exit = 2;
    return false;
  }
  if (use == PlaylistUse::Writes && ForeignCodePage(recorded, s->codec->Number())) {
    const std::string page =
        recorded == kUnknownCodePage ? std::string("an unknown code page") : "code page " + std::to_string(recorded);
    s->Say(arg + ": the play list's names are in " + page + " (its header's " + kKeyCodePage +
           "), not in " + s->codec->Name() +
           ": read in another code page they are other names; nothing changed");
    *exit = 1;
    return false;
  }
  return true;
}

}  // namespace brsm::cli

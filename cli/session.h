// What the compilation commands share: the code page and the files, the folder argument and
// the play list of a compilation folder.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "brasmolt/codepage.h"
#include "brasmolt/playlist.h"
#include "brasmolt/winpath.h"
#include "platform.h"

namespace brsm::cli {

// The code page and the files of one command.
struct Session {
  std::unique_ptr<TextCodec> codec;
  FilePort* files = nullptr;
  const char* command = "";

  // A message on stderr: "brasmolt <command>: <text>".
  void Say(const std::string& text) const {
    std::fprintf(stderr, "brasmolt %s: %s\n", command, text.c_str());
  }
  std::string Show(const std::string& text) const { return Shown(text, *codec); }
};

// The tool has no windows: there are no messages to look at, and a job simply runs.
class NoWindow : public PumpPort {
 public:
  void ProcessMessages() override {}
  bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>&,
                       const std::function<void()>& beside) override {
    if (beside) beside();
    return job();
  }
  using PumpPort::RunWhileLooking;
};

// How long the tool waits for a play list's lock before it gives up, naming the lock file.
inline constexpr uint32_t kToolLockWaitMs = 30000;

// The play list of a compilation folder: the folder, the separator, "mp3pl.qsl".
inline std::string PlaylistIn(const std::string& dir) {
  if (!dir.empty() && dir.back() == PathSeparator()) return dir + kPlaylistFileName;
  return dir + PathSeparator() + kPlaylistFileName;
}

// Sets the session up; false (after a message) when the code page is not one to use.
inline bool OpenSession(const char* command, const std::string& codepage, Session* s) {
  s->command = command;
  std::string error;
  s->codec = PlaylistCodec(codepage, &error);
  if (!s->codec) {
    std::fprintf(stderr, "brasmolt %s: %s\n", command, error.c_str());
    return false;
  }
  s->files = &TextFiles(*s->codec);
  return true;
}

// What a command does to its play list.
enum class PlaylistUse { Reads, Writes };

// The code page a play list records in its header (0: none), given the argument that names the
// compilation folder or the play list itself. The path is read without any code page of ours.
uint32_t RecordedCodePageOf(const std::string& arg);

// Sets the session up for a command on the compilation that `arg` names: its names are in the
// code page the play list records, unless `codepage` names another. A command that writes or
// erases is refused one that differs from the recorded one, with the reason: names read in
// another code page are other names. False (after a message) with the exit code in *exit.
bool OpenCompilationSession(const char* command, const std::string& codepage,
                            const std::string& arg, PlaylistUse use, Session* s, int* exit);

// A folder argument as a full path without a trailing separator; false (after a message) when
// the code page cannot hold it.
inline bool DirArg(const Session& s, const std::string& arg, std::string* dir) {
  if (!ArgPath(arg, *s.codec, dir)) {
    s.Say(arg + ": the code page " + s.codec->Name() + " cannot hold this path");
    return false;
  }
  *dir = WithoutTrailingSeparators(*dir, PathSeparator());
  return true;
}

inline bool IsDir(FilePort& files, const std::string& path) {
  FileStat st;
  return files.Stat(path, &st) && st.exists && st.directory;
}

}  // namespace brsm::cli

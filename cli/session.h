// What the compilation commands share: the code page and the files, the folder argument and
// the play list of a compilation folder.
#pragma once

#include <cstdio>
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

// The play list of a compilation folder: the folder, the separator, "mp3pl.qsl".
inline std::string PlaylistIn(const std::string& dir) {
  if (!dir.empty() && dir.back() == PathSeparator()) return dir + kPlaylistFileName;
  return dir + PathSeparator() + kPlaylistFileName;
}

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

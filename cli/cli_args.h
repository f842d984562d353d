// What the compilation commands share: their arguments (flags, --codepage NAME, the rest in
// order), the code page and the files, and the play list of a compilation folder.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brasmolt/codepage.h"
#include "brasmolt/playlist.h"
#include "platform.h"

namespace brsm::cli {

struct Args {
  std::set<std::string> flags;
  std::vector<std::string> rest;
  std::string codepage;
  bool help = false;
};

// Parses argv; false (after the usage on stderr) on an unknown option or a missing value.
inline bool ParseArgs(int argc, char** argv, const std::set<std::string>& known, Args* a,
                      const char* usage) {
  for (int i = 0; i < argc; ++i) {
    const std::string s = argv[i];
    if (s == "--help" || s == "-h") {
      a->help = true;
    } else if (s == "--codepage") {
      if (i + 1 >= argc) {
        std::fputs(usage, stderr);
        return false;
      }
      a->codepage = argv[++i];
    } else if (s == "--") {
      for (++i; i < argc; ++i) a->rest.push_back(argv[i]);
    } else if (s.size() > 1 && s[0] == '-') {
      if (!known.count(s)) {
        std::fprintf(stderr, "unknown option %s\n", s.c_str());
        std::fputs(usage, stderr);
        return false;
      }
      a->flags.insert(s);
    } else {
      a->rest.push_back(s);
    }
  }
  return true;
}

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
  const char sep = PathSeparator();
  while (dir->size() > 1 && dir->back() == sep && !(dir->size() == 3 && (*dir)[1] == ':'))
    dir->pop_back();
  return true;
}

inline bool IsDir(FilePort& files, const std::string& path) {
  FileStat st;
  return files.Stat(path, &st) && st.exists && st.directory;
}

}  // namespace brsm::cli

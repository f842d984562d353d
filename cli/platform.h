// The ports the command-line tool runs on: the POSIX ones on Linux (platform_posix.cpp), the
// Windows ones in the Windows build (platform_win32.cpp). The same commands run over both.
//
// The core's texts (titles, paths) are 8-bit text in the play list's code page. On Windows that
// is the system's ANSI code page, which the command line and the file functions speak already.
// On Linux the command line and the file names are UTF-8: the tool converts arguments into the
// code page (windows-1252 unless --codepage names another) and paths back to UTF-8 for the files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "brasmolt/codepage.h"
#include "brasmolt/copy.h"
#include "brasmolt/ports.h"

namespace brsm::cli {

FilePort& Files();
ClockPort& Clock();
RandomPort& Random();

// Makes standard output carry bytes unchanged (no CR added before LF on Windows).
void BinaryOutput();
// The tool's own output (not the test driver's): on Windows a console shows it through the wide
// console API, each line read in the system's ANSI code page (a line of UTF-8, as ls --json
// writes, as UTF-8); output to a file or a pipe stays as written, in the ANSI code page. Call
// it once, at the start, after BinaryOutput. Nothing to do on Linux.
void TerminalOutput();
// The command line's arguments (argv[0] included) as the core's 8-bit text. On Windows they are
// read as wide text: one that the ANSI code page cannot hold becomes the short (8.3) path of the
// file or folder it names when that one fits, and stays as the system gave it otherwise.
std::vector<std::string> Arguments(int argc, char** argv);

// The separator of full paths: '\\' on Windows, '/' on Linux.
char PathSeparator();
// Where the copy run puts songs of a play list that is not on a local drive.
CopyPathRules CopyRules();
bool IsTerminal(std::FILE* f);
// Calls handler (from a signal) on Ctrl+C.
void OnInterrupt(void (*handler)(int));
// Waits a moment (Ctrl+C's handler runs on a thread of its own on Windows).
void WaitMs(unsigned ms);
// Gives the file `to` the modification time of `from` (both core paths in the code page).
bool KeepModificationTime(const std::string& from, const std::string& to, const TextCodec& codec);

// The code page of the play list's texts; null with *error set when `name` is not one this
// platform can use (Windows takes none: its file functions speak the system's code page).
std::unique_ptr<TextCodec> PlaylistCodec(const std::string& name, std::string* error);
// The files named by the core's paths in that code page.
FilePort& TextFiles(const TextCodec& codec);
// A path from the command line as the core's full path: absolute, "." and ".." resolved, in the
// code page. False when the code page cannot hold it.
bool ArgPath(const std::string& arg, const TextCodec& codec, std::string* out);
// A text from the command line in the code page; false when it cannot be held.
bool ArgText(const std::string& arg, const TextCodec& codec, std::string* out);
// The core's text as the terminal shows it.
std::string Shown(const std::string& text, const TextCodec& codec);
// A file name from the command line as UTF-8, for JSON: on Linux the file system's own bytes
// (each byte as the character of its code where they are no UTF-8), on Windows the system's
// code page converted.
std::string ArgNameUtf8(const std::string& arg);

}  // namespace brsm::cli

namespace brsm::cli {
// The reason given for a FIFO, a device or anything else that is neither a file nor a folder.
inline constexpr char kNotRegularFile[] = "not a regular file";
// Why the file at a path cannot be opened for reading, in the platform's words ("" when it can).
std::string WhyNotOpened(const std::string& path);
}  // namespace brsm::cli

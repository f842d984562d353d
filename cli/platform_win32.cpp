#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>

#include "brasmolt/terminal_text.h"
#include "platform.h"
#include "win_ports.h"

namespace brsm::cli {

FilePort& Files() {
  static WinFilePort files;
  return files;
}

ClockPort& Clock() {
  static WinClockPort clock;
  return clock;
}

RandomPort& Random() {
  static LcgRandomPort random;
  return random;
}

void BinaryOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

char PathSeparator() { return '\\'; }

CopyPathRules CopyRules() { return WindowsCopyPathRules(); }

bool IsTerminal(std::FILE* f) { return _isatty(_fileno(f)) != 0; }

namespace {
void (*InterruptHandler)(int) = nullptr;
// The runtime puts the default action back before it calls a handler: a second Ctrl+C would end
// the process in the middle of removing a partial copy. The handler is put back first.
void Rearmed(int sig) {
  std::signal(SIGINT, Rearmed);
  if (InterruptHandler) InterruptHandler(sig);
}
}  // namespace

void OnInterrupt(void (*handler)(int)) {
  InterruptHandler = handler;
  std::signal(SIGINT, Rearmed);
}

void WaitMs(unsigned ms) { Sleep(ms); }

bool KeepModificationTime(const std::string& from, const std::string& to, const TextCodec&) {
  HANDLE in = CreateFileA(from.c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  FILETIME written;
  const bool got = GetFileTime(in, nullptr, nullptr, &written) != 0;
  CloseHandle(in);
  if (!got) return false;
  HANDLE out = CreateFileA(to.c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(out, nullptr, nullptr, &written) != 0;
  CloseHandle(out);
  return set;
}

std::unique_ptr<TextCodec> PlaylistCodec(const std::string& name, std::string* error) {
  if (!name.empty()) {
    *error = "--codepage: on Windows the play list's text is in the system's code page";
    return nullptr;
  }
  return std::make_unique<WinAnsiCodec>();
}

FilePort& TextFiles(const TextCodec&) { return Files(); }

bool ArgPath(const std::string& arg, const TextCodec&, std::string* out) {
  char buf[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(arg.c_str(), sizeof buf, buf, nullptr);
  if (n == 0 || n >= sizeof buf) return false;
  *out = std::string(buf, n);
  return true;
}

bool ArgText(const std::string& arg, const TextCodec&, std::string* out) {
  *out = arg;
  return true;
}

std::string Shown(const std::string& text, const TextCodec&) { return TerminalSafe(text, false); }

std::string ArgNameUtf8(const std::string& arg) { return WinAnsiCodec().ToUtf8(arg); }

}  // namespace brsm::cli

namespace brsm::cli {
std::string WhyNotOpened(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return disk ? "" : kNotRegularFile;
  }
  return SystemErrorText(GetLastError());
}
}  // namespace brsm::cli

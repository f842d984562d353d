#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brasmolt/codepage.h"
#include "brasmolt/terminal_text.h"
#include "brasmolt/winpath.h"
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

namespace {

// A console shows 8-bit text in its own (OEM) code page, not in the ANSI one the tool writes: the
// standard streams that are consoles write into a pipe instead, and a thread turns what arrives
// into UTF-16 for WriteConsoleW. The two streams share one pipe when they share the console, so
// the lines stay in the order they were written.
struct ConsoleSink {
  HANDLE console = nullptr;
  HANDLE pipe = nullptr;  // the read end
  HANDLE thread = nullptr;
  bool out = false, err = false;  // which standard streams go here
};
ConsoleSink g_sink;

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// A line's text as UTF-16: UTF-8 when it holds a byte above 127 and is well-formed UTF-8 (no
// text of a Cyrillic or Western code page with letters outside ASCII is), else the ANSI code
// page.
std::wstring LineText(const std::string& line) {
  if (line.empty()) return std::wstring();
  bool high = false;
  for (unsigned char c : line) high = high || c >= 0x80;
  UINT cp = high && IsUtf8(line) ? CP_UTF8 : CP_ACP;
  const int n = MultiByteToWideChar(cp, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(cp, 0, line.data(), static_cast<int>(line.size()), &wide[0], n);
  return wide;
}

void Show(const std::string& text) {
  const std::wstring wide = LineText(text);
  size_t done = 0;
  while (done < wide.size()) {
    DWORD wrote = 0;
    const DWORD part = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
    if (!WriteConsoleW(g_sink.console, wide.data() + done, part, &wrote, nullptr) || wrote == 0)
      return;
    done += wrote;
  }
}

DWORD WINAPI SinkThread(void*) {
  std::string pending;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(g_sink.pipe, buf, sizeof buf, &got, nullptr) && got > 0) {
    pending.append(buf, got);
    // Whole lines, so that a line is read in one code page; a prompt without its line break
    // (nothing more comes until it is answered) is shown as it stands.
    size_t end = pending.rfind('\n');
    if (end == std::string::npos) {
      DWORD more = 0;
      if (PeekNamedPipe(g_sink.pipe, nullptr, 0, nullptr, &more, nullptr) && more > 0) continue;
      end = pending.size() - 1;
    }
    Show(pending.substr(0, end + 1));
    pending.erase(0, end + 1);
  }
  Show(pending);
  return 0;
}

void EndSink() {
  std::fflush(stdout);
  std::fflush(stderr);
  // The last write handle goes with these: the thread reads to the end and stops.
  if (g_sink.out) _close(_fileno(stdout));
  if (g_sink.err) _close(_fileno(stderr));
  WaitForSingleObject(g_sink.thread, 5000);
}

}  // namespace

void TerminalOutput() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  const bool outConsole = IsConsole(out), errConsole = IsConsole(err);
  if (!outConsole && !errConsole) return;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_BINARY);
  if (fd < 0) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return;
  }
  // A handle of the sink's own: the streams' handles are closed when the pipe takes their place.
  if (!DuplicateHandle(GetCurrentProcess(), outConsole ? out : err, GetCurrentProcess(),
                       &g_sink.console, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    _close(fd);
    CloseHandle(readEnd);
    return;
  }
  g_sink.pipe = readEnd;
  // The streams write through at once: a console showed each line when it was written, and the
  // copy's progress on stderr stays between the lines of stdout.
  if (outConsole) {
    _dup2(fd, _fileno(stdout));
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    g_sink.out = true;
  }
  // A process has one console: stderr that shows there shares the pipe.
  if (errConsole) {
    _dup2(fd, _fileno(stderr));
    g_sink.err = true;
  }
  _close(fd);
  g_sink.thread = CreateThread(nullptr, 0, SinkThread, nullptr, 0, nullptr);
  if (!g_sink.thread) return;  // nothing reads the pipe: the writes would block at its end
  std::atexit(EndSink);
}

std::vector<std::string> Arguments(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return args;
  // The runtime split the same command line: the same count, the same arguments.
  if (n == argc) {
    WinWidePathPort paths;
    for (int i = 1; i < n; ++i) {
      const std::u16string text(wide[i], wide[i] + wcslen(wide[i]));
      std::string ansi;
      if (paths.ToAnsi(text, &ansi)) continue;
      ansi = AnsiPathOf(paths, text);
      if (!ansi.empty()) args[static_cast<size_t>(i)] = ansi;
    }
  }
  LocalFree(wide);
  return args;
}

char PathSeparator() { return '\\'; }

CopyPathRules CopyRules() {
  CopyPathRules rules = WindowsCopyPathRules();
  rules.publishUnderLongName = PublishUnderLongName;
  return rules;
}

bool IsTerminal(std::FILE* f) {
  // A stream that goes to the console through the pipe is still the terminal's.
  if ((f == stdout && g_sink.out) || (f == stderr && g_sink.err)) return true;
  return _isatty(_fileno(f)) != 0;
}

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

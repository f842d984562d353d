// winamp_host: a stand-in for the music player that hosts a visualization plug-in. It loads the
// plug-in, drives Init / Render / Config / Quit on one thread, and answers the player's
// play-list requests from a play-list text file that a test may change while the host runs.
#include "winamp_vis.h"

#include <fcntl.h>
#include <io.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "text_lines.h"

namespace {

const char kUsage[] =
    "Usage: winamp_host [options] PLUGIN.dll [PLAYLIST]\n"
    "Loads a visualization plug-in, calls winampVisGetHeader, getModule(0) and Init, then\n"
    "calls Render every 10 ms until it returns 1, then Quit; unloads the plug-in and ends.\n"
    "The host window (hidden, class \"Winamp v1.x\", caption \"Winamp\") answers WM_USER\n"
    "requests 125 (current index), 211 (file path of entry wParam), 212 (title of entry\n"
    "wParam) and 214 (the file path as wide text) from the play list; an index out of range\n"
    "gets 0. Request 0 (the version) is answered only when the play list gives one; a request\n"
    "the host does not know gets 0, or what the play list says.\n"
    "\n"
    "Options:\n"
    "  --playlist FILE         the play list (also the second plain argument)\n"
    "  --current N             current index until the file says otherwise (default 0)\n"
    "  --config                call Config right after Init (repeat it for more calls)\n"
    "  --config-before-init    call Config once before Init\n"
    "  --config-after-quit     call Config once after Quit, before unloading\n"
    "  --max-seconds N         deadline: if Render has not returned 1 by then, call Quit,\n"
    "                          unload and exit 3 (default: none)\n"
    "  --quit-after-renders N  call Quit after N renders even if Render returned 0 (exit 0)\n"
    "  --verbose               print every render, not only the first and each change\n"
    "  --inits N               within one load, run Init, the renders and Quit N times in a\n"
    "                          row (default 1), as a host that starts the module again\n"
    "  --loads N               run the plug-in N times in a row (default 1): after each\n"
    "                          unload print \"left N CLASS...\", the windows of this thread\n"
    "                          that the plug-in left behind, then load it again\n"
    "\n"
    "Play list file (8-bit text, re-read within about 100 ms whenever it changes; replace it\n"
    "whole, e.g. write a new file and rename it over the old one):\n"
    "  FULLPATH|TITLE          one entry per line, from index 0 (a line without | is a path\n"
    "                          with an empty title)\n"
    "  current=N               the current index (may be out of range, or negative)\n"
    "  version=N               the answer to request 0 (0x5066 for 5.66); without it the\n"
    "                          request is unknown\n"
    "  unknown=N               the answer to a request the host does not know (default 0;\n"
    "                          a player answers 1)\n"
    "  wide=no                 request 214 is unknown too\n"
    "  text=utf-8              the entries are UTF-8: requests 211 and 212 give them in the\n"
    "                          ANSI code page, '?' for each character it lacks, 214 whole\n"
    "  blank lines and lines starting with # are ignored.\n"
    "\n"
    "Calling Config while running: create the file PLAYLIST.config (the host deletes it and\n"
    "calls Config), or post WM_COMMAND with wParam 40001 to the host window. Config is called\n"
    "between renders, never inside another call of the plug-in. Closing the host window\n"
    "(WM_CLOSE) stops the plug-in: Quit, unload, exit 0.\n"
    "\n"
    "Printed, one line per event, flushed: loaded PATH, header 0xVERSION DESCRIPTION,\n"
    "module DESCRIPTION, init RESULT, playlist ENTRIES current=N, render RESULT (first and on\n"
    "change), config, config done, renders N, quit, unloaded, exit CODE.\n"
    "Exit codes: 0 the plug-in ended (or --quit-after-renders, or the host window closed),\n"
    "2 usage, 3 --max-seconds reached, 4 the plug-in could not be loaded or bound.\n";

const char kHostClass[] = "Winamp v1.x";
const char kHostCaption[] = "Winamp";
const WPARAM kConfigCommand = 40001;
const DWORD kRenderIntervalMs = 10;
const DWORD kPlaylistCheckMs = 100;

// Flushing after each line lets a test that reads through a pipe see the event at once, and keeps
// the lines already printed if the plug-in crashes the process.
void Event(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Entry {
  std::string file;
  std::string title;
  // Kept beside the 8-bit form because narrowing loses characters that the ANSI code page lacks;
  // request 214 is answered from here.
  std::wstring wideFile;
};

// Asks for the length first, then converts into a string of that size. The source length is passed
// explicitly, so no terminator is counted; a length of 0 would make the call fail, hence the early
// return. A failed conversion gives an empty string.
std::wstring Widen(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring out((size_t)(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &out[0], n);
  return out;
}

// As a player's ANSI request gives a wide text: '?' for each character the code page lacks.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  // Without WC_NO_BEST_FIT_CHARS Windows would put look-alike letters in place of some missing
  // characters instead of the '?' that the tests expect.
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), (int)text.size(), nullptr,
                              0, nullptr, nullptr);
  std::string out((size_t)(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), (int)text.size(), &out[0], n,
                        nullptr, nullptr);
  return out;
}

// The play list the host answers from, with the text it was read from. The previous list is
// kept for one more reload so that a pointer the plug-in got just before a change stays valid
// a little longer than the plug-in may rely on.
struct Playlist {
  std::string path;
  // Path of the file whose appearance asks for a Config call; empty when there is no play list,
  // and then the main loop does not look for it.
  std::string configTrigger;
  std::string rawText;
  // Tells "nothing read yet" from "read an empty file", so that an empty file is still parsed and
  // reported the first time.
  bool haveText = false;
  // The --current value. Each Parse starts from it, so taking the current= line out of the file
  // brings this index back.
  int defaultCurrent = 0;
  int current = 0;
  bool haveVersion = false;
  LRESULT version = 0;
  LRESULT unknown = 0;
  bool wide = true;
  std::vector<Entry> entries;
  std::vector<Entry> previous;

  // Opens with every kind of sharing, so a test can write, rename over or delete the file while it
  // is being read. *out is changed only when the whole file was read; a failure halfway leaves the
  // caller's text alone.
  static bool ReadWhole(const std::string& p, std::string* out) {
    HANDLE f = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    std::string text;
    char buf[4096];
    DWORD got = 0;
    bool ok = true;
    for (;;) {
      if (!ReadFile(f, buf, sizeof buf, &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      text.append(buf, got);
    }
    CloseHandle(f);
    if (ok) *out = text;
    return ok;
  }

  // Rebuilds the list and all settings from scratch: a setting whose line has gone from the file
  // falls back to its default instead of keeping the last value.
  void Parse(const std::string& text) {
    std::vector<Entry> list;
    int cur = defaultCurrent;
    bool utf8 = false;
    haveVersion = false;
    version = unknown = 0;
    wide = true;
    // Base 0 takes decimal, 0x hexadecimal and leading-zero octal: "0x5066" gives 20582, "010"
    // gives 8. The whole text must be a number; the empty text needs its own test because strtoll
    // stops at its terminator, just as after a good number. On failure *out keeps its value.
    auto number = [](const std::string& v, LRESULT* out) {
      char* stop = nullptr;
      long long n = std::strtoll(v.c_str(), &stop, 0);
      if (v.empty() || *stop != '\0') return false;
      *out = (LRESULT)n;
      return true;
    };
    for (const std::string& line : brsm::tools::TextLines(text)) {
      if (line.empty() || line[0] == '#') continue;
      if (line.compare(0, 8, "current=") == 0) {
        char* stop = nullptr;
        long v = std::strtol(line.c_str() + 8, &stop, 10);
        // A malformed or empty number leaves the index as it was, but the line is still taken as a
        // setting and does not become an entry. "current=-1" is accepted, for tests of an index
        // out of range.
        if (*stop == '\0' && line.size() > 8) cur = (int)v;
        continue;
      }
      if (line.compare(0, 8, "version=") == 0) {
        // A malformed number counts as no version at all, so request 0 is then answered like an
        // unknown request.
        haveVersion = number(line.substr(8), &version);
        continue;
      }
      if (line.compare(0, 8, "unknown=") == 0) {
        number(line.substr(8), &unknown);
        continue;
      }
      if (line == "wide=no") {
        wide = false;
        continue;
      }
      if (line == "text=utf-8") {
        // Entries are converted as they are read, so this affects only the entries on the lines
        // below it.
        utf8 = true;
        continue;
      }
      // Only the first bar separates: "C:\a.mp3|A|B" has the path "C:\a.mp3" and the title "A|B".
      size_t bar = line.find('|');
      Entry e;
      e.file = bar == std::string::npos ? line : line.substr(0, bar);
      e.title = bar == std::string::npos ? std::string() : line.substr(bar + 1);
      if (utf8) {
        e.wideFile = Widen(e.file, CP_UTF8);
        e.file = Narrow(e.wideFile);
        e.title = Narrow(Widen(e.title, CP_UTF8));
      } else {
        e.wideFile = Widen(e.file, CP_ACP);
      }
      list.push_back(e);
    }
    // Swapping vectors moves no Entry, so the c_str() pointers handed out from the outgoing list
    // stay valid while it sits in previous. The list from before that ends up in the local
    // variable and is freed on return.
    previous.swap(entries);
    entries.swap(list);
    current = cur;
    Event("playlist %u current=%d", (unsigned)entries.size(), current);
  }

  // Re-reads the file when its content changed; a file that cannot be read leaves the list as
  // it is.
  void Refresh() {
    if (path.empty()) return;
    std::string text;
    if (!ReadWhole(path, &text)) return;
    // Compares the content rather than the file time, so two quick changes within one time stamp
    // are noticed, and rewriting the same text does not use up the previous list.
    if (haveText && text == rawText) return;
    rawText = text;
    haveText = true;
    Parse(text);
  }

  // The pointer goes straight to the plug-in and points into the entry's own string. It survives
  // one reload with changed content, while the list is in previous, and dies with the second.
  const char* File(WPARAM index) const {
    return index < entries.size() ? entries[index].file.c_str() : nullptr;
  }
  const char* Title(WPARAM index) const {
    return index < entries.size() ? entries[index].title.c_str() : nullptr;
  }
  const wchar_t* WideFile(WPARAM index) const {
    return index < entries.size() ? entries[index].wideFile.c_str() : nullptr;
  }
};

Playlist g_playlist;
// Requests left for the main loop by the window procedure or the trigger file. All of this runs on
// one thread, so plain bools do. g_stopRequested is not reset: it ends the remaining --inits and
// --loads too.
bool g_configRequested = false;
bool g_stopRequested = false;

// A SendMessage from the plug-in on this thread enters here directly, in the middle of Init,
// Render or Config. So the procedure only reads the play list or sets a flag, and does not call
// back into the plug-in.
LRESULT CALLBACK HostWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_USER:
      switch (lp) {
        case kIpcGetListPos: return (LRESULT)(INT_PTR)g_playlist.current;
        // wParam is the index; a negative index arrives as a huge unsigned one: out of range.
        case kIpcGetPlaylistFile: return (LRESULT)g_playlist.File(wp);
        case kIpcGetPlaylistTitle: return (LRESULT)g_playlist.Title(wp);
        case kIpcGetVersion:
          return g_playlist.haveVersion ? g_playlist.version : g_playlist.unknown;
        case kIpcGetPlaylistFileW:
          // With wide=no the request gets the unknown answer whatever the index; otherwise an
          // index out of range gives a null pointer, that is 0.
          return g_playlist.wide ? (LRESULT)g_playlist.WideFile(wp) : g_playlist.unknown;
        default: return g_playlist.unknown;
      }
    case WM_COMMAND:
      if (LOWORD(wp) == kConfigCommand) g_configRequested = true;
      return 0;
    case WM_CLOSE:
      // The plug-in is stopped from the main loop, not from inside whatever call is running.
      g_stopRequested = true;
      // Not passing WM_CLOSE on to DefWindowProc keeps the window alive: the plug-in still has it
      // as its parent during Quit, and main destroys it after the unload.
      return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

struct Options {
  const char* plugin = nullptr;
  const char* playlist = nullptr;
  int current = 0;
  int config = 0;
  bool configBeforeInit = false;
  bool configAfterQuit = false;
  // For this and quitAfterRenders, -1 means no limit. 0 is a real limit: the loop tests both
  // before it renders, so the run ends without a single Render.
  long maxSeconds = -1;
  long quitAfterRenders = -1;
  bool verbose = false;
  long loads = 1;
  long inits = 1;
};

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "winamp_host: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseLong(const char* s, long* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end) return false;
  *out = v;
  return true;
}

// Returns -1 when the run should go on, otherwise the exit code to end with: 0 after --help, 2
// after wrong usage.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as the option's value and steps past it only when it is a number not
    // below min.
    auto number = [&](long* out, long min) {
      if (i + 1 >= argc || !ParseLong(argv[i + 1], out) || *out < min) return false;
      ++i;
      return true;
    };
    long v = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--playlist") {
      if (i + 1 >= argc) return Usage("--playlist needs a file");
      o->playlist = argv[++i];
    } else if (a == "--current") {
      if (!number(&v, INT_MIN)) return Usage("--current needs a number");
      o->current = (int)v;
    } else if (a == "--config") {
      ++o->config;
    } else if (a == "--config-before-init") {
      o->configBeforeInit = true;
    } else if (a == "--config-after-quit") {
      o->configAfterQuit = true;
    } else if (a == "--max-seconds") {
      if (!number(&o->maxSeconds, 0)) return Usage("--max-seconds needs a number >= 0");
    } else if (a == "--quit-after-renders") {
      if (!number(&o->quitAfterRenders, 0)) return Usage("--quit-after-renders needs a number >= 0");
    } else if (a == "--inits") {
      if (!number(&o->inits, 1)) return Usage("--inits needs a number >= 1");
    } else if (a == "--loads") {
      if (!number(&o->loads, 1)) return Usage("--loads needs a number >= 1");
    } else if (a == "--verbose") {
      o->verbose = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else if (!o->plugin) {
      // Keeps the argv pointer, which lives as long as the process; the string a is gone after
      // this round of the loop.
      o->plugin = argv[i];
    } else if (!o->playlist) {
      o->playlist = argv[i];
    } else {
      return Usage("too many arguments");
    }
  }
  if (!o->plugin) return Usage("no plug-in given");
  return -1;
}

// The common way out of RunPlugin. The header and module structures belong to the plug-in, so
// nothing may use them after this call; dll is null when loading failed.
int Finish(HMODULE dll, int code) {
  if (dll) {
    FreeLibrary(dll);
    Event("unloaded");
  }
  return code;
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

// The windows of this thread, hidden ones and their children included.
std::vector<HWND> ThreadWindows() {
  std::vector<HWND> all;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&all));
  return all;
}

// "left N CLASS...": the windows of this thread that were not there before the plug-in was
// loaded, i.e. what it left behind.
void ReportLeftWindows(const std::vector<HWND>& before) {
  std::string classes;
  int n = 0;
  for (HWND h : ThreadWindows()) {
    // Compares window handles: with {host} before and {host, X} now, the line is "left 1" and the
    // class of X.
    if (std::find(before.begin(), before.end(), h) != before.end()) continue;
    char name[256] = "";
    GetClassNameA(h, name, sizeof name);
    classes += std::string(" ") + name;
    ++n;
  }
  Event("left %d%s", n, classes.c_str());
}

}  // namespace

int RunPlugin(const Options& opt, HWND host);

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Keeps Windows from opening an error box, for instance for a missing dependency of the plug-in,
  // which would hold up an unattended test until someone closed it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

  Options opt;
  int rc = ParseOptions(argc, argv, &opt);
  if (rc >= 0) return rc;

  // current serves when no play list can be read; defaultCurrent is the start value for each later
  // Parse.
  g_playlist.defaultCurrent = g_playlist.current = opt.current;
  if (opt.playlist) {
    char full[MAX_PATH * 2];
    // Made absolute so that reloads still find the file if the plug-in changes the current
    // directory. A result not below the buffer size is the length that would be needed, not a
    // path, so the text as given is used then.
    DWORD n = GetFullPathNameA(opt.playlist, sizeof full, full, nullptr);
    g_playlist.path = (n > 0 && n < sizeof full) ? full : opt.playlist;
    g_playlist.configTrigger = g_playlist.path + ".config";
    // The first read comes before the plug-in is loaded, so requests made from Init already get
    // answers.
    g_playlist.Refresh();
  }

  HINSTANCE self = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostWndProc;
  wc.hInstance = self;
  wc.lpszClassName = kHostClass;
  if (!RegisterClassA(&wc)) {
    std::fprintf(stderr, "winamp_host: cannot register the window class (%lu)\n", GetLastError());
    Event("exit 4");
    return 4;
  }
  // A top-level window that is not shown, so plug-ins can still find it by class name.
  HWND host = CreateWindowExA(0, kHostClass, kHostCaption, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 275, 116, nullptr, nullptr, self, nullptr);
  if (!host) {
    std::fprintf(stderr, "winamp_host: cannot create the host window (%lu)\n", GetLastError());
    Event("exit 4");
    return 4;
  }

  int code = 0;
  for (long load = 0; load < opt.loads; ++load) {
    // Taken anew for each load: it holds the host window and anything earlier loads left, so a
    // window is reported only after the load that made it.
    const std::vector<HWND> before = ThreadWindows();
    code = RunPlugin(opt, host);
    if (code != 0 || g_stopRequested) break;
    if (opt.loads > 1) ReportLeftWindows(before);
  }
  DestroyWindow(host);
  Event("exit %d", code);
  return code;
}

// Loads the plug-in, binds module 0 and runs the Init, Render, Quit cycles. Every return after a
// successful load goes through Finish, so the library is unloaded on the error paths too. Returns
// 4 when the plug-in cannot be used, 3 at the deadline, otherwise 0.
int RunPlugin(const Options& opt, HWND host) {
  char dllPath[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(opt.plugin, sizeof dllPath, dllPath, nullptr);
  if (n == 0 || n >= sizeof dllPath) lstrcpynA(dllPath, opt.plugin, sizeof dllPath);
  // The altered search path looks for the plug-in's dependencies in its own folder rather than in
  // the host's. It is defined only for a full path, which is why the path was expanded above.
  HMODULE dll = LoadLibraryExA(dllPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dll) {
    Event("load failed %s error=%lu", dllPath, GetLastError());
    return Finish(nullptr, 4);
  }
  Event("loaded %s", dllPath);

  auto getHeader = (winampVisGetHeaderType)(void*)GetProcAddress(dll, "winampVisGetHeader");
  if (!getHeader) {
    Event("no export winampVisGetHeader");
    return Finish(dll, 4);
  }
  winampVisHeader* header = getHeader();
  if (!header || !header->getModule) {
    Event("no header");
    return Finish(dll, 4);
  }
  Event("header 0x%x %s", (unsigned)header->version,
        header->description ? header->description : "(null)");
  winampVisModule* mod = header->getModule(0);
  if (!mod) {
    Event("no module");
    return Finish(dll, 4);
  }
  // Config is not required: callConfig prints "config none" when it is missing.
  if (!mod->Init || !mod->Render || !mod->Quit) {
    Event("module lacks Init, Render or Quit");
    return Finish(dll, 4);
  }
  Event("module %s", mod->description ? mod->description : "(null)");

  // These fields must be set before the first call that gets the module, which with
  // --config-before-init is Config, not Init.
  mod->hwndParent = host;
  mod->hDllInstance = dll;
  mod->sRate = 44100;
  mod->nCh = 2;
  auto callConfig = [&] {
    if (!mod->Config) {
      Event("config none");
      return;
    }
    Event("config");
    mod->Config(mod);
    Event("config done");
  };
  int exitCode = 0;
  bool quitMessage = false;
  // A deadline, a closed host window or WM_QUIT ends the whole series, not only the current Init.
  for (long run = 0; run < opt.inits && exitCode == 0 && !g_stopRequested && !quitMessage;
       ++run) {
    if (opt.configBeforeInit) callConfig();
    Event("init %d", mod->Init(mod));
    for (int i = 0; i < opt.config; ++i) callConfig();

    // Taken after Init and the requested Config calls, so --max-seconds measures the render loop
    // alone and starts again with each Init.
    const DWORD start = GetTickCount();
    DWORD nextRender = start, nextCheck = start + kPlaylistCheckMs;
    long renders = 0;
    int lastResult = -1;
    for (;;) {
      DWORD now = GetTickCount();
      // The signed difference stays right when the tick count wraps to 0: with now = 0xFFFFFFFA
      // and nextRender = 4 it is 10. A plain comparison would take the render as long overdue.
      DWORD wait = (LONG)(nextRender - now) > 0 ? nextRender - now : 0;
      // Sleeps until the next render is due or a message comes. MWMO_INPUTAVAILABLE also wakes it
      // for messages that were queued and seen before but not removed; without it those could wait
      // out the full time.
      MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quitMessage = true;
          break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      if (quitMessage) {
        Event("wm_quit");
        break;
      }
      if (g_stopRequested) {
        Event("host closed");
        break;
      }
      now = GetTickCount();
      if ((LONG)(now - nextCheck) >= 0) {
        nextCheck = now + kPlaylistCheckMs;
        g_playlist.Refresh();
        if (!g_playlist.configTrigger.empty() &&
            GetFileAttributesA(g_playlist.configTrigger.c_str()) != INVALID_FILE_ATTRIBUTES) {
          // Deleted before Config runs, so one file asks for one call, and a file created while
          // Config is open asks for another.
          DeleteFileA(g_playlist.configTrigger.c_str());
          g_configRequested = true;
        }
      }
      if (g_configRequested) {
        // Cleared before the call: Config may run a message loop of its own, and a request that
        // arrives there must not be lost.
        g_configRequested = false;
        callConfig();
        // Config may have been open for long, so the deadline and the render pace need the time
        // after it.
        now = GetTickCount();
      }
      if (opt.maxSeconds >= 0 && (now - start) >= (DWORD)opt.maxSeconds * 1000) {
        Event("deadline");
        exitCode = 3;
        break;
      }
      // Tested before rendering, so N = 5 gives exactly five renders and ends on the next pass.
      if (opt.quitAfterRenders >= 0 && renders >= opt.quitAfterRenders) break;
      // A message woke the loop early; no render is due yet.
      if ((LONG)(now - nextRender) < 0) continue;
      // Keep the pace; after a long pause (a modal window) start again from now.
      nextRender += kRenderIntervalMs;
      // With a render due at 1000 and now = 1004 the next one is due at 1010, so small delays do
      // not add up. With now = 1500, 1010 has passed already and it becomes 1510, without a burst
      // of renders to catch up.
      if ((LONG)(now - nextRender) > 0) nextRender = now + kRenderIntervalMs;
      int result = mod->Render(mod);
      ++renders;
      if (opt.verbose || result != lastResult) Event("render %d", result);
      lastResult = result;
      if (result == 1) break;
    }
    Event("renders %ld", renders);
    // Every way out of the loop above leads here, the deadline and WM_QUIT included, so each Init
    // is matched by one Quit.
    mod->Quit(mod);
    Event("quit");
  }
  // Called once however many Inits there were, and before Finish, while the plug-in's code is
  // still in memory.
  if (opt.configAfterQuit) callConfig();
  return Finish(dll, exitCode);
}

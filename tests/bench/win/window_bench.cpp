// Benchmark under Wine: the plug-in's real main window in a host of its own.
//   window_bench.exe PLUGIN.dll REFERENCE.dll DIR [SECONDS] [LARGEST]
// DIR: an empty folder, as a Windows path. REFERENCE.dll: a plug-in whose Render returns at once.
//
// 1. CPU: the host renders every 10 ms for SECONDS (default 30) with the reference plug-in, then
//    with the main window open on a compilation and a current song; the process's CPU time in
//    percent of one core, side by side.
// 2. The window's commands on compilations of many entries, driven as a user would (the buttons,
//    the folder browser, the list's selection, the message boxes): New PlayList on 2,000 and on
//    LARGEST (default 50,000) entries, Add Song and Delete Song on 2,000, and New PlayList on
//    1,000 to 8,000 entries whose files are gone (each erased). For each: the seconds from the
//    click (the browser's OK) to the end (the totals, or the "not found" box), the longest wait
//    for the window to answer a message meanwhile, and beside them the reference: the same
//    refresh of the core over a view that only counts rows, nothing erased.
// Each figure is printed as soon as it is measured. Every wait has a deadline: a step that does
// not end in time is named on stderr and the run stops there with exit code 3.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brasmolt/compilation.h"
#include "win_ports.h"
#include "winamp_vis.h"

#include "bench_util.h"

namespace {

using brsm_bench::NowMs;
using brsm_bench::NowS;
using brsm_bench::PutFile;

using namespace brsm;

double CpuS() {
  FILETIME c, e, k, u;
  GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
  auto s = [](const FILETIME& f) {
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7;
  };
  return s(k) + s(u);
}

// A compilation folder whose play list has n entries, each naming `file`.
bool MakeCompilation(const std::string& dir, int n, const std::string& fileOf) {
  CreateDirectoryA(dir.c_str(), nullptr);
  std::string text = "[Main]\r\nTimeCreation=21:07:30\r\nDateCreation=15.12.2026\r\n";
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    const std::string file = fileOf.empty() ? dir + "\\gone " + k + ".mp3" : fileOf;
    text += "[21:07:" + std::to_string(i % 60) + k + "]\r\ntitle=Artist " + k +
            " - Song title\r\npln=" + k + "\r\nfile=" + file + "\r\nsize=" +
            std::to_string(3000000 + i) + "\r\ntime=" + std::to_string(120 + i % 300) + "\r\n";
  }
  return PutFile(dir + "\\mp3pl.qsl", text);
}

// ---------------------------------------------------------------------------------------------
// The host

std::string g_song, g_title = "Artist - The current song";
volatile LONG g_done = 0;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER) {
    if (lp == kIpcGetListPos) return 0;
    if (lp == kIpcGetPlaylistFile) return wp == 0 ? reinterpret_cast<LRESULT>(g_song.c_str()) : 0;
    if (lp == kIpcGetPlaylistTitle) return wp == 0 ? reinterpret_cast<LRESULT>(g_title.c_str()) : 0;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

struct Plugin {
  HMODULE dll = nullptr;
  winampVisModule* mod = nullptr;
  bool Load(const char* path, HWND host) {
    dll = LoadLibraryA(path);
    if (!dll) return false;
    auto get = reinterpret_cast<winampVisGetHeaderType>(
        reinterpret_cast<void*>(GetProcAddress(dll, "winampVisGetHeader")));
    winampVisHeader* h = get ? get() : nullptr;
    mod = h ? h->getModule(0) : nullptr;
    if (!mod) return false;
    mod->hwndParent = host;
    mod->hDllInstance = dll;
    return true;
  }
};

// Renders every 10 ms and handles the thread's messages until the driver is done.
void RunHost(winampVisModule* mod) {
  DWORD next = GetTickCount();
  while (!g_done) {
    DWORD now = GetTickCount();
    DWORD wait = static_cast<LONG>(next - now) > 0 ? next - now : 0;
    MsgWaitForMultipleObjectsEx(0, nullptr, std::min<DWORD>(wait, 10), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    now = GetTickCount();
    if (static_cast<LONG>(now - next) < 0) continue;
    next += 10;
    if (static_cast<LONG>(now - next) > 0) next = now + 10;
    mod->Render(mod);
  }
}

// ---------------------------------------------------------------------------------------------
// The driver, on a thread of its own

BOOL CALLBACK FindTree(HWND h, LPARAM lp) {
  char cls[64] = "";
  GetClassNameA(h, cls, sizeof cls);
  if (lstrcmpiA(cls, WC_TREEVIEWA) != 0) return TRUE;
  *reinterpret_cast<HWND*>(lp) = h;
  return FALSE;
}

HWND TreeOf(HWND dialog) {
  HWND tree = nullptr;
  EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree));
  return tree;
}

// The folder browser: a visible dialog of this process with a tree (its caption is the shell's,
// in the user's language).
BOOL CALLBACK FindBrowser(HWND h, LPARAM lp) {
  char cls[64] = "";
  GetClassNameA(h, cls, sizeof cls);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (lstrcmpA(cls, "#32770") != 0 || pid != GetCurrentProcessId() || !IsWindowVisible(h) ||
      !TreeOf(h))
    return TRUE;
  *reinterpret_cast<HWND*>(lp) = h;
  return FALSE;
}

// A step that did not end in time: named, and the run stops.
[[noreturn]] void GiveUp(const std::string& step) {
  std::fprintf(stderr, "window_bench: timed out: %s\n", step.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  ExitProcess(3);
}

const char kCaption[] = "brasmolt v2.0 - Play List";
enum { kLV1 = 103, kXpb1 = 111, kXpb2 = 112, kXpb3 = 113, kSB1 = 120 };

// Polls `ready` every 10 ms for at most `timeoutS`; false when the deadline passed.
template <typename Ready>
bool WaitFor(Ready ready, double timeoutS) {
  const double end = NowS() + timeoutS;
  for (;;) {
    if (ready()) return true;
    if (NowS() > end) return false;
    Sleep(10);
  }
}

const double kStepS = 60;  // a window, a box or a button state to come

struct Run {
  std::string what;
  double seconds = -1, longestWaitMs = 0, referenceS = 0;
  double refreshS = 0;      // the refresh's own part of `seconds`
  double refreshStart = 0;  // when the list's refresh began (the track count panel left "-")
  std::string goal;
  double goalS = 0;
};

struct Driver {
  std::string dir;
  int cpuSeconds = 30;
  int largest = 50000;
  bool window = false;
  double cpuPercent = 0, idlePercent = 0;
  double ref2000 = 0, refBig = 0, refGone[4] = {};
  std::vector<Run> runs;
  std::vector<std::string> boxes;
  HWND main = nullptr;

  HWND Item(int id) { return GetDlgItem(main, id); }
  void Click(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }
  void Enabled(int id, const char* step) {
    if (!WaitFor([&] { return IsWindowEnabled(Item(id)) != FALSE; }, kStepS)) GiveUp(step);
  }

  std::string Panel(int i) {
    char buf[256] = "";
    DWORD_PTR r = 0;
    SendMessageTimeoutA(Item(kSB1), SB_GETTEXTA, i, reinterpret_cast<LPARAM>(buf), SMTO_NORMAL,
                        60000, &r);
    std::string s = buf;
    if (!s.empty() && s[0] == '\t') s.erase(0, 1);
    return s;
  }
  void SetPanel(int i, const char* text) {
    DWORD_PTR r = 0;
    SendMessageTimeoutA(Item(kSB1), SB_SETTEXTA, i, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                        60000, &r);
  }

  // Presses OK on a box of the window, noting its text; true when there was one.
  bool AnswerBox(const char* wanted = nullptr) {
    HWND box = FindWindowA("#32770", kCaption);
    if (!box || !IsWindowVisible(box)) return false;
    char text[512] = "";
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    if (wanted && std::string(text).find(wanted) == std::string::npos) return false;
    boxes.push_back(text);
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    if (!WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kStepS))
      GiveUp(std::string("the box went not away: ") + text);
    return true;
  }

  // Waits until `done` holds, asking the window every 10 ms whether it answers; the longest
  // wait for an answer goes into the run.
  template <typename Done>
  bool Until(Run* run, double start, Done done, double timeoutS = 1800) {
    for (;;) {
      double t = NowS();
      DWORD_PTR r = 0;
      SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeoutS * 1000), &r);
      run->longestWaitMs = std::max(run->longestWaitMs, (NowS() - t) * 1000);
      if (!run->refreshStart && Panel(1) != "-") run->refreshStart = NowS();
      if (done()) {
        run->seconds = NowS() - start;
        if (!run->refreshStart) run->refreshStart = start;
        return true;
      }
      if (NowS() - start > timeoutS) return false;
      Sleep(10);
    }
  }

  // Picks the folder in the browser and presses OK; the moment of the press. A browser that
  // still fills its tree may not take the folder: then Cancel, the warning box, and again.
  double Browse(const std::string& path, const char* step) {
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    for (int attempt = 1;; ++attempt) {
      HWND dlg = nullptr;
      if (!WaitFor(
              [&] {
                EnumWindows(FindBrowser, reinterpret_cast<LPARAM>(&dlg));
                return dlg != nullptr;
              },
              kStepS))
        GiveUp(std::string(step) + ": no folder browser");
      HWND tree = TreeOf(dlg);
      const bool selected = WaitFor(
          [&] {
            DWORD_PTR r = 0;
            SendMessageTimeoutA(dlg, BFFM_SETSELECTIONA, TRUE,
                                reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 10000, &r);
            DWORD_PTR selItem = 0;
            SendMessageTimeoutA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_NORMAL, 10000, &selItem);
            char text[MAX_PATH] = "";
            TVITEMA item = {};
            item.mask = TVIF_TEXT;
            item.hItem = reinterpret_cast<HTREEITEM>(selItem);
            item.pszText = text;
            item.cchTextMax = sizeof text;
            DWORD_PTR got = 0;
            return selItem &&
                   SendMessageTimeoutA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item),
                                       SMTO_NORMAL, 10000, &got) &&
                   got && lstrcmpiA(text, name.c_str()) == 0;
          },
          30);
      if (selected) {
        const double t = NowS();
        PostMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
        return t;
      }
      std::printf("  the browser did not take %s (attempt %d); again\n", path.c_str(), attempt);
      if (attempt == 3) GiveUp(std::string(step) + ": the browser does not take the folder");
      PostMessageA(GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0);
      if (!WaitFor([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }, kStepS))
        GiveUp(std::string(step) + ": the browser stays");
      WaitFor([&] { return AnswerBox(); }, 10);
      Enabled(kXpb3, step);
      Click(Item(kXpb3));
    }
  }

  void NewPlayList(Run run, const std::string& folder, const std::string& endPanel,
                   const char* endBox) {
    std::printf("running: %s\n", run.what.c_str());
    Enabled(kXpb3, run.what.c_str());
    SetPanel(1, "-");
    Click(Item(kXpb3));
    const double start = Browse(folder, run.what.c_str());
    Finish(run, start, [&] {
      if (endBox) return AnswerBox(endBox);
      AnswerBox();
      return Panel(1) == endPanel;
    });
  }

  // Waits for the end of a command and prints its figures.
  template <typename Done>
  void Finish(Run& run, double start, Done done) {
    if (!Until(&run, start, done, run.goalS > 0 ? std::max(600.0, run.goalS * 60) : 1800))
      GiveUp(run.what);
    const double refresh = run.seconds - (run.refreshStart - start);
    run.refreshS = refresh;
    runs.push_back(run);
    char goal[32] = "-", ratio[32] = "-";
    if (run.goalS > 0) std::snprintf(goal, sizeof goal, "%.1f", run.goalS);
    if (run.referenceS > 0) std::snprintf(ratio, sizeof ratio, "%.1f", refresh / run.referenceS);
    std::printf("%-34s %9.3f %9.3f %11.1f ms %13.3f %9s %8s\n", run.what.c_str(), run.seconds,
                refresh, run.longestWaitMs, run.referenceS, ratio, goal);
  }

  void Go() {
    std::printf("running: the main window\n");
    if (!WaitFor([&] { return (main = FindWindowA("TxMain", kCaption)) != nullptr; }, kStepS))
      GiveUp("the main window");
    // A small compilation chosen: the window's refresh at each Render has a folder to look at.
    Run warm;
    warm.what = "New PlayList, 10 songs (warm-up)";
    NewPlayList(warm, dir + "\\small", "10", nullptr);
    runs.clear();
    std::printf("running: CPU with the window open, %d s\n", cpuSeconds);
    Measure();
    std::printf(
        "CPU of the host over %d s of rendering (%% of one core, Wine figures):\n"
        "  reference plug-in %.2f, main window %.2f, difference %.2f (goal: under 1)\n",
        cpuSeconds, idlePercent, cpuPercent, cpuPercent - idlePercent);
    std::printf("%-34s %9s %9s %14s %13s %9s %8s\n", "command", "seconds", "refresh",
                "longest wait", "reference s", "ratio", "goal s");

    Run r;
    r.goalS = 0.5;
    r.referenceS = ref2000;
    r.what = "New PlayList, 2000 songs";
    NewPlayList(r, dir + "\\list2000", "2000", nullptr);
    r.what = "Add Song, 2000 songs";
    {
      Run add = r;
      std::printf("running: %s\n", add.what.c_str());
      Enabled(kXpb1, add.what.c_str());
      SetPanel(1, "-");
      const double start = NowS();
      Click(Item(kXpb1));
      Finish(add, start, [&] {
        AnswerBox();
        return Panel(1) == "2001";
      });
    }
    r.what = "Delete Song, 2001 songs";
    {
      Run del = r;
      LVITEMA item = {};
      item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
      std::printf("running: %s\n", del.what.c_str());
      DWORD_PTR done = 0;
      SendMessageTimeoutA(Item(kLV1), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item),
                          SMTO_NORMAL, 60000, &done);
      Enabled(kXpb2, del.what.c_str());
      SetPanel(1, "-");
      const double start = NowS();
      Click(Item(kXpb2));
      Finish(del, start, [&] {
        AnswerBox();
        return Panel(1) == "2000";
      });
    }
    Run big;
    big.goalS = 10;
    big.referenceS = refBig;
    big.what = "New PlayList, " + std::to_string(largest) + " songs";
    NewPlayList(big, dir + "\\listbig", std::to_string(largest), nullptr);
    const int counts[] = {1000, 2000, 4000, 8000};
    for (int i = 0; i < 4; ++i) {
      const int n = counts[i];
      Run gone;
      gone.referenceS = refGone[i];
      gone.what = "New PlayList, " + std::to_string(n) + " gone";
      gone.goalS = n == 2000 ? 1 : 0;
      NewPlayList(gone, dir + "\\gone" + std::to_string(n), "", "not found");
    }
  }

  void Measure() {
    const double c0 = CpuS(), t0 = NowS();
    Sleep(static_cast<DWORD>(cpuSeconds) * 1000);
    cpuPercent = 100.0 * (CpuS() - c0) / (NowS() - t0);
  }
};

Driver g_driver;

DWORD WINAPI DriverMain(void*) {
  if (g_driver.window)
    g_driver.Go();
  else
    g_driver.Measure();
  InterlockedExchange(&g_done, 1);
  return 0;
}

bool RunWith(const char* path, HWND host, bool window) {
  Plugin p;
  if (!p.Load(path, host)) {
    std::fprintf(stderr, "window_bench: cannot load %s\n", path);
    return false;
  }
  g_done = 0;
  g_driver.window = window;
  p.mod->Init(p.mod);
  HANDLE t = CreateThread(nullptr, 0, DriverMain, nullptr, 0, nullptr);
  RunHost(p.mod);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  p.mod->Quit(p.mod);
  FreeLibrary(p.dll);
  return true;
}

// The core's refresh of a play list over a view that only counts rows, nothing erased.
struct CountView : MainViewPort {
  int rows = 0;
  void SetTrackLabel(const std::string&, const std::string&) override {}
  void SetPositionLabel(const std::string&, const std::string&) override {}
  void SetPlaylistLabel(const std::string&, const std::string&) override {}
  void EnableButton(MainButton, bool) override {}
  void RepaintButton(MainButton) override {}
  void ClearRows() override { rows = 0; }
  void AddRow(const std::string&, const std::string&, const EntryRef&) override { ++rows; }
  int RowCount() override { return rows; }
  bool SelectedEntry(EntryRef*) override { return false; }
  void SetStatusPanel(int, const std::string&) override {}
};
struct NoHost : HostPort {
  int32_t GetListPos() override { return 0; }
  const char* GetPlaylistFile(int32_t) override { return nullptr; }
  const char* GetPlaylistTitle(int32_t) override { return nullptr; }
  uint32_t GetVersion() override { return 0; }
  std::u16string GetPlaylistFileWide(int32_t) override { return std::u16string(); }
};
struct NoChooser : FolderChooserPort {
  std::string ChooseFolder(const std::string&) override { return std::string(); }
};
struct NoCopier : CopyStarterPort {
  void RunCopy(const std::string&) override {}
  bool CopyWindowVisible() override { return false; }
};
struct NoShell : ShellPort {
  void OpenFolder(const std::string&) override {}
};

double Reference(const std::string& folder) {
  WinFilePort files;
  WinClockPort clock;
  LcgRandomPort random;
  WinPumpPort pump;
  CommandNotices notices;
  NoHost host;
  CountView view;
  NoChooser chooser;
  NoCopier copier;
  NoShell shell;
  WinWidePathPort widePaths;
  WinAnsiCodec codec;
  MainLogic logic({files, clock, random, pump, notices, host, view, chooser, copier, shell,
                   widePaths, codec});
  const double t0 = NowS();
  logic.List({folder, folder + "\\mp3pl.qsl"}, GoneEntries::Keep);
  return NowS() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: window_bench PLUGIN.dll REFERENCE.dll DIR [SECONDS] [LARGEST]\n");
    return 2;
  }
  const std::string dir = argv[3];
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  g_driver.dir = dir;
  if (argc > 4) g_driver.cpuSeconds = std::atoi(argv[4]);
  if (argc > 5) g_driver.largest = std::atoi(argv[5]);

  // The current song: one MPEG frame header, then silence.
  std::string song("\xFF\xFB\x90\x00", 4);
  song.resize(160000, '\0');
  g_song = dir + "\\current.mp3";
  const std::string listed = dir + "\\listed.mp3";
  if (!PutFile(g_song, song) || !PutFile(listed, song)) return 1;
  const int gone[] = {1000, 2000, 4000, 8000};
  if (!MakeCompilation(dir + "\\small", 10, listed) ||
      !MakeCompilation(dir + "\\list2000", 2000, listed) ||
      !MakeCompilation(dir + "\\listbig", g_driver.largest, listed))
    return 1;
  for (int n : gone)
    if (!MakeCompilation(dir + "\\gone" + std::to_string(n), n, std::string())) return 1;
  // The references, before the window erases anything.
  std::printf("running: the references (the core's refresh alone)\n");
  g_driver.ref2000 = Reference(dir + "\\list2000");
  g_driver.refBig = Reference(dir + "\\listbig");
  for (int i = 0; i < 4; ++i)
    g_driver.refGone[i] = Reference(dir + "\\gone" + std::to_string(gone[i]));

  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "Winamp v1.x";
  RegisterClassA(&wc);
  HWND host = CreateWindowExA(0, wc.lpszClassName, "Winamp", WS_OVERLAPPEDWINDOW, 0, 0, 275, 116,
                              nullptr, nullptr, wc.hInstance, nullptr);
  std::printf("running: CPU with the reference plug-in, %d s\n", g_driver.cpuSeconds);
  if (!RunWith(argv[2], host, false)) return 1;
  g_driver.idlePercent = g_driver.cpuPercent;
  std::printf("  reference plug-in: %.2f %% of one core\n", g_driver.idlePercent);
  if (!RunWith(argv[1], host, true)) return 1;

  auto& runs = g_driver.runs;
  if (runs.size() == 8) {
    std::printf("growth of the erase from 2000 to 8000 entries: %.2f times (goal: within 4.5)\n",
                runs[7].refreshS / runs[5].refreshS);
  }
  std::printf(
      "seconds: from the click (the browser's OK) to the end; refresh: from the moment\n"
      "the refresh began (the track count shows 0); ratio: refresh / reference\n");
  std::printf("reference: the core's refresh of the same play list over a view that only counts\n"
              "rows, nothing erased; longest wait: the longest a message to the window waited\n"
              "for its answer while the command ran (goal: under 50 ms)\n");
  for (const std::string& b : g_driver.boxes) {
    std::string one = b;
    for (char& c : one)
      if (c == '\r' || c == '\n') c = ' ';
    std::printf("box: %s\n", one.c_str());
  }
  DestroyWindow(host);
  return 0;
}

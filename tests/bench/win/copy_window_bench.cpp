// Benchmark under Wine: the copy manager's real window (the library's InitDLL) at a user's scale.
//   copy_window_bench.exe PLUGIN.dll DIR [SONGS] [MISSING] [SONG_KB] [ROUNDS]
// DIR: an empty folder, as a Windows path.
//
// 1. SONGS (default 2,000) small songs of SONG_KB KiB (default 64) copied by the copy manager,
//    against the reference: a loop of CopyFileA and FlushFileBuffers over the same files. Beside it,
//    the floor of a copy that never leaves a part of a song under the song's name: each file copied
//    into a new temporary file beside it, flushed, closed and renamed to its name (no window, no
//    checks). The three run interleaved ROUNDS times (default 3), each into a fresh folder;
//    medians and their ratios.
// 2. MISSING (default 10,000) entries whose files are gone: the run from its start to the
//    "not copied" box.
// For the copy manager: the seconds from the call to the end of the run (the last copy made and the
// caption at 100%, or the report box), and the longest wait for the copy window to answer a message meanwhile (a
// message sent every 10 ms from another thread). The window is then closed as a user would.
// Every wait has a deadline: a step that does not end in time is named and the run stops (exit 3).
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brsm_exports.h"

#include "bench_util.h"

namespace {

using brsm_bench::NowMs;
using brsm_bench::NowS;
using brsm_bench::PutFile;

[[noreturn]] void GiveUp(const std::string& step) {
  std::fprintf(stderr, "copy_window_bench: timed out: %s\n", step.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  ExitProcess(3);
}

// A play list in `folder` whose entries name `files`.
bool MakePlayList(const std::string& folder, const std::vector<std::string>& files) {
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string text = "[Main]\r\nTimeCreation=21:07:30\r\nDateCreation=15.12.2026\r\n";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string k = std::to_string(i);
    text += "[21:07:" + k + "]\r\ntitle=Artist " + k + " - Song title\r\npln=" + k +
            "\r\nfile=" + files[i] + "\r\nsize=65536\r\ntime=4\r\n";
  }
  return PutFile(folder + "\\mp3pl.qsl", text);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char kClass[] = "Tfcopy";
const char kCaptionStart[] = "brasmolt - Copy Engine (";

struct Watch {
  std::string step;
  bool expectBox = false;  // the run ends with the "not copied" box
  std::string lastTarget;  // otherwise it ends with this copy made and the caption at 100%
  double start = 0, end = 0, longestWaitMs = 0;
  double longestAtMs = 0;  // when the longest wait began, from the window's showing
  double laterWaitMs = 0;  // the longest wait that began half a second or more after that
  std::vector<std::string> boxes;
};

Watch* g_watch = nullptr;

// A box of this process whose caption is the copy window's: its text, and OK pressed.
bool AnswerBox(Watch& w) {
  HWND box = nullptr;
  for (HWND h = FindWindowExA(nullptr, nullptr, "#32770", nullptr); h;
       h = FindWindowExA(nullptr, h, "#32770", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    char caption[256] = "";
    GetWindowTextA(h, caption, sizeof caption);
    if (pid == GetCurrentProcessId() && IsWindowVisible(h) &&
        std::string(caption).rfind(kCaptionStart, 0) == 0) {
      box = h;
      break;
    }
  }
  if (!box) return false;
  char text[512] = "";
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  std::string one = text;
  for (char& c : one)
    if (c == '\r' || c == '\n') c = ' ';
  w.boxes.push_back(one);
  PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  return true;
}

// The driver: waits for the copy window, asks it every 10 ms whether it answers, notes the end of
// the run, answers the boxes and closes the window.
DWORD WINAPI Driver(void*) {
  Watch& w = *g_watch;
  HWND win = nullptr;
  const double deadline = w.start + 1800;
  // From the moment the window shows (its creation and first mapping are the window system's).
  while (!(win = FindWindowA(kClass, nullptr)) || !IsWindowVisible(win)) {
    if (NowS() > deadline) GiveUp(w.step + ": no copy window");
    Sleep(1);
  }
  const double shown = NowS();
  for (;;) {
    const double t = NowS();
    DWORD_PTR r = 0;
    SendMessageTimeoutA(win, WM_NULL, 0, 0, SMTO_NORMAL, 600000, &r);
    const double waitMs = (NowS() - t) * 1000;
    if (waitMs > w.longestWaitMs) {
      w.longestWaitMs = waitMs;
      w.longestAtMs = (t - shown) * 1000;
    }
    if (t - shown >= 0.5) w.laterWaitMs = std::max(w.laterWaitMs, waitMs);
    char caption[256] = "";
    GetWindowTextA(win, caption, sizeof caption);
    // The last entry done: its copy there and the caption at 100% (which shows from 99.5% on; the
    // countdown's first tick comes a second after the end).
    const std::string text = caption;
    const bool done = (text.find("(100%)") != std::string::npos &&
                       GetFileAttributesA(w.lastTarget.c_str()) != INVALID_FILE_ATTRIBUTES) ||
                      text.find("Self Close") != std::string::npos;
    if (w.expectBox ? AnswerBox(w) : done) break;
    if (NowS() > deadline) GiveUp(w.step);
    Sleep(10);
  }
  w.end = NowS();
  // The boxes that follow, then the close box of the window.
  const double quiet = NowS() + 1;
  while (NowS() < quiet) {
    if (AnswerBox(w)) continue;
    Sleep(20);
  }
  PostMessageA(win, WM_CLOSE, 0, 0);
  return 0;
}

bool RunCopyManager(InitDllProc initDll, Watch& w, const std::string& playlist) {
  g_watch = &w;
  w.start = NowS();
  HANDLE t = CreateThread(nullptr, 0, Driver, nullptr, 0, nullptr);
  initDll(playlist.c_str());
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  return w.end > 0;
}

double CopyFileLoop(const std::vector<std::string>& files, const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  const double t0 = NowS();
  for (const std::string& f : files) {
    const std::string target = folder + f.substr(f.find_last_of('\\'));
    if (!CopyFileA(f.c_str(), target.c_str(), TRUE)) return -1;
    HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) return -1;
    CloseHandle(h);
  }
  return NowS() - t0;
}

// The floor of a safe copy: the bytes into a new file under a temporary name, flushed, then the
// file renamed to the song's name without replacing anything, by its handle.
double SafeCopyLoop(const std::vector<std::string>& files, const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<char> buffer(65536);
  const double t0 = NowS();
  int n = 0;
  for (const std::string& f : files) {
    const std::string target = folder + f.substr(f.find_last_of('\\'));
    const std::string temp = folder + "\\~tmp" + std::to_string(n++);
    HANDLE in = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    HANDLE out = CreateFileA(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return -1;
    DWORD got = 0, put = 0;
    while (ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got)
      if (!WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) return -1;
    CloseHandle(in);
    // Renamed by its handle, still open: the least a rename that replaces nothing asks.
    const int n = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
    std::vector<unsigned char> rename(offsetof(FILE_RENAME_INFO, FileName) + sizeof(WCHAR) * n);
    FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(rename.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(sizeof(WCHAR) * (n - 1));
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, info->FileName, n);
    const bool ok = FlushFileBuffers(out) &&
                    SetFileInformationByHandle(out, FileRenameInfo, info,
                                               static_cast<DWORD>(rename.size()));
    CloseHandle(out);
    if (!ok) return -1;
  }
  return NowS() - t0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: copy_window_bench PLUGIN.dll DIR [SONGS] [MISSING] [SONG_KB] [ROUNDS]\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string dir = argv[2];
  const int songs = argc > 3 ? std::atoi(argv[3]) : 2000;
  const int missing = argc > 4 ? std::atoi(argv[4]) : 10000;
  const int songKb = argc > 5 ? std::atoi(argv[5]) : 64;
  const int rounds = argc > 6 ? std::atoi(argv[6]) : 3;

  HMODULE dll = LoadLibraryA(argv[1]);
  auto initDll = dll ? reinterpret_cast<InitDllProc>(
                           reinterpret_cast<void*>(GetProcAddress(dll, "InitDLL")))
                     : nullptr;
  if (!initDll) {
    std::fprintf(stderr, "copy_window_bench: cannot load InitDLL from %s\n", argv[1]);
    return 1;
  }

  // The songs: one MPEG frame header, then silence.
  std::string song("\xFF\xFB\x90\x00", 4);
  song.resize(static_cast<size_t>(songKb) * 1024, '\0');
  const std::string src = dir + "\\songs";
  CreateDirectoryA(src.c_str(), nullptr);
  std::vector<std::string> files, gone;
  for (int i = 0; i < songs; ++i) {
    files.push_back(src + "\\song " + std::to_string(i) + ".mp3");
    if (!PutFile(files.back(), song)) return 1;
  }
  for (int i = 0; i < missing; ++i) gone.push_back(dir + "\\gone\\song " + std::to_string(i) + ".mp3");

  std::printf("Wine figures; %d songs of %d KiB, %d rounds interleaved\n", songs, songKb, rounds);
  std::vector<double> ref, safe, ours, waits;
  for (int r = 1; r <= rounds; ++r) {
    const std::string tag = std::to_string(r);
    ref.push_back(CopyFileLoop(files, dir + "\\ref" + tag));
    safe.push_back(SafeCopyLoop(files, dir + "\\safe" + tag));
    if (ref.back() < 0 || safe.back() < 0) {
      std::fprintf(stderr, "copy_window_bench: a reference loop failed\n");
      return 1;
    }
    const std::string folder = dir + "\\copy" + tag;
    if (!MakePlayList(folder, files)) return 1;
    Watch w;
    w.step = "copy manager, " + std::to_string(songs) + " songs, round " + tag;
    if (!files.empty())
      w.lastTarget = folder + files.back().substr(files.back().find_last_of('\\'));
    if (!RunCopyManager(initDll, w, folder + "\\mp3pl.qsl")) GiveUp(w.step);
    ours.push_back(w.end - w.start);
    waits.push_back(w.longestWaitMs);
    std::printf("round %d: CopyFileA+flush %.2f s, safe copy floor %.2f s, copy manager %.2f s "
                "(longest wait %.1f ms, %.0f ms after the window showed; from 0.5 s on %.1f ms)%s\n",
                r, ref.back(), safe.back(), ours.back(), w.longestWaitMs, w.longestAtMs,
                w.laterWaitMs,
                w.boxes.empty() ? "" : (", box: " + w.boxes.front()).c_str());
  }

  const std::string goneFolder = dir + "\\missing";
  if (!MakePlayList(goneFolder, gone)) return 1;
  Watch g;
  g.step = "copy manager, " + std::to_string(missing) + " missing";
  g.expectBox = true;
  if (!RunCopyManager(initDll, g, goneFolder + "\\mp3pl.qsl")) GiveUp(g.step);

  const double refM = Median(ref), safeM = Median(safe), oursM = Median(ours);
  std::printf("%-40s %12s %12s %8s %14s\n", "run", "reference s", "ours s", "ratio",
              "longest wait");
  std::printf("%-40s %12.2f %12.2f %7.2fx %11.1f ms\n",
              (std::to_string(songs) + " songs, copy manager (median)").c_str(), refM, oursM,
              oursM / refM, *std::max_element(waits.begin(), waits.end()));
  std::printf("%-40s %12.2f %12.2f %7.2fx\n", "  against the safe copy floor (median)", safeM,
              oursM, oursM / safeM);
  std::printf("%-40s %12.2f %12.2f %7.2fx\n", "  the floor itself against the reference", refM,
              safeM, safeM / refM);
  std::printf("%-40s %12s %12.2f %8s %11.1f ms\n",
              (std::to_string(missing) + " missing entries").c_str(), "-", g.end - g.start, "-",
              g.longestWaitMs);
  std::printf("missing entries: longest wait %.0f ms after the window showed; from 0.5 s on %.1f ms\n",
              g.longestAtMs, g.laterWaitMs);
  std::printf("reference: CopyFileA + FlushFileBuffers per song; safe copy floor: temporary file,\n"
              "flush, rename per song; goals: ratio within 1.5x of the reference,\n"
              "%d missing entries under 10 s, longest wait under 50 ms\n", missing);
  for (const std::string& b : g.boxes) std::printf("box: %s\n", b.c_str());
  FreeLibrary(dll);
  return 0;
}

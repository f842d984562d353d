// Benchmark under Wine: the main window's two long commands through the Windows ports.
//   plugin_bench.exe DIR   (DIR: an empty folder, as a Windows path)
// Add Song on a 10 MB song, and New PlayList on a folder whose play list has 1,000 entries (each
// file there, so each is looked at). For each: the best and the worst of 5 runs in ms, and the
// longest time the thread went without looking at its messages (from the command's start to its
// first look, between two looks, and from the last look to its end). Beside them, a reference
// on the same files: reading the song once, and the INI reads of the refresh alone.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "brasmolt/compilation.h"
#include "brasmolt/ini.h"
#include "brasmolt/mp3info.h"
#include "brasmolt/playlist.h"
#include "win_ports.h"

#include "bench_util.h"

namespace {

using brsm_bench::NowMs;
using brsm_bench::NowS;
using brsm_bench::PutFile;

using namespace brsm;

// Handles waiting messages as the window's pump does and notes the longest gap between two looks.
class GapPump : public WinPumpPort {
 public:
  void Start() { last_ = NowMs(), gap_ = 0; }
  double End() {
    Look();
    return gap_;
  }
  void ProcessMessages() override {
    Look();
    WinPumpPort::ProcessMessages();
  }

 private:
  void Look() {
    double now = NowMs();
    gap_ = std::max(gap_, now - last_);
    last_ = now;
  }
  double last_ = 0, gap_ = 0;
};

struct Host : HostPort {
  std::string file, title = "Artist - A ten megabyte song";
  int32_t GetListPos() override { return 0; }
  const char* GetPlaylistFile(int32_t) override { return file.c_str(); }
  const char* GetPlaylistTitle(int32_t) override { return title.c_str(); }
  uint32_t GetVersion() override { return 0; }
  std::u16string GetPlaylistFileWide(int32_t) override { return std::u16string(); }
};
struct View : MainViewPort {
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
struct Chooser : FolderChooserPort {
  std::string dir;
  std::string ChooseFolder(const std::string&) override { return dir; }
};
struct Copier : CopyStarterPort {
  void RunCopy(const std::string&) override {}
  bool CopyWindowVisible() override { return false; }
};
struct Shell : ShellPort {
  void OpenFolder(const std::string&) override {}
};
struct Boxes : MessageBoxPort {
  int shown = 0;
  BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons, bool) override {
    ++shown;
    std::fprintf(stderr, "box: %s\n", text.c_str());
    return BoxAnswer::Ok;
  }
};

bool WriteFile(const std::string& path, const std::string& bytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
            done == bytes.size();
  CloseHandle(h);
  return ok;
}

struct Figures {
  double best = 1e300, worst = 0, gap = 0;
  void Add(double ms, double g) {
    best = std::min(best, ms), worst = std::max(worst, ms), gap = std::max(gap, g);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plugin_bench DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  WinFilePort files;
  WinClockPort clock;
  LcgRandomPort random;
  GapPump pump;
  Boxes boxes;
  MainBoxes notices(boxes);
  Host host;
  View view;
  Chooser chooser;
  Copier copier;
  Shell shell;
  WinWidePathPort widePaths;
  WinAnsiCodec codec;
  MainLogic logic({files, clock, random, pump, notices, host, view, chooser, copier, shell,
                   widePaths, codec});
  CreateV3Tag();

  // A 10 MB MP3: one frame header at 128 kbit/s, then silence.
  std::string song("\xFF\xFB\x90\x00", 4);
  song.resize(10 * 1024 * 1024, '\0');
  host.file = dir + "\\song10mb.mp3";
  if (!WriteFile(host.file, song)) return 1;

  Figures add, read;
  for (int run = 0; run < 5; ++run) {
    const std::string comp = dir + "\\add" + std::to_string(run);
    CreateDirectoryA(comp.c_str(), nullptr);
    chooser.dir = comp;
    logic.NewPlayList();
    logic.RefreshCurrentTrack();
    pump.Start();
    double t0 = NowMs();
    logic.AddSong();
    double ms = NowMs() - t0;
    add.Add(ms, pump.End());
    if (view.rows != 1) return 1;

    t0 = NowMs();
    ReadMp3Info(files, host.file);  // the reference: the song read once, nothing written
    read.Add(NowMs() - t0, 0);
  }

  // A 1,000-entry play list whose songs are all there.
  const std::string big = dir + "\\big";
  CreateDirectoryA(big.c_str(), nullptr);
  std::string text = "[Main]\r\nTimeCreation=21:07:30\r\nDateCreation=15.12.2026\r\n";
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    const std::string file = big + "\\" + n + " - Song.mp3";
    if (!WriteFile(file, "x")) return 1;
    text += "[21:07:" + std::to_string(i % 60) + n + "]\r\ntitle=Artist " + n +
            " - Song title\r\npln=" + n + "\r\nfile=" + file + "\r\nsize=" +
            std::to_string(3000000 + i) + "\r\ntime=" + std::to_string(120 + i % 300) + "\r\n";
  }
  if (!WriteFile(big + "\\mp3pl.qsl", text)) return 1;
  chooser.dir = big;
  Figures refresh, reads;
  for (int run = 0; run < 5; ++run) {
    pump.Start();
    double t0 = NowMs();
    logic.NewPlayList();
    double ms = NowMs() - t0;
    refresh.Add(ms, pump.End());
    if (view.rows != 1000) return 1;

    t0 = NowMs();
    IniFile ini(files, big + "\\mp3pl.qsl");
    IniReadPass pass(ini);
    size_t n = 0;
    for (const IniSectionRef& s : EntrySections(ini)) n += ReadEntry(ini, s).file.size();
    reads.Add(NowMs() - t0, 0);
    if (n == 0) return 1;
  }
  FreeV3Tag();

  std::printf("%-26s %9s %9s %12s %14s %9s\n", "command", "best ms", "worst ms", "longest gap",
              "reference ms", "ratio");
  std::printf("%-26s %9.1f %9.1f %12.1f %14.1f %9.2f\n", "Add Song, 10 MB song", add.best,
              add.worst, add.gap, read.best, add.best / read.best);
  std::printf("%-26s %9.1f %9.1f %12.1f %14.1f %9.2f\n", "New PlayList, 1000 entries",
              refresh.best, refresh.worst, refresh.gap, reads.best, refresh.best / reads.best);
  std::printf("reference: Add Song against one read of the song's information; New PlayList\n"
              "against the INI reads of the refresh alone, in one read pass (no song looked at, no list\n"
              "filled)\n");
  const bool ok = add.worst < 100 && refresh.worst < 100 && add.gap < 50 && refresh.gap < 50;
  std::printf("%s: each command under 100 ms, no gap of 50 ms or more\n", ok ? "met" : "NOT MET");
  return boxes.shown == 0 ? 0 : 1;
}

// Benchmark: a list refresh's reads over play lists of 100, 1,000 and 10,000 entries.
//   bench_ini DIR   writes DIR/pl100.qsl, DIR/pl1000.qsl, DIR/pl10000.qsl and prints, for each,
//                   "ours ENTRIES MS CHECK": the best of 5 passes, each a new IniFile listing the
//                   sections and reading the five keys of every entry in one read pass (each read
//                   with its check of the file's identity, size and time), then
//                   "after-write ENTRIES MS CHECK": the same right after a write of one value
//                   through the same IniFile, and "racy ENTRIES MS CHECK": once more at once (the
//                   file's time is then within the granularity: the pass checks its copy against
//                   the file's bytes once, at its start).
//                   tests/bench/ini.sh runs the same reads through Windows' functions under Wine
//                   and prints the comparison.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "brasmolt/posix_ports.h"

namespace {

std::string MakePlaylist(int entries) {
  std::string s = "[Main]\r\nTimeCreation=21:07:30\r\nDateCreation=15.12.2024\r\n";
  for (int i = 0; i < entries; ++i) {
    std::string n = std::to_string(i);
    s += "[" + std::to_string(i / 3600 % 24) + ":" + std::to_string(i / 60 % 60) + ":" +
         std::to_string(i % 60) + n + "]\r\ntitle=Artist " + n + " - Song title number " + n +
         "\r\npln=" + n + "\r\nfile=C:\\Music\\Some Artist\\Album " + n + "\\" + n +
         " - Song.mp3\r\nsize=" + std::to_string(3000000 + i * 17) + "\r\ntime=" +
         std::to_string(120 + i % 300) + "\r\n";
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_ini DIR\n");
    return 2;
  }
  brsm::PosixFilePort files;
  for (int entries : {100, 1000, 10000}) {
    const std::string path = std::string(argv[1]) + "/pl" + std::to_string(entries) + ".qsl";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << MakePlaylist(entries);
    double best = 1e300, best_after = 1e300, best_racy = 1e300;
    size_t check = 0, check_after = 0, check_racy = 0;
    auto refresh = [&](brsm::IniFile& ini, size_t* sum) {
      brsm::IniReadPass pass(ini);
      for (const std::string& section : brsm::EntrySections(ini)) {
        brsm::PlaylistEntry e = brsm::ReadEntry(ini, section);
        *sum += e.title.size() + e.file.size() + static_cast<size_t>(e.size + e.time + e.pln);
      }
    };
    for (int pass = 0; pass < 5; ++pass) {
      auto t0 = std::chrono::steady_clock::now();
      brsm::IniFile ini(files, path);
      refresh(ini, &check);
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
      if (ms < best) best = ms;
      // A write (as Add Song or Delete Song does), then the list refresh that follows it.
      ini.WriteString("Main", "TimeCreation", pass % 2 ? "21:07:30" : "21:07:31");
      t0 = std::chrono::steady_clock::now();
      refresh(ini, &check_after);
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms < best_after) best_after = ms;
      t0 = std::chrono::steady_clock::now();
      refresh(ini, &check_racy);
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (ms < best_racy) best_racy = ms;
    }
    std::printf("ours %d %.3f %zu\n", entries, best, check);
    std::printf("after-write %d %.3f %zu\n", entries, best_after, check_after);
    std::printf("racy %d %.3f %zu\n", entries, best_racy, check_racy);
  }
  return 0;
}

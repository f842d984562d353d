// bench_mp3info: the MP3 reader's costs, measured by tests/bench/mp3info.sh beside `cat` and
// zlib's crc32.
//   bench_mp3info make FILE MIB [V] writes an MP3-framed file of about MIB MiB (ID3v2 tag of
//                                  major version V, 3 unless given, 128 kbit/s frames, ID3v1 tag)
//   bench_mp3info read FILE        one ReadMp3Info; prints seconds, peak RSS and the record
//   bench_mp3info evict FILE       asks the kernel to drop the file's cached pages
//   bench_mp3info crc MIB          our CRC-32 against zlib's crc32 on one buffer, side by side
//   bench_mp3info blocks FILE      read-and-checksum speed of the audio region by block size
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "brasmolt/mp3info.h"
#include "brasmolt/posix_ports.h"

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long PeakRssKiB() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int Make(const char* path, double mib, int version) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return 1;
  // 4096 bytes in all; the title frame's size reads the same in versions 3 and 4.
  const char tagHead[10] = {'I', 'D', '3', static_cast<char>(version), 0, 0, 0, 0, 0x1F, 0x76};
  std::vector<char> tag(4096, 0);
  std::memcpy(tag.data(), tagHead, 10);
  std::memcpy(tag.data() + 10, "TIT2\0\0\0\x06\0\0\0Bench", 16);
  std::fwrite(tag.data(), 1, tag.size(), f);
  const uint64_t target = static_cast<uint64_t>(mib * 1048576);
  std::mt19937 rng(1);
  std::vector<unsigned char> frame(418);
  uint64_t written = tag.size();
  uint64_t n = 0, audio = 0;
  while (written + 418 + 128 <= target) {
    // 128 kbit/s at 44100 Hz: 417 bytes, or 418 with the padding bit, spread as an encoder does.
    const double ideal = static_cast<double>(n + 1) * (128.0 * 144000 / 44100);
    const bool pad = static_cast<double>(audio + 418) <= ideal + 0.5;
    const size_t size = pad ? 418 : 417;
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = pad ? 0x92 : 0x90;
    frame[3] = 0x44;
    for (size_t i = 4; i < size; ++i) frame[i] = static_cast<unsigned char>(rng());
    std::fwrite(frame.data(), 1, size, f);
    written += size;
    audio += size;
    ++n;
  }
  char v1[128] = {'T', 'A', 'G', 'B', 'e', 'n', 'c', 'h'};
  std::fwrite(v1, 1, sizeof v1, f);
  return std::fclose(f) == 0 ? 0 : 1;
}

int Read(const char* path) {
  brsm::PosixFilePort files;
  brsm::CreateV3Tag();
  const double t0 = Now();
  brsm::ReadMp3Info(files, path);
  const double t1 = Now();
  const brsm::TFileInfo& f = brsm::FileInfo;
  std::printf("%.6f %ld valid=%d size=%u crc=%08x bitrate=%u duration=%u frames=%u\n", t1 - t0,
              PeakRssKiB(), f.Valid, f.FileSize, f.AudioCrc, f.BitRate, f.Duration, f.Frames);
  brsm::FreeV3Tag();
  return f.Valid ? 0 : 1;
}

int Evict(const char* path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 1;
  ::fdatasync(fd);
  int rc = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  return rc == 0 ? 0 : 1;
}

int Crc(double mib) {
  const size_t n = static_cast<size_t>(mib * 1048576);
  std::vector<unsigned char> buf(n);
  std::mt19937 rng(2);
  for (auto& b : buf) b = static_cast<unsigned char>(rng());
  std::vector<double> ours, table, zlibs;
  uint32_t a = 0, b = 0, c = 0;
  for (int rep = 0; rep < 7; ++rep) {
    double t0 = Now();
    a = ~brsm::UpdateCrc(0xFFFFFFFFu, buf.data(), n);
    double t1 = Now();
    b = static_cast<uint32_t>(crc32_z(0, buf.data(), n));
    double t2 = Now();
    c = ~brsm::UpdateCrcTable(0xFFFFFFFFu, buf.data(), n);
    double t3 = Now();
    ours.push_back(t1 - t0);
    zlibs.push_back(t2 - t1);
    table.push_back(t3 - t2);
  }
  const double gb = n / 1e9;
  std::printf("crc32 of %.0f MiB (median of 7): ours %.2f GB/s (%s), zlib %.2f GB/s, "
              "our table path %.2f GB/s\n",
              mib, gb / Median(ours), brsm::CrcMethod(),
              gb / Median(zlibs), gb / Median(table));
  std::printf("crc32 ratio: ours is %.2f times as fast as zlib (goal: 2 or more); values %s\n",
              Median(zlibs) / Median(ours), a == b && b == c ? "identical" : "DIFFER");
  // The same amount in 128 KiB pieces that stay in the cache, as the reader feeds its blocks.
  const size_t piece = 131072, pieces = n / piece;
  std::vector<double> oursHot, zlibHot;
  uint32_t ra = 0xFFFFFFFFu, rb = 0;
  for (int rep = 0; rep < 7; ++rep) {
    double t0 = Now();
    for (size_t i = 0; i < pieces; ++i) ra = brsm::UpdateCrc(ra, buf.data(), piece);
    double t1 = Now();
    for (size_t i = 0; i < pieces; ++i) rb = static_cast<uint32_t>(crc32_z(rb, buf.data(), piece));
    double t2 = Now();
    oursHot.push_back(t1 - t0);
    zlibHot.push_back(t2 - t1);
  }
  const double hot = pieces * piece / 1e9;
  std::printf("crc32 of 128 KiB in cache, %zu times (median of 7): ours %.2f GB/s, zlib %.2f GB/s, "
              "ratio %.2f\n",
              pieces, hot / Median(oursHot), hot / Median(zlibHot), Median(zlibHot) / Median(oursHot));
  return a == b && b == c && ~ra == rb ? 0 : 1;
}

int Blocks(const char* path) {
  brsm::PosixFilePort files;
  const size_t sizes[] = {4048, 16384, 65536, 131072, 262144, 1048576};
  std::vector<unsigned char> buf(1048576);
  for (size_t bs : sizes) {
    std::vector<double> times;
    for (int rep = 0; rep < 5; ++rep) {
      const double t0 = Now();
      auto in = files.OpenRead(path);
      uint32_t reg = 0xFFFFFFFFu;
      size_t got = 0;
      while (in->Read(buf.data(), bs, &got) && got > 0) reg = brsm::UpdateCrc(reg, buf.data(), got);
      times.push_back(Now() - t0);
      if (reg == 0x12345678u) std::printf(" ");  // keep the work
    }
    std::printf("block %7zu bytes: %.3f s\n", bs, Median(times));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && !std::strcmp(argv[1], "make"))
    return Make(argv[2], std::atof(argv[3]), argc == 5 ? std::atoi(argv[4]) : 3);
  if (argc == 3 && !std::strcmp(argv[1], "read")) return Read(argv[2]);
  if (argc == 3 && !std::strcmp(argv[1], "evict")) return Evict(argv[2]);
  if (argc == 3 && !std::strcmp(argv[1], "crc")) return Crc(std::atof(argv[2]));
  if (argc == 3 && !std::strcmp(argv[1], "blocks")) return Blocks(argv[2]);
  std::fprintf(stderr, "usage: bench_mp3info make FILE MIB [VERSION] | read FILE | evict FILE | crc MIB |"
                       " blocks FILE\n");
  return 2;
}

// copybench: times one copy under Windows (or Wine), for tests/bench/copy.sh.
//   copybench ours SRC DST       StreamCopyFile with the Windows ports; prints "ms=T maxgap_ms=G
//                                tail_ms=L looks=N": the whole copy, the longest pause between
//                                two looks at the window messages, the pause from the last look
//                                to the end (the flush), and the number of looks
//   copybench copyfile SRC DST   CopyFileA, then FlushFileBuffers on the copy: "ms=T"
//   copybench stop SRC DST MB    StreamCopyFile stopped (as by a close request) once MB MiB are
//                                copied: "stop_ms=T gone=0|1", the time from the request to the
//                                call's return with the partial copy removed
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "brasmolt/copy.h"
#include "win_ports.h"

namespace {

double NowMs() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

class TimingPump : public brsm::WinPumpPort {
 public:
  void ProcessMessages() override {
    double now = NowMs();
    if (now - last > maxGap) maxGap = now - last;
    last = now;
    ++looks;
    WinPumpPort::ProcessMessages();
    if (stopAt && copied >= stopAt && !brsm::CopyAborted) {
      brsm::CopyAborted = true;
      stoppedAt = NowMs();
    }
  }
  double last = 0, maxGap = 0, stoppedAt = 0;
  long looks = 0;
  uint64_t stopAt = 0, copied = 0;
};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: copybench ours|copyfile SRC DST | copybench stop SRC DST MB\n");
    return 2;
  }
  std::string mode = argv[1], src = argv[2], dst = argv[3];
  if (mode == "copyfile") {
    double t0 = NowMs();
    if (!CopyFileA(src.c_str(), dst.c_str(), TRUE)) return 1;
    HANDLE h = CreateFileA(dst.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) return 1;
    CloseHandle(h);
    std::printf("ms=%.1f\n", NowMs() - t0);
    return 0;
  }
  brsm::WinFilePort files;
  TimingPump pump;
  if (mode == "stop") pump.stopAt = std::strtoull(argv[4], nullptr, 10) << 20;
  brsm::WinClockPort clock;
  brsm::StreamCopyContext ctx(files, pump);
  ctx.clock = &clock;
  ctx.progress = [&pump](uint64_t done, uint64_t) { pump.copied = done; };
  brsm::CopyAborted = false;
  double t0 = NowMs();
  pump.last = t0;
  int r = brsm::StreamCopyFile(src, dst, ctx);
  double t1 = NowMs();
  if (mode == "stop") {
    bool gone = !Exists(dst) && !ctx.partial.empty() && !Exists(ctx.partial);
    std::printf("stop_ms=%.2f gone=%d\n", t1 - pump.stoppedAt, gone ? 1 : 0);
    return r == brsm::kNotCopied && gone ? 0 : 1;
  }
  std::printf("ms=%.1f maxgap_ms=%.2f tail_ms=%.2f looks=%ld\n", t1 - t0, pump.maxGap,
              t1 - pump.last, pump.looks);
  return r == brsm::kCopied ? 0 : 1;
}

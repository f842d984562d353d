// Benchmark: StreamCopyFile natively.
//   bench_copy SRC DST        copies SRC to DST (a new file) with StreamCopyFile and prints
//                             "ms=T maxgap_ms=G tail_ms=L looks=N": the whole copy (flushed to
//                             the disk), the longest pause between two looks at the messages,
//                             the pause from the last look to the end, the number of looks.
//   bench_copy stop SRC DST MB  stops the copy once MB MiB are copied (as a close request does):
//                             "stop_ms=T gone=0|1", from the request to the return with the
//                             partial copy removed.
// tests/bench/copy.sh runs it against cp and sync, and the Windows build against CopyFileA.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brasmolt/copy.h"
#include "brasmolt/posix_ports.h"

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class TimingPump : public brsm::WaitingPumpPort {
 public:
  bool HandleNextMessage() override {
    ProcessMessages();
    return false;
  }
  bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>&,
                       const std::function<void()>& beside) override {
    if (beside) beside();
    return job();
  }
  void ProcessMessages() override {
    double now = NowMs();
    if (now - last > maxGap) maxGap = now - last;
    last = now;
    ++looks;
    if (stopAt && copied >= stopAt && !brsm::CopyAborted) {
      brsm::CopyAborted = true;
      stoppedAt = NowMs();
    }
  }
  double last = 0, maxGap = 0, stoppedAt = 0;
  long looks = 0;
  uint64_t stopAt = 0, copied = 0;
};

bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool stop = argc == 5 && std::string(argv[1]) == "stop";
  if (argc != 3 && !stop) {
    std::fprintf(stderr, "usage: bench_copy SRC DST | bench_copy stop SRC DST MB\n");
    return 2;
  }
  std::string src = argv[stop ? 2 : 1], dst = argv[stop ? 3 : 2];
  brsm::PosixFilePort files;
  TimingPump pump;
  if (stop) pump.stopAt = std::strtoull(argv[4], nullptr, 10) << 20;
  brsm::PosixClockPort clock;
  brsm::StreamCopyContext ctx(files, pump);
  ctx.clock = &clock;
  ctx.progress = [&pump](uint64_t done, uint64_t) { pump.copied = done; };
  double t0 = NowMs();
  pump.last = t0;
  int r = brsm::StreamCopyFile(src, dst, ctx);
  double t1 = NowMs();
  if (stop) {
    bool gone = !Exists(dst) && !ctx.partial.empty() && !Exists(ctx.partial);
    std::printf("stop_ms=%.2f gone=%d\n", t1 - pump.stoppedAt, gone ? 1 : 0);
    return r == brsm::kNotCopied && gone ? 0 : 1;
  }
  std::printf("ms=%.1f maxgap_ms=%.2f tail_ms=%.2f looks=%ld\n", t1 - t0, pump.maxGap,
              t1 - pump.last, pump.looks);
  return r == brsm::kCopied ? 0 : 1;
}

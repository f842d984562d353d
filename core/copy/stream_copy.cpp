// StreamCopyFile: one file in blocks of 64 KiB through a temporary file beside the target.
#include <memory>
#include <new>

#include "brasmolt/copy.h"

namespace brsm {

const char kPartialSuffix[] = ".brasmolt-partial";

namespace {

constexpr uint64_t kWriteBackBytes = 1 << 20;

// Creates the temporary file beside the target: "<target>.brasmolt-partial", or with a number
// before the suffix when that name is taken (left over by an earlier run that was killed).
std::unique_ptr<OutFile> CreatePartial(FilePort& files, const std::string& target,
                                       std::string* partial) {
  for (int k = 0; k < 100; ++k) {
    *partial = target + (k ? "." + std::to_string(k) : std::string()) + kPartialSuffix;
    if (auto out = files.CreateNew(*partial)) return out;
    FileStat st;
    if (!files.Stat(*partial, &st) || !st.exists) return nullptr;  // not a clash: give up
  }
  return nullptr;
}

bool SameFile(const FileStat& a, const FileStat& b) {
  return a.exists && b.exists && !b.directory && a.identity == b.identity;
}

}  // namespace

int StreamCopyFile(const std::string& source, const std::string& target, StreamCopyContext& ctx) {
  ctx.published.clear();
  FileStat before;
  if (!ctx.files.Stat(source, &before) || !before.exists || before.directory) return kNotCopied;
  std::unique_ptr<InFile> in = ctx.files.OpenRead(source);
  if (!in) return kNotCopied;
  uint64_t size = 0;
  if (!in->Size(&size)) return kNotCopied;

  std::string partial;
  std::unique_ptr<OutFile> out = CreatePartial(ctx.files, target, &partial);
  if (!out) return kNotCopied;
  bool ok = true;
  {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlockSize]);
    if (!buffer) ok = false;
    uint64_t done = 0;
    // One block; the first one is written without a look at the messages or the stop flag.
    auto block = [&]() -> size_t {
      size_t got = 0;
      if (!in->Read(buffer.get(), kCopyBlockSize, &got)) {
        ok = false;
        return 0;
      }
      if (got > 0 && !out->Write(buffer.get(), got)) {
        ok = false;
        return 0;
      }
      done += got;
      // Every MiB goes on to the disk as the copy runs, so the flush at its end is short.
      if (done % kWriteBackBytes < got) out->WriteBack();
      if (ctx.progress) ctx.progress(done, size);
      return got;
    };
    uint64_t lastLook = ctx.clock ? ctx.clock->TickMs() : 0;
    if (ok && block() > 0) {
      size_t written;
      do {
        written = block();
        if (ctx.clock) {
          uint64_t now = ctx.clock->TickMs();
          if (now - lastLook < kLookIntervalMs && written > 0) continue;
          lastLook = now;
        }
        ctx.pump.ProcessMessages();
      } while (!CopyAborted && written > 0 && ok);
    }
    // A source that shrank or grew while it was read is not a faithful copy.
    uint64_t now = 0;
    if (ok && !CopyAborted && (done != size || !in->Size(&now) || now != size)) ok = false;
  }
  in.reset();
  if (ok && !CopyAborted) {
    FileStat after;
    if (!ctx.files.Stat(source, &after) || !SameFile(before, after)) ok = false;  // gone
  }
  // The flush and the removal of a large file wait for the disk: the window keeps answering.
  auto giveUp = [&]() {
    ctx.pump.RunWhileLooking([&]() {
      out.reset();  // closed without a flush
      ctx.files.Remove(partial);
      return true;
    });
    return kNotCopied;
  };
  if (!ok || CopyAborted) return giveUp();
  if (!ctx.pump.RunWhileLooking([&]() { return out->Commit(); })) return giveUp();
  out.reset();

  // Every byte is on the disk: give the copy its name, never over a file that is there.
  std::string name = target;
  for (;;) {
    RenameResult r = ctx.files.RenameNoReplace(partial, name);
    if (r == RenameResult::Done) {
      ctx.published = name;
      return kCopied;
    }
    if (r == RenameResult::Exists && ctx.nextTarget) {
      name = ctx.nextTarget();
      if (!name.empty()) continue;
    }
    ctx.files.Remove(partial);
    return kNotCopied;
  }
}

}  // namespace brsm

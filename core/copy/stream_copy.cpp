// StreamCopyFile: one file in blocks of 64 KiB through a temporary file beside the target.
#include <algorithm>
#include <functional>
#include <memory>
#include <new>

#include "brasmolt/copy.h"
#include "brasmolt/temp_files.h"
#include "brasmolt/winpath.h"

namespace brsm {

namespace {

const char kPartialMark[] = "~brsm";
constexpr size_t kPartialMarkSize = sizeof kPartialMark - 1;
constexpr size_t kPartialMinDigits = 3, kPartialMaxDigits = 8;
constexpr int kPartialDraws = 100;
constexpr uint64_t kWriteBackBytes = 1 << 20;

// Creates the temporary file in the target's folder, exclusively, noted in the run's record when
// there is one: a name that is taken (by a user's file, another run's copy) draws another one.
std::unique_ptr<OutFile> CreatePartial(FilePort& files, TemporaryRecord* record,
                                       const std::string& target, std::string* partial) {
  const size_t nameAt = FileNameStart(target, PathSeparators::kAnySeparator);
  const size_t nameLength = target.size() - nameAt;
  if (nameLength == 0) return nullptr;
  for (int k = 0; k < kPartialDraws; ++k) {
    const std::string name = PartialCopyName(nameLength);
    *partial = target.substr(0, nameAt) + name;
    if (EqualsNoCase(*partial, target)) continue;  // a song named like one of ours
    auto out = record ? record->CreateNew(name) : files.CreateNew(*partial);
    if (out) return out;
    FileStat st;
    if (!files.Stat(*partial, &st) || !st.exists) return nullptr;  // not a clash: give up
    if (name.size() == 1) return nullptr;                           // "~": no other name to draw
  }
  return nullptr;
}

// Why a source could not be opened for reading, as a look at its path tells.
CopyFailure WhyNotOpened(FilePort& files, const std::string& source) {
  FileStat st;
  if (!files.Probe(source, &st)) return CopyFailure::kReadError;
  if (!st.exists || st.directory) return CopyFailure::kSourceMissing;
  if (st.special) return CopyFailure::kNotRegularFile;
  return CopyFailure::kReadError;
}

}  // namespace

std::string PartialCopyName(size_t targetNameLength) {
  if (targetNameLength < kPartialMarkSize + kPartialMinDigits)
    return targetNameLength == 0 ? std::string() : "~" + TemporaryDigits(targetNameLength - 1);
  const size_t digits = std::min(targetNameLength - kPartialMarkSize, kPartialMaxDigits);
  return kPartialMark + TemporaryDigits(digits);
}

bool IsPartialCopyName(const std::string& name) {
  return name.size() >= kPartialMarkSize + kPartialMinDigits &&
         name.size() <= kPartialMarkSize + kPartialMaxDigits &&
         name.compare(0, kPartialMarkSize, kPartialMark) == 0 &&
         AreTemporaryDigits(name, kPartialMarkSize);
}

int StreamCopyFile(const std::string& source, const std::string& target, StreamCopyContext& ctx) {
  ctx.published.clear();
  ctx.partial.clear();
  ctx.publishedLong = false;
  ctx.failure = CopyFailure::kNone;
  auto fail = [&ctx](CopyFailure why) {
    ctx.failure = why;
    return kNotCopied;
  };
  // Opened first, looked at only when that fails: every open or look at a path costs a round trip
  // to the file system, as much as the data of a small song.
  std::unique_ptr<InFile> in = ctx.files.OpenRead(source);
  if (!in) return fail(WhyNotOpened(ctx.files, source));
  uint64_t size = 0, identity = 0;
  if (!in->Size(&size)) return fail(CopyFailure::kReadError);
  in->Identity(&identity);  // 0 where the platform cannot tell, as Stat gives it then

  std::string partial;
  std::unique_ptr<OutFile> out = CreatePartial(ctx.files, ctx.record, target, &partial);
  if (!out) return fail(CopyFailure::kWriteError);
  ctx.partial = partial;
  const std::string partialName = partial.substr(FileNameStart(partial, PathSeparators::kAnySeparator));
  // The temporary file is gone under its name: renamed, or removed.
  auto done = [&]() {
    if (ctx.record) ctx.record->Done(partialName);
  };
  auto removePartial = [&]() {
    if (ctx.files.Remove(partial)) done();
  };
  bool ok = true;
  CopyFailure why = CopyFailure::kNone;
  {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlockSize]);
    if (!buffer) {
      ok = false;
      why = CopyFailure::kReadError;
    }
    uint64_t done = 0;
    // One block; the first one is written without a look at the messages or the stop flag.
    auto block = [&]() -> size_t {
      size_t got = 0;
      if (!in->Read(buffer.get(), kCopyBlockSize, &got)) {
        ok = false;
        why = CopyFailure::kReadError;
        return 0;
      }
      // More than the size it had when it was opened: a file still growing, or a source without
      // end; either way no faithful copy, and the disk must not fill up with it.
      if (got > size - done) {
        ok = false;
        why = CopyFailure::kSourceChanged;
        return 0;
      }
      if (got > 0 && ctx.data) ctx.data(buffer.get(), got);
      if (got > 0 && !out->Write(buffer.get(), got)) {
        ok = false;
        why = CopyFailure::kWriteError;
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
          if (now - lastLook < kLookIntervalMs) continue;
          lastLook = now;
        }
        ctx.pump.ProcessMessages();
      } while (!CopyAborted && written > 0 && ok);
    }
    // A source that shrank or grew while it was read is not a faithful copy.
    uint64_t now = 0;
    if (ok && !CopyAborted && (done != size || !in->Size(&now) || now != size)) {
      ok = false;
      why = CopyFailure::kSourceChanged;
    }
  }
  // When the copy gets its name, the source's path must still name the file that was read: not
  // gone, nor another file in its place. A source that holds its path (Windows: it is shared for
  // reading alone) stays open until then, and that is enough; any other is closed now, and its
  // path is looked at while the flush runs.
  const bool held = in->HoldsItsPath();
  if (!held) in.reset();
  // The flush and the removal of a large file wait for the disk: the window keeps answering.
  auto giveUp = [&](CopyFailure reason) {
    ctx.pump.RunWhileLooking([&]() {
      out.reset();  // closed without a flush
      removePartial();
      return true;
    });
    return fail(CopyAborted ? CopyFailure::kStopped : reason);
  };
  if (!ok || CopyAborted) return giveUp(why);
  bool sourceKept = true;
  std::function<void()> lookAtSource;
  if (!held) {
    lookAtSource = [&]() {
      FileStat after;
      sourceKept = ctx.files.Stat(source, &after) && after.exists && !after.directory &&
                   after.identity == identity;
    };
  }
  const bool flushed = ctx.pump.RunWhileLooking([&]() { return out->Flush(); },
                                                [&]() { ctx.pump.ProcessMessages(); }, lookAtSource);
  if (!flushed) return giveUp(CopyFailure::kWriteError);
  if (!sourceKept && !CopyAborted) return giveUp(CopyFailure::kSourceChanged);
  // A close request handled while the flush ran stops this copy too.
  if (CopyAborted) return giveUp(CopyFailure::kStopped);

  // Every byte is on the disk: give the copy its name, never over a file that is there, while it
  // is still open (closed before the call returns, a held source after it). A folder at the
  // song's name means the copy fails; a file there lets the caller choose another name.
  if (ctx.publishUnderLongName && ctx.publishUnderLongName(source, partial, &ctx.published)) {
    out.reset();
    done();
    ctx.publishedLong = true;
    return kCopied;
  }
  std::string name = target;
  for (;;) {
    RenameResult r = out->RenameNoReplace(name);
    if (r == RenameResult::Done) {
      out.reset();
      done();
      ctx.published = name;
      return kCopied;
    }
    FileStat there;
    const bool folder = ctx.files.Stat(name, &there) && there.exists && there.directory;
    if (r == RenameResult::Exists && !folder && ctx.nextTarget) {
      name = ctx.nextTarget();
      if (!name.empty()) continue;
    }
    out.reset();
    removePartial();
    if (folder) return fail(CopyFailure::kTargetIsFolder);
    return fail(r == RenameResult::Exists ? CopyFailure::kNoFreeName : CopyFailure::kWriteError);
  }
}

}  // namespace brsm

// The record of the last MP3 file read, the CRC-32 of a region of the file, and the driver.
#include <memory>
#include <new>

#include "brasmolt/mp3info.h"
#include "mp3io.h"

namespace brsm {

TFileInfo FileInfo;
std::string Id3Error;

uint32_t FileSizeOf(FileReadPort& files, const std::string& fileName) {
  std::unique_ptr<InFile> in = files.OpenRead(fileName);
  if (!in) return kNoFileSize;
  uint64_t size = 0;
  if (!in->Size(&size)) return kNoFileSize;
  return static_cast<uint32_t>(size);  // the low 32 bits
}

namespace {
// Large enough that one read costs little beside the checksum of its bytes, small enough to stay
// in the processor's cache between the read and the checksum.
constexpr size_t kCrcBlock = 128 * 1024;
}  // namespace

bool RegionChecksum(FileReadPort& files, const std::string& fileName, uint32_t start, uint32_t end,
                    uint32_t* field) {
  std::unique_ptr<InFile> in = files.OpenRead(fileName);
  if (!in) return false;
  if (!in->Seek(start)) return false;
  const size_t length = end > start ? end - start : 0;
  const size_t bufSize = length < kCrcBlock ? (length > 0 ? length : 1) : kCrcBlock;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[bufSize]);
  if (!buf) return false;
  // The first read decides whether the region can be read at all: something must be at start.
  size_t got = 0;
  if (!in->Read(buf.get(), bufSize, &got) || got == 0) return false;
  uint32_t reg = 0xFFFFFFFFu;
  size_t left = length;
  for (;;) {
    const size_t use = got < left ? got : left;
    reg = UpdateCrc(reg, buf.get(), use);
    left -= use;
    if (left == 0) break;
    const size_t want = left < bufSize ? left : bufSize;
    if (!in->Read(buf.get(), want, &got) || got == 0) break;  // ends early, still a result
  }
  *field = ~reg;
  return true;
}

namespace {

void ReadSteps(FileReadPort& files, const std::string& fileName) {
  TFileInfo& fi = FileInfo;

  ReadV2Tag(files, fileName);
  fi.HasV1Tag = ReadV1Tag(files, fileName);
  fi.HasV2Tag = V3Tag->Present;
  // The audio region starts after a tag of version 2 or 4 too, though it is not read.
  const uint32_t S = AudioTagSize(*V3Tag);
  const uint32_t T1 = fi.HasV1Tag ? 128u : 0u;

  fi.FileSize = FileSizeOf(files, fileName);
  if (fi.FileSize == 0 || fi.FileSize == kNoFileSize) return;

  if (!RegionChecksum(files, fileName, S, fi.FileSize - T1, &fi.AudioCrc)) return;
  if (fi.HasV2Tag && !RegionChecksum(files, fileName, 0, S, &fi.V2Crc)) return;
  if (fi.HasV1Tag && !RegionChecksum(files, fileName, fi.FileSize - 128u, fi.FileSize, &fi.V1Crc))
    return;
  if (!ReadStreamInfo(files, fileName)) return;
  fi.Valid = true;
}

}  // namespace

void ReadMp3Info(FileReadPort& files, const std::string& fileName) noexcept {
  FileInfo = TFileInfo();  // moves empty strings in: allocates nothing
  try {
    if (!V3Tag) CreateV3Tag();
    ReadSteps(files, fileName);
  } catch (...) {
    // Memory ran out (or a port threw): the read stops here. Valid is set only by the last step,
    // so it is still false. The frames collected so far are let go at once, since memory is what
    // the host is short of.
    FileInfo.Valid = false;
    if (V3Tag && V3Tag->FrameList) TV3FrameList().swap(*V3Tag->FrameList);
  }
}

}  // namespace brsm

// Fuzz target: the MP3 information reader on a file made from the input. Besides the sanitizers'
// checks it asserts what must hold for any file: reading twice gives the same record, the size
// is the file's, and the audio checksum is the CRC-32 of the bytes its region names.
// Seeds: crafted files and, as minimp3_*, test vectors of the minimp3 project (CC0-1.0); the
// mp3info.seeds list adds the shared real-world corpus beside the repository when it is there.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "brasmolt/mp3info.h"
#include "brasmolt/posix_ports.h"

namespace {

std::string g_dir;

void RemoveTemp() {
  ::unlink((g_dir + "/input.mp3").c_str());
  ::rmdir(g_dir.c_str());
}

std::string TempFile() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz_mp3info_XXXXXX";
  if (!mkdtemp(&pattern[0])) std::abort();
  g_dir = pattern;
  std::atexit(RemoveTemp);
  return g_dir + "/input.mp3";
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool Same(const brsm::TFileInfo& a, const brsm::TFileInfo& b) {
  return a.Valid == b.Valid && a.Vbr == b.Vbr && a.BitRate == b.BitRate &&
         a.Duration == b.Duration && a.FileSize == b.FileSize && a.AudioCrc == b.AudioCrc &&
         a.V1Crc == b.V1Crc && a.V2Crc == b.V2Crc && a.Frames == b.Frames &&
         a.SampleRate == b.SampleRate && a.Original == b.Original && a.Copyright == b.Copyright &&
         a.Stereo == b.Stereo && a.HasV2Tag == b.HasV2Tag && a.V2Title == b.V2Title &&
         a.V2Artist == b.V2Artist && a.V2Album == b.V2Album && a.V2Year == b.V2Year &&
         a.V2Comment == b.V2Comment && a.V2Track == b.V2Track && a.V2Genre == b.V2Genre &&
         a.HasV1Tag == b.HasV1Tag && a.V1Title == b.V1Title && a.V1Artist == b.V1Artist &&
         a.V1Album == b.V1Album && a.V1Year == b.V1Year && a.V1Comment == b.V1Comment &&
         a.V1Track == b.V1Track && a.V1Genre == b.V1Genre;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempFile();
  static brsm::PosixFilePort files;
  if (!brsm::V3Tag) brsm::CreateV3Tag();

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  size_t done = 0;
  while (done < size) {
    ssize_t w = ::write(fd, data + done, size - done);
    if (w <= 0) std::abort();
    done += static_cast<size_t>(w);
  }
  ::close(fd);

  brsm::ReadMp3Info(files, path);
  const brsm::TFileInfo first = brsm::FileInfo;
  const std::string firstError = brsm::Id3Error;
  brsm::ReadMp3Info(files, path);
  Check(Same(first, brsm::FileInfo), "a second read gives the same record");
  Check(firstError == brsm::Id3Error, "a second read gives the same Id3Error");

  const brsm::TFileInfo& fi = brsm::FileInfo;
  Check(fi.FileSize == static_cast<uint32_t>(size), "FileSize is the file's size");
  Check(!fi.HasV2Tag || brsm::Id3Error == "No Error", "a version-3 tag leaves no error");
  Check(brsm::V3Tag->Present || brsm::V3Tag->Size == 0, "no tag, no size");
  Check(!brsm::V3Tag->Skipped || (!brsm::V3Tag->Present && brsm::Id3Error != "No Error"),
        "a tag passed over is a refused one");
  Check(brsm::V3Tag->Skipped || brsm::V3Tag->SkippedSize == 0, "nothing passed over, no size");
  if (fi.Valid) Check(fi.SampleRate != 0 && (fi.Vbr ? fi.Frames != 0 : fi.BitRate != 0),
                      "a valid file has a rate");
  if (size > 0) {
    // S, or the size of a tag of version 2 or 4 that was passed over.
    const uint32_t S = brsm::AudioTagSize(*brsm::V3Tag);
    const uint32_t end = static_cast<uint32_t>(size) - (fi.HasV1Tag ? 128u : 0u);
    if (S < size) {
      const size_t n = end > S ? end - S : 0;
      const uint32_t expect = ~brsm::UpdateCrcBytewise(0xFFFFFFFFu, data + S, n);
      Check(fi.AudioCrc == expect, "AudioCrc is the CRC-32 of the audio region");
    } else {
      Check(!fi.Valid && fi.AudioCrc == 0, "a tag past the end leaves no checksum");
    }
  }
  // The fast checksum and the byte-wise one agree at every length and alignment the input gives.
  const size_t skip = size ? data[0] % 16 : 0;
  if (skip <= size)
    Check(brsm::UpdateCrc(0x12345678u, data + skip, size - skip) ==
              brsm::UpdateCrcBytewise(0x12345678u, data + skip, size - skip),
          "UpdateCrc matches the byte-wise table");
  return 0;
}

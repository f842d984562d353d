// Real-world MP3 files from other projects' test suites through the reader: no crash, no
// sanitizer report, and the results our rules give. The expectations were worked out from the
// rules with an independent calculation over each file's bytes (tag header and size, the ID3v1
// tag, the frame header at S + 10 or 0, the Xing header in the first 255 bytes, the play-time
// formulas, the CRC-32 of the audio region), with the reason noted where a file is not valid.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "brasmolt/mp3info.h"
#include "brasmolt/posix_ports.h"

namespace fs = std::filesystem;

namespace {

const char* const kNoError = "No Error";
const char* const kNotSupported = "ID3 version not supported!";

struct CorpusCase {
  const char* file;
  bool valid, hasV2, hasV1;
  const char* id3Error;
  bool vbr;
  uint32_t sampleRate, bitRate, duration, frames;
  const char* v2Title;
  const char* v1Title;
  uint32_t s;         // ID3v2 tag size
  uint32_t audioCrc;  // CRC-32 of the bytes from S to the end less the ID3v1 tag
};

// Not valid, and why:
//  hachoir_steganography: 19 junk bytes before the first frame, no header at byte 0.
//  minimp3 he_free: free format (bit-rate index 0): no bit rate.
//  minimp3 small: 5 bytes that are no frame header.
//  mutagen issue_21: zero bytes after its ID3v2.4 tag, where the audio should start.
//  taglib excessive_alloc: an ID3v2.4 tag whose size runs past the end of the file.
//  taglib extended-header: an ID3v2.4 tag with nothing after it.
// The ID3v2.4 and ID3v2.2 tags (mm id3v2-xheader, mutagen too-short, taglib ape-id3v2 and the
// three above) are refused ("ID3 version not supported!", no tag, no frames read), and the
// audio is looked for after them, S' (their size) standing for S.
//  mm_issue-554, taglib lame_vbr: Xing frame counts (31311, 72243) far beyond the bytes there,
//    so the average bit rate rounds to 0.
//  mutagen bad-xing: a Xing header whose frame count is 0.
//  mutagen mpeg25: MPEG 2.5 (sync bit 4 of byte 1 is 0).
//  mutagen emptyfile: 0 bytes.
//  taglib duplicate_id3v2: a second (v2.4) tag at S + 10 instead of a frame header.
//  taglib garbage, invalid-frames1: junk where the audio should start.
const CorpusCase kCorpus[] = {
      {"hachoir_steganography.mp3", false, false, false, kNoError, false, 0, 0, 0, 0, "", "", 0u, 0x806C6C4Au},
      {"minimp3_l3-he_free.bit", false, false, false, kNoError, false, 44100, 0, 0, 0, "", "", 0u, 0xECADFE16u},
      {"minimp3_l3-nonstandard-id3v1.bit", true, false, true, kNoError, false, 48000, 64, 0, 1, "", "test", 0u, 0x3900CF07u},
      {"minimp3_l3-nonstandard-id3v2.bit", true, true, false, kNoError, false, 48000, 64, 0, 1, "test title", "", 1846u, 0x524EE9D1u},
      {"minimp3_l3-nonstandard-small.bit", false, false, false, kNoError, false, 0, 0, 0, 0, "", "", 0u, 0x7545EA13u},
      {"minimp3_l3-nonstandard-vbrtag-corrupted.bit", true, false, false, kNoError, false, 44100, 128, 0, 1, "", "", 0u, 0x1602423Au},
      {"minimp3_l3-nonstandard-vbrtag-noframes.bit", true, false, false, kNoError, false, 44100, 128, 0, 1, "", "", 0u, 0xC0FCA60Du},
      {"minimp3_l3-nonstandard-vbrtag-oob-read.bit", true, false, false, kNoError, false, 44100, 32, 0, 1, "", "", 0u, 0x96E64392u},
      {"mm_id3v2-xheader.mp3", true, false, false, kNotSupported, false, 22050, 128, 0, 19, "", "", 0u, 0x7FC43A74u},
      {"mm_issue-554.mp3", false, false, false, kNoError, false, 22050, 0, 0, 0, "", "", 0u, 0x22508D04u},
      {"mm_tcon.mp3", true, true, true, kNoError, true, 16000, 55, 1, 16, "", "", 2081u, 0x0A028C6Fu},
      {"mutagen_audacious-trailing-id32-id31.mp3", true, false, false, kNoError, false, 44100, 32, 4, 146, "", "", 0u, 0x6E5D4EAAu},
      {"mutagen_bad-xing.mp3", false, true, false, kNoError, false, 0, 0, 0, 0, "\xFF" "\xFE" "0", "", 1572u, 0x27B6180Fu},
      {"mutagen_emptyfile.mp3", false, false, false, kNoError, false, 0, 0, 0, 0, "", "", 0u, 0x00000000u},
      {"mutagen_id3v23_unsynch.id3", true, true, false, kNoError, false, 44100, 128, 0, 0, "\xFE" "\xFF" "", "", 176u, 0x1D08DDEDu},
      {"mutagen_issue_21.id3", false, false, false, kNotSupported, false, 0, 0, 0, 0, "", "", 0u, 0xB1A8DDB6u},
      {"mutagen_lame.mp3", true, false, false, kNoError, true, 44100, 160, 0, 4, "", "", 0u, 0x76AC7139u},
      {"mutagen_lame397v9short.mp3", true, false, false, kNoError, true, 24000, 61, 0, 3, "", "", 0u, 0x71D0ECCFu},
      {"mutagen_no-tags.mp3", true, false, false, kNoError, true, 44100, 192, 0, 4, "", "", 0u, 0x29DFC755u},
      {"mutagen_silence-44-s-mpeg25.mp3", false, false, false, kNoError, false, 0, 0, 0, 0, "", "", 0u, 0xA1F5267Du},
      {"mutagen_silence-44-s-v1.mp3", true, false, true, kNoError, false, 44100, 32, 4, 143, "", "Silence", 0u, 0xE74F8491u},
      {"mutagen_silence-44-s.mp3", true, true, true, kNoError, false, 44100, 32, 4, 143, "Silence", "Silence", 1304u, 0xEDF07EDBu},
      {"mutagen_too-short.mp3", true, false, false, kNotSupported, false, 44100, 160, 0, 1, "", "", 0u, 0xFEE4A2A6u},
      {"mutagen_xing.mp3", true, false, false, kNoError, false, 44100, 32, 2, 79, "", "", 0u, 0x2EF818FAu},
      {"taglib_ape-id3v2.mp3", true, false, false, kNotSupported, false, 44100, 32, 2, 79, "", "", 0u, 0x17D43766u},
      {"taglib_bladeenc.mp3", true, false, false, kNoError, false, 44100, 64, 4, 136, "", "", 0u, 0x14B9ADACu},
      {"taglib_duplicate_id3v2.mp3", false, true, false, kNoError, false, 0, 0, 0, 0, "\xFF" "\xFE" "T", "", 3933u, 0xB087C840u},
      {"taglib_excessive_alloc.mp3", false, false, false, kNotSupported, false, 0, 0, 0, 0, "", "", 0u, 0x00000000u},
      {"taglib_extended-header.mp3", false, false, false, kNotSupported, false, 0, 0, 0, 0, "", "", 0u, 0x63D2B16Au},
      {"taglib_garbage.mp3", false, false, false, kNoError, false, 0, 0, 0, 0, "", "", 0u, 0xC7C19AFDu},
      {"taglib_invalid-frames1.mp3", false, false, false, kNoError, false, 0, 0, 0, 0, "", "", 0u, 0x08F83A69u},
      {"taglib_lame_vbr.mp3", false, true, false, kNoError, false, 44100, 0, 0, 0, "", "", 1866u, 0x7E482377u},
};

std::string FindCorpusFile(const std::string& name) {
  const fs::path shared = fs::path(BRSM_SOURCE_DIR) / ".." / "shared" / "corpus" / "mp3" / name;
  if (fs::exists(shared)) return shared.string();
  const fs::path copy = fs::path(BRSM_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "mp3info" / name;
  if (fs::exists(copy)) return copy.string();
  return "";
}

}  // namespace

TEST(Mp3InfoCorpus, RealFilesGiveTheResultsOfOurRules) {
  brsm::PosixFilePort files;
  brsm::CreateV3Tag();
  int found = 0;
  for (const CorpusCase& c : kCorpus) {
    const std::string path = FindCorpusFile(c.file);
    if (path.empty()) continue;
    ++found;
    SCOPED_TRACE(c.file);
    brsm::ReadMp3Info(files, path);
    const brsm::TFileInfo& f = brsm::FileInfo;
    EXPECT_EQ(f.FileSize, fs::file_size(path));
    EXPECT_EQ(f.Valid, c.valid);
    EXPECT_EQ(f.HasV2Tag, c.hasV2);
    EXPECT_EQ(f.HasV1Tag, c.hasV1);
    EXPECT_EQ(brsm::Id3Error, c.id3Error);
    EXPECT_EQ(brsm::V3Tag->Size, c.s);
    EXPECT_EQ(f.AudioCrc, c.audioCrc);
    EXPECT_EQ(f.SampleRate, c.sampleRate);
    EXPECT_EQ(f.Vbr, c.vbr);
    EXPECT_EQ(f.BitRate, c.bitRate);
    EXPECT_EQ(f.Duration, c.duration);
    EXPECT_EQ(f.Frames, c.frames);
    EXPECT_EQ(f.V2Title, c.v2Title);
    EXPECT_EQ(f.V1Title, c.v1Title);
  }
  brsm::FreeV3Tag();
  if (found == 0) GTEST_SKIP() << "the real-world corpus is not beside the source tree";
  std::printf("%d corpus files read\n", found);
}

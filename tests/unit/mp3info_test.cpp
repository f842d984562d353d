// The MP3 information reader: tags, genres, frame header, play time, region checksums, the driver
// and `brasmolt info`. Expected figures are worked out by hand from the rules (shown beside them).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "brasmolt/mp3info.h"
#include "brasmolt/posix_ports.h"

namespace fs = std::filesystem;
using Bytes = std::string;

namespace {

// A CRC-32 worked bit by bit from the polynomial, independent of the tables under test.
uint32_t RefCrc(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}
uint32_t RefCrc(const Bytes& b) { return RefCrc(b.data(), b.size()); }

Bytes Be32(uint32_t v) {
  return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
}
Bytes SyncSafe(uint32_t v) {
  return Bytes{static_cast<char>((v >> 21) & 127), static_cast<char>((v >> 14) & 127),
               static_cast<char>((v >> 7) & 127), static_cast<char>(v & 127)};
}
// A frame: identifier, plain 32-bit size, two flag bytes, data.
Bytes Frame(const Bytes& id, const Bytes& data, uint8_t f1 = 0, uint8_t f2 = 0) {
  return id + Be32(static_cast<uint32_t>(data.size())) + Bytes{static_cast<char>(f1), static_cast<char>(f2)} + data;
}
Bytes Text(const Bytes& id, const Bytes& text) { return Frame(id, Bytes(1, '\0') + text); }
// A tag: header with the given version and flags, size = everything after the header.
Bytes Tag(const Bytes& body, uint8_t version = 3, uint8_t flags = 0) {
  return Bytes("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         SyncSafe(static_cast<uint32_t>(body.size())) + body;
}
Bytes V1(const Bytes& title, uint8_t track, uint8_t genre, const Bytes& comment = "") {
  auto field = [](Bytes s, size_t w) { s.resize(w, '\0'); return s; };
  Bytes t = "TAG" + field(title, 30) + field("Artist", 30) + field("Album", 30) + "2001" +
            field(comment, 29) + static_cast<char>(track) + static_cast<char>(genre);
  return t;
}
Bytes Hex(std::initializer_list<int> b) {
  Bytes s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}
// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo, original.
const Bytes kL3Header = Hex({0xFF, 0xFB, 0x90, 0x44});

class Mp3InfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("brsm_mp3_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    brsm::CreateV3Tag();
  }
  void TearDown() override {
    brsm::FreeV3Tag();
    fs::remove_all(dir_);
  }
  // Writes the bytes, then zeros up to `size` when it is larger.
  std::string Write(const std::string& name, const Bytes& bytes, uint64_t size = 0) {
    std::string path = (dir_ / name).string();
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (size > bytes.size()) {
      Bytes zeros(size - bytes.size(), '\0');
      f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    return path;
  }
  const brsm::TFileInfo& Read(const std::string& path) {
    brsm::ReadMp3Info(files_, path);
    return brsm::FileInfo;
  }
  fs::path dir_;
  brsm::PosixFilePort files_;
};

// ---------------------------------------------------------------------------------------------
// CRC-32

TEST(Crc32, CheckValueAndEmpty) {
  EXPECT_EQ(~brsm::UpdateCrc(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(~brsm::UpdateCrcTable(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(~brsm::UpdateCrcBytewise(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(brsm::UpdateCrc(0x12345678u, "", 0), 0x12345678u);  // no bytes, no change
  EXPECT_EQ(~brsm::UpdateCrc(0xFFFFFFFFu, "", 0), 0u);
  EXPECT_EQ(brsm::kCrcTable[1], 0x77073096u);
  EXPECT_EQ(brsm::kCrcTable[128], 0xEDB88320u);
}

// Every length from 0 to 4096 at random alignments and random starting registers, against zlib's
// crc32 (loaded at run time) and the bit-wise reference; for the fastest path this CPU has, the
// 128-bit carry-less path, the eight-byte table path that CPUs without carry-less multiplication
// use, and the byte-wise table.
TEST(Crc32, AllPathsAgreeWithZlibAtEveryLengthAndAlignment) {
  using ZCrc = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);
  void* z = dlopen("libz.so.1", RTLD_NOW);
  ZCrc zcrc = z ? reinterpret_cast<ZCrc>(dlsym(z, "crc32")) : nullptr;
  if (!zcrc) std::printf("zlib not found: comparing with the bit-wise reference only\n");
  std::mt19937 rng(12345);
  std::vector<uint8_t> buf(4096 + 64);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  for (size_t len = 0; len <= 4096; ++len) {
    const size_t off = rng() % 64;
    const uint8_t* p = buf.data() + off;
    const uint32_t start = len % 3 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
    const uint32_t fast = brsm::UpdateCrc(start, p, len);
    ASSERT_EQ(fast, brsm::UpdateCrcUpTo(start, p, len, 128)) << len;
    ASSERT_EQ(fast, brsm::UpdateCrcUpTo(start, p, len, 0)) << len;
    ASSERT_EQ(fast, brsm::UpdateCrcTable(start, p, len)) << len;
    ASSERT_EQ(fast, brsm::UpdateCrcBytewise(start, p, len)) << len;
    if (zcrc) {
      // zlib takes and gives the inverted register.
      ASSERT_EQ(~fast, static_cast<uint32_t>(zcrc(~start, p, static_cast<unsigned>(len)))) << len;
    }
    if (len % 97 == 0 && start == 0xFFFFFFFFu) ASSERT_EQ(~fast, RefCrc(p, len)) << len;
  }
  // A long buffer through every path (the 512-bit path folds 256 bytes a step, then 64, then 16).
  std::vector<uint8_t> big(1 << 20);
  for (auto& b : big) b = static_cast<uint8_t>(rng());
  for (size_t len : {size_t{1 << 20}, size_t{(1 << 20) - 1}, size_t{777777}, size_t{512}, size_t{511}}) {
    const uint32_t ref = brsm::UpdateCrcUpTo(0xFFFFFFFFu, big.data() + 1, len - 1, 0);
    EXPECT_EQ(brsm::UpdateCrc(0xFFFFFFFFu, big.data() + 1, len - 1), ref) << len;
    EXPECT_EQ(brsm::UpdateCrcUpTo(0xFFFFFFFFu, big.data() + 1, len - 1, 128), ref) << len;
    if (zcrc) EXPECT_EQ(~ref, static_cast<uint32_t>(zcrc(0, big.data() + 1, static_cast<unsigned>(len - 1))));
  }
  // Split feeding gives the one-go value.
  const uint32_t whole = brsm::UpdateCrc(0xFFFFFFFFu, buf.data(), 4096);
  uint32_t r = brsm::UpdateCrc(0xFFFFFFFFu, buf.data(), 1000);
  r = brsm::UpdateCrc(r, buf.data() + 1000, 3096);
  EXPECT_EQ(r, whole);
  std::printf("checksum method: %s\n", brsm::CrcMethod());
  if (z) dlclose(z);
}

// Regions: [start, end) of a 300,000-byte file of random bytes, read in blocks.
TEST_F(Mp3InfoTest, RegionChecksums) {
  std::mt19937 rng(7);
  Bytes data(300000, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  const std::string path = Write("r.bin", data);
  struct Case {
    uint32_t start, end;
    bool ok;
    uint32_t expect;
  } cases[] = {
      {0, 10000, true, RefCrc(data.data(), 10000)},               // several old-size blocks
      {0, 300000, true, RefCrc(data)},                            // the whole file, several blocks
      {12345, 290001, true, RefCrc(data.data() + 12345, 277656)},  // odd bounds
      {5, 9, true, RefCrc(data.data() + 5, 4)},                   // fits in the first block
      {100, 100, true, 0},                                        // empty region inside the file
      {200, 100, true, 0},                                        // end before start
      {299000, 400000, true, RefCrc(data.data() + 299000, 1000)},  // past the end: up to the end
      {299999, 300000, true, RefCrc(data.data() + 299999, 1)},
      {300000, 300001, false, 0},  // nothing to read at the start
      {400000, 500000, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t field = 0xDEADBEEF;
    EXPECT_EQ(brsm::RegionChecksum(files_, path, c.start, c.end, &field), c.ok)
        << c.start << ".." << c.end;
    EXPECT_EQ(field, c.ok ? c.expect : 0xDEADBEEF) << c.start << ".." << c.end;
  }
  uint32_t field = 1;
  EXPECT_FALSE(brsm::RegionChecksum(files_, (dir_ / "missing").string(), 0, 10, &field));
  EXPECT_EQ(field, 1u);
}

// A file port whose files fail, or come to an end, after a given number of bytes have been read
// from them (a disk error, or a file cut short by another program while it is read).
class CutShortPort : public brsm::FileReadPort {
 public:
  CutShortPort(brsm::FileReadPort& inner, uint64_t after, bool fail) : inner_(inner), after_(after), fail_(fail) {}
  class File : public brsm::InFile {
   public:
    File(std::unique_ptr<brsm::InFile> f, uint64_t after, bool fail)
        : f_(std::move(f)), left_(after), fail_(fail) {}
    bool Size(uint64_t* s) override { return f_->Size(s); }
    bool Seek(uint64_t p) override { return f_->Seek(p); }
    bool Identity(uint64_t* id) override { return f_->Identity(id); }
    bool HoldsItsPath() override { return f_->HoldsItsPath(); }
    bool Read(void* b, size_t n, size_t* got) override {
      if (left_ == 0) {
        *got = 0;
        return !fail_;
      }
      if (!f_->Read(b, n < left_ ? n : static_cast<size_t>(left_), got)) return false;
      left_ -= *got;
      return true;
    }

   private:
    std::unique_ptr<brsm::InFile> f_;
    uint64_t left_;
    bool fail_;
  };
  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    auto f = inner_.OpenRead(p);
    if (!f) return nullptr;
    return std::make_unique<File>(std::move(f), after_, fail_);
  }

 private:
  brsm::FileReadPort& inner_;
  uint64_t after_;
  bool fail_;
};

// Only the first read can fail a region: a later read that fails, or gives nothing, ends the region
// early and the checksum of the bytes read so far is still a result.
TEST_F(Mp3InfoTest, RegionChecksumWhenALaterReadFails) {
  std::mt19937 rng(11);
  Bytes data(600000, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  const std::string path = Write("late.bin", data);
  struct Case {
    uint64_t after;  // bytes the file gives before it fails or ends
    uint32_t start, end;
    bool ok;
    size_t crcOf;  // the region's first bytes that the result covers
  } cases[] = {
      {200000, 0, 600000, true, 200000},      // fails after some blocks
      {1, 0, 600000, true, 1},                // the first read gives 1 byte, the next fails
      {300000, 1000, 600000, true, 300000},   // from an inner start
      {0, 0, 600000, false, 0},               // nothing at all: the first read decides
      {600000, 0, 600000, true, 600000},      // the whole region before the failure
  };
  for (bool fail : {true, false}) {
    for (const Case& c : cases) {
      CutShortPort port(files_, c.after, fail);
      uint32_t field = 0xDEADBEEF;
      EXPECT_EQ(brsm::RegionChecksum(port, path, c.start, c.end, &field), c.ok)
          << c.after << (fail ? " fails" : " ends");
      EXPECT_EQ(field, c.ok ? RefCrc(data.data() + c.start, c.crcOf) : 0xDEADBEEF)
          << c.after << (fail ? " fails" : " ends");
    }
  }
  // Through the driver: a file whose audio cannot be read to its end is still read.
  Bytes mp3 = kL3Header;
  mp3.resize(600000, '\x44');
  const std::string mp3Path = Write("late.mp3", mp3);
  CutShortPort port(files_, 500000, true);
  const brsm::TFileInfo& f = (brsm::ReadMp3Info(port, mp3Path), brsm::FileInfo);
  EXPECT_TRUE(f.Valid);
  EXPECT_EQ(f.AudioCrc, RefCrc(mp3.data(), 500000));
}

// ---------------------------------------------------------------------------------------------
// File size

TEST_F(Mp3InfoTest, FileSizeOf) {
  EXPECT_EQ(brsm::FileSizeOf(files_, (dir_ / "missing.mp3").string()), 4294967295u);
  EXPECT_EQ(brsm::FileSizeOf(files_, Write("empty.mp3", "")), 0u);
  EXPECT_EQ(brsm::FileSizeOf(files_, Write("ten.mp3", "0123456789")), 10u);
  EXPECT_EQ(brsm::FileSizeOf(files_, dir_.string()), 4294967295u);  // a folder is no file
}

// ---------------------------------------------------------------------------------------------
// ID3v2 header

TEST_F(Mp3InfoTest, TagSizeFromSevenBitGroups) {
  struct Case {
    Bytes size;
    uint32_t s;
  } cases[] = {
      {Hex({0, 0, 2, 1}), 257},
      {Hex({0, 1, 0, 0}), 16384},
      {Hex({0, 0, 0x1F, 0x76}), 4086},
      {Hex({0x7F, 0x7F, 0x7F, 0x7F}), 268435455},
      {Hex({0x80, 0x80, 0x80, 0x81}), 1},  // bit 7 of each byte is not part of the size
      {Hex({0, 0, 0, 0}), 0},
  };
  for (const Case& c : cases) {
    const std::string path = Write("t.mp3", Bytes("ID3\x03\x00\x00", 6) + c.size);
    EXPECT_TRUE(brsm::ReadV2Tag(files_, path));
    EXPECT_TRUE(brsm::V3Tag->Present);
    EXPECT_EQ(brsm::V3Tag->Size, c.s);
    EXPECT_EQ(brsm::Id3Error, "No Error");
  }
}

TEST_F(Mp3InfoTest, OtherVersionsAreRefused) {
  struct Case {
    Bytes head;
    std::string error;
  } cases[] = {
      {Bytes("ID3\x02\x00\x00", 6), "ID3 version not supported!"},
      {Bytes("ID3\x04\x00\x00", 6), "ID3 version not supported!"},
      {Bytes("ID4\x03\x00\x00", 6), "No Error"},
      {Bytes("id3\x03\x00\x00", 6), "No Error"},
  };
  for (const Case& c : cases) {
    // A previous file's tag must not carry over.
    brsm::ReadV2Tag(files_, Write("good.mp3", Tag(Text("TIT2", "old"))));
    ASSERT_TRUE(brsm::V3Tag->Present);
    const std::string path = Write("t.mp3", c.head + SyncSafe(20) + Text("TIT2", "Title") + Bytes(5, '\0'));
    EXPECT_FALSE(brsm::ReadV2Tag(files_, path));
    EXPECT_FALSE(brsm::V3Tag->Present);
    EXPECT_EQ(brsm::V3Tag->Size, 0u);
    EXPECT_EQ(brsm::Id3Error, c.error);
    EXPECT_TRUE(brsm::V3Tag->FrameList->empty());
  }
}

TEST_F(Mp3InfoTest, ShortFilesAndExtendedHeader) {
  // A file shorter than 10 bytes: the missing header bytes are zero, so "ID3" 3 is a tag of size 0.
  EXPECT_TRUE(brsm::ReadV2Tag(files_, Write("a", Bytes("ID3\x03", 4))));
  EXPECT_EQ(brsm::V3Tag->Size, 0u);
  EXPECT_FALSE(brsm::ReadV2Tag(files_, Write("b", "ID")));
  EXPECT_FALSE(brsm::ReadV2Tag(files_, (dir_ / "missing").string()));
  // Extended-header flag with fewer than 10 bytes after the header: no tag.
  EXPECT_FALSE(brsm::ReadV2Tag(files_, Write("c", Bytes("ID3\x03\x00\x40\x00\x00\x01\x00", 10) + "12345")));
  EXPECT_FALSE(brsm::V3Tag->Present);
}

// ---------------------------------------------------------------------------------------------
// ID3v2 frames

TEST_F(Mp3InfoTest, ExtendedHeaderPlacesTheFirstFrame) {
  struct Case {
    uint32_t extSize;
    bool crc;
    size_t firstFrame;
  } cases[] = {{6, false, 20}, {10, true, 24}};
  for (const Case& c : cases) {
    Bytes ext = Be32(c.extSize) + Bytes{static_cast<char>(c.crc ? 0x80 : 0), 0} + Be32(33);
    if (c.crc) ext += "CRC!";
    const Bytes body = ext + Text("TIT2", "Title") + Bytes(8, '\0');
    const Bytes file = Tag(body, 3, 0x40) + kL3Header;
    ASSERT_EQ(file.substr(c.firstFrame, 4), "TIT2");
    brsm::ReadV2Tag(files_, Write("e.mp3", file));
    EXPECT_TRUE(brsm::V3Tag->ExtendedHeader);
    EXPECT_EQ(brsm::V3Tag->ExtSize, c.extSize);
    EXPECT_EQ(brsm::V3Tag->CrcPresent, c.crc);
    EXPECT_EQ(brsm::V3Tag->PaddingSize, 33u);
    EXPECT_EQ(brsm::FileInfo.V2Title, "Title");
  }
}

TEST_F(Mp3InfoTest, TextIsReadInPiecesUpToTheirFirstZero) {
  // TIT2 of size 3000: encoding byte, then 2999 bytes read as 1024, 1024 and 951.
  Bytes text;
  for (int i = 0; i < 2999; ++i) text += static_cast<char>('a' + (i / 1024));  // a... b... c...
  text[10] = '\0';    // ends the first piece after 10 bytes
  text[1024 + 1023] = '\0';  // the last byte of the second piece
  // expected: 10 a's, 1023 b's, 951 c's
  const Bytes expect = Bytes(10, 'a') + Bytes(1023, 'b') + Bytes(951, 'c');
  brsm::FileInfo = brsm::TFileInfo();
  brsm::ReadV2Tag(files_, Write("p.mp3", Tag(Text("TIT2", text) + Bytes(10, '\0'))));
  ASSERT_EQ(brsm::V3Tag->FrameList->size(), 1u);
  EXPECT_EQ((*brsm::V3Tag->FrameList)[0].FrameSize, 3000u);
  EXPECT_EQ(brsm::FileInfo.V2Title, expect);
}

TEST_F(Mp3InfoTest, FrameWalk) {
  struct Case {
    const char* what;
    Bytes file;
    std::vector<std::string> ids;  // frames collected, in order
    std::string title, artist, album;
  } cases[] = {
      {"size-1 text frame skipped, not collected",
       Tag(Frame("TPE1", Bytes(1, '\0')) + Text("TIT2", "T") + Bytes(4, '\0')), {"TIT2"}, "T", "", ""},
      {"non-text frame passed over",
       Tag(Frame("COMM", Bytes("\0engxx\0TALBfake", 15)) + Text("TALB", "Al") + Bytes(4, '\0')),
       {"TALB"}, "", "", "Al"},
      {"no padding: the walk stops at the end of the tag",
       Tag(Text("TIT2", "T")) + Text("TPE1", "Evil") + kL3Header, {"TIT2"}, "T", "", ""},
      {"frame header crossing the end of the tag is not read",
       Tag(Text("TIT2", "T") + "TPE1") + Bytes("\0\0\0\x02\0\0\0E", 8), {"TIT2"}, "T", "", ""},
      {"tag of size 0 reads no frame", Tag("") + Text("TIT2", "Evil"), {}, "", "", ""},
      {"zero frame size ends the walk", Tag(Text("TIT2", "T") + Frame("TPE1", "") + Text("TALB", "x")),
       {"TIT2"}, "T", "", ""},
      {"a later frame overwrites", Tag(Text("TPE1", "one") + Text("TPE1", "two") + Text("TXXX", "u")),
       {"TPE1", "TPE1", "TXXX"}, "", "two", ""},
      {"UTF-16 text keeps its bytes up to the first zero",
       Tag(Frame("TIT2", Bytes("\x01\xFF\xFE" "A\0B\0", 7))), {"TIT2"}, "\xFF\xFE" "A", "", ""},
      {"text frame declared past the end of the tag and file", "", {"TIT2"}, "", "", ""},
      {"identifiers compare exactly, up to a zero byte", "", {}, "z", "", ""},
  };
  // A TIT2 claiming 100 bytes in a tag of 11: read as declared, up to the end of the file.
  cases[8].file = Bytes("ID3\x03\0\0", 6) + SyncSafe(11) + "TIT2" + Be32(100) + Bytes(2, '\0') +
                  Bytes("\0Hello\0World", 12);
  cases[8].title = "Hello";  // one piece of 99 asked, 11 bytes come: up to the first zero
  // "TIT" is the 4 bytes T I T 0: compared up to its zero byte.
  cases[9].file = Tag(Text("tit2", "x") + Frame(Bytes("TIT\0", 4), Bytes("\0y", 2)) + Text("TIT2", "z"));
  cases[9].ids = {"TIT", "TIT2"};  // "tit2" does not start with "T": passed over
  for (const Case& c : cases) {
    brsm::FileInfo = brsm::TFileInfo();
    brsm::ReadV2Tag(files_, Write("w.mp3", c.file));
    std::vector<std::string> ids;
    for (const auto& f : *brsm::V3Tag->FrameList)
      ids.push_back(std::string(f.FrameId, strnlen(f.FrameId, 4)));
    EXPECT_EQ(ids, c.ids) << c.what;
    EXPECT_EQ(brsm::FileInfo.V2Title, c.title) << c.what;
    EXPECT_EQ(brsm::FileInfo.V2Artist, c.artist) << c.what;
    EXPECT_EQ(brsm::FileInfo.V2Album, c.album) << c.what;
  }
}

TEST_F(Mp3InfoTest, FrameFieldsAndMapping) {
  const Bytes body = Frame("TIT2", Bytes("\x03Ti", 3), 0xE0, 0xE0) + Text("TPE1", "Ar") +
                     Text("TALB", "Al") + Text("TYER", "1999") + Text("TRCK", "3/9") +
                     Text("TCON", "(17)") + Text("TCOM", "not copied") + Bytes(20, '\0');
  brsm::FileInfo = brsm::TFileInfo();
  EXPECT_TRUE(brsm::ReadV2Tag(files_, Write("m.mp3", Tag(body))));
  const auto& list = *brsm::V3Tag->FrameList;
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].Encoding, 3);
  EXPECT_TRUE(list[0].TagAlterPreservation && list[0].FileAlterPreservation && list[0].ReadOnly);
  EXPECT_TRUE(list[0].Compression && list[0].Encryption && list[0].GroupingIdentity);
  EXPECT_FALSE(list[1].TagAlterPreservation || list[1].Compression);
  const brsm::TFileInfo& f = brsm::FileInfo;
  EXPECT_EQ(f.V2Title, "Ti");
  EXPECT_EQ(f.V2Artist, "Ar");
  EXPECT_EQ(f.V2Album, "Al");
  EXPECT_EQ(f.V2Year, "1999");
  EXPECT_EQ(f.V2Track, "3/9");
  EXPECT_EQ(f.V2Genre, "Rock");
  EXPECT_EQ(f.V2Comment, "");
}

TEST_F(Mp3InfoTest, TconForms) {
  struct Case {
    Bytes text;
    std::string genre;
  } cases[] = {
      {"(17)", "Rock"},
      {"(4)Eurodisco", "Disco"},
      {"(51)(39)", "Techno-Industrial"},
      {"(200)", "Unknown"},
      {"(126)", "Unknown"},  // beyond the ID3v2 table, though an ID3v1 name exists
      {"(125)", "Dance Hall"},
      {"(0)", "Blues"},
      {"( 12)", "Other"},
      {"(-3)", "Unknown"},
      {"(RX)", "Remix"},
      {"(CR)", "Cover"},
      {"Eurodisco", "Eurodisco"},  // no genre number: the text is the genre
      {"Rock (17)", "Rock"},
  };
  for (const Case& c : cases) {
    brsm::FileInfo = brsm::TFileInfo();
    brsm::ReadV2Tag(files_, Write("g.mp3", Tag(Text("TCON", c.text) + Bytes(4, '\0'))));
    EXPECT_EQ(brsm::FileInfo.V2Genre, c.genre) << c.text;
  }
}

// ---------------------------------------------------------------------------------------------
// ID3v1 and genre tables

TEST(Genres, TablesAndLookups) {
  struct Case {
    int n;
    const char* v1;
    const char* v2;
  } cases[] = {
      {0, "Blues", "Blues"},           {17, "Rock", "Rock"},
      {29, "Jazz+Funk", "Jazz+Funk"},   {40, "AlternRock", "AlternRock"},
      {60, "Top 40", "Top 40"},         {62, "Pop/Funk", "Pop/Funk"},
      {67, "Psychadelic", "Psychadelic"}, {78, "Rock & Roll", "Rock & Roll"},
      {79, "Hard Rock", "Hard Rock"},   {80, "Folk", "Folk"},
      {85, "Bebob", "Bebob"},           {93, "Psychedelic Rock", "Psychedelic Rock"},
      {100, "Humour", "Humour"},        {123, "A capella", "A capella"},
      {125, "Dance Hall", "Dance Hall"}, {126, "Goa", "Unknown"},
      {133, "Negerpunk", "Unknown"},    {136, "Christian Gangsta Rap", "Unknown"},
      {140, "Contemporary Christian", "Unknown"}, {147, "Synthpop", "Unknown"},
      {148, "Unknown", "Unknown"},      {255, "Unknown", "Unknown"},
      {-1, "Unknown", "Unknown"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(brsm::V1GenreName(c.n), c.v1) << c.n;
    EXPECT_EQ(brsm::V2GenreName(c.n), c.v2) << c.n;
  }
}

// Every name of both tables against the list written out here, not against the tables' own source.
TEST(Genres, AllNamesAsListed) {
  const char* const kNames[148] = {
      "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
      "Metal",  // 0-9
      "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
      "Industrial",  // 10-19
      "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient",
      "Trip-Hop", "Vocal", "Jazz+Funk",  // 20-29
      "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
      "Gospel", "Noise",  // 30-39
      "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
      "Instrumental Rock", "Ethnic", "Gothic",  // 40-49
      "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
      "Southern Rock", "Comedy", "Cult", "Gangsta",  // 50-59
      "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
      "Psychadelic", "Rave", "Showtunes",  // 60-69
      "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
      "Rock & Roll", "Hard Rock",  // 70-79
      "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
      "Celtic", "Bluegrass",  // 80-89
      "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
      "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",  // 90-99
      "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass",
      "Primus", "Porn Groove",  // 100-109
      "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
      "Rhythmic Soul", "Freestyle",  // 110-119
      "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa",
      "Drum & Bass", "Club-House", "Hardcore",  // 120-129
      "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap",
      "Heavy Metal", "Black Metal", "Crossover",  // 130-139
      "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime",
      "JPop", "Synthpop",  // 140-147
  };
  for (int i = 0; i < 148; ++i) {
    ASSERT_NE(kNames[i], nullptr) << i;
    EXPECT_STREQ(brsm::V1Genres[i], kNames[i]) << i;
    EXPECT_EQ(brsm::V1GenreName(i), kNames[i]) << i;
    EXPECT_EQ(brsm::V2GenreName(i), i < 126 ? kNames[i] : "Unknown") << i;
    if (i < 126) EXPECT_STREQ(brsm::V2Genres[i], kNames[i]) << i;
  }
}

TEST_F(Mp3InfoTest, V1Tag) {
  struct Case {
    const char* what;
    Bytes file;
    bool found;
    std::string title, comment, track, genre;
  } cases[] = {
      {"127 bytes", V1("Ti", 1, 17).substr(0, 127), false, "", "", "", ""},
      {"128 bytes not starting TAG", "TAF" + V1("Ti", 1, 17).substr(3), false, "", "", "", ""},
      {"four letters then zeros", Bytes(500, 'x') + V1("Song", 7, 17), true, "Song", "", "7", "Rock"},
      {"blanks stay", V1("Song  ", 0, 147), true, "Song  ", "", "0", "Synthpop"},
      {"byte above 127 kept", V1("Caf\xe9", 255, 148), true, "Caf\xe9", "", "255", "Unknown"},
      {"comment of 30 bytes: 29 bytes and a track", V1("T", 0, 255, Bytes(29, 'c')) , true, "T",
       Bytes(29, 'c'), "0", "Unknown"},
  };
  // the 30th comment byte is the track byte
  cases[5].file[126] = 'd';
  cases[5].track = std::to_string(static_cast<int>('d'));
  for (const Case& c : cases) {
    brsm::FileInfo = brsm::TFileInfo();
    EXPECT_EQ(brsm::ReadV1Tag(files_, Write("v1.mp3", c.file)), c.found) << c.what;
    const brsm::TFileInfo& f = brsm::FileInfo;
    EXPECT_EQ(f.V1Title, c.title) << c.what;
    EXPECT_EQ(f.V1Comment, c.comment) << c.what;
    EXPECT_EQ(f.V1Track, c.track) << c.what;
    EXPECT_EQ(f.V1Genre, c.genre) << c.what;
    EXPECT_EQ(f.V1Artist, c.found ? "Artist" : "") << c.what;
    EXPECT_EQ(f.V1Album, c.found ? "Album" : "") << c.what;
    EXPECT_EQ(f.V1Year, c.found ? "2001" : "") << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// Frame header

TEST(MpegHeader, Tables) {
  brsm::MpegHeader h;
  EXPECT_TRUE(brsm::DecodeMpegHeader(reinterpret_cast<const uint8_t*>("\xFF\xFB\x92\x6D"), &h));
  EXPECT_EQ(h.Version, 1);
  EXPECT_EQ(h.Layer, 1);
  EXPECT_EQ(h.Protection, 1);
  EXPECT_EQ(h.BitRateIndex, 9);
  EXPECT_EQ(h.SampleRateIndex, 0);
  EXPECT_EQ(h.Padding, 1);
  EXPECT_EQ(h.Private, 0);
  EXPECT_EQ(h.ChannelMode, 1);
  EXPECT_EQ(h.ModeExtension, 2);
  EXPECT_EQ(h.Copyright, 1);
  EXPECT_EQ(h.Original, 1);
  EXPECT_EQ(h.Emphasis, 1);
  EXPECT_FALSE(brsm::DecodeMpegHeader(reinterpret_cast<const uint8_t*>("\xFF\xE3\x90\x00"), &h));  // MPEG 2.5
  EXPECT_FALSE(brsm::DecodeMpegHeader(reinterpret_cast<const uint8_t*>("\xFE\xFB\x90\x00"), &h));

  struct Rate {
    int version, layer, index;
    uint32_t kbps;
  } rates[] = {
      {1, 1, 9, 128}, {1, 1, 14, 320}, {1, 1, 1, 32},  {1, 2, 14, 384}, {1, 3, 14, 448},
      {1, 3, 1, 32},  {0, 2, 13, 144}, {0, 1, 13, 144}, {0, 3, 13, 224}, {0, 3, 14, 256},
      {0, 1, 1, 8},   {0, 1, 14, 160}, {1, 1, 0, 0},    {1, 1, 15, 0},   {1, 0, 9, 0},
  };
  for (const Rate& r : rates)
    EXPECT_EQ(brsm::BitRateOf(r.version, r.layer, r.index), r.kbps) << r.version << r.layer << r.index;
  EXPECT_EQ(brsm::SampleRateOf(1, 0), 44100u);
  EXPECT_EQ(brsm::SampleRateOf(1, 1), 48000u);
  EXPECT_EQ(brsm::SampleRateOf(1, 2), 32000u);
  EXPECT_EQ(brsm::SampleRateOf(0, 0), 22050u);
  EXPECT_EQ(brsm::SampleRateOf(0, 1), 24000u);
  EXPECT_EQ(brsm::SampleRateOf(0, 2), 16000u);
  EXPECT_EQ(brsm::SampleRateOf(1, 3), 0u);
  EXPECT_EQ(brsm::RoundHalfEven(182.5), 182);
  EXPECT_EQ(brsm::RoundHalfEven(183.5), 184);
  EXPECT_EQ(brsm::RoundHalfEven(183.4999), 183);
  EXPECT_EQ(brsm::RoundHalfEven(0.5), 0);
}

// ---------------------------------------------------------------------------------------------
// The driver: play time and frame count, worked out by hand.

Bytes XingFrame(const Bytes& header, size_t at, uint32_t flags, uint32_t frames) {
  Bytes f = header + Bytes(at - 4, '\0') + "Xing" + Be32(flags) + Be32(frames);
  return f;
}

TEST_F(Mp3InfoTest, PlayTime) {
  const Bytes l3 = kL3Header;                       // MPEG-1 Layer III 128 kbit/s 44100
  const Bytes l3_48k = Hex({0xFF, 0xFB, 0x94, 0x44});  // same at 48000 Hz
  const Bytes l3m2 = Hex({0xFF, 0xF3, 0x80, 0xC4});   // MPEG-2 Layer III 64 kbit/s 22050, mono
  const Bytes l1 = Hex({0xFF, 0xFF, 0x40, 0x44});      // MPEG-1 Layer I 128 kbit/s 44100
  const Bytes l2m2 = Hex({0xFF, 0xF5, 0xD4, 0x44});    // MPEG-2 Layer II 144 kbit/s 24000
  struct Case {
    const char* what;
    Bytes head;
    uint64_t size;
    bool valid, vbr;
    uint16_t rate;
    uint32_t duration, frames, sampleRate;
  } cases[] = {
      // 6,000,000 bytes, Xing 10000 frames: R = round(600 * 44100 / 144000 = 183.75) = 184;
      // Duration = round(48000 / 184 = 260.87) = 261.
      {"VBR worked example", XingFrame(l3, 36, 1, 10000), 6000000, true, true, 184, 261, 10000, 44100},
      // no Xing: Duration = 48000 / 128 = 375; Frames = round(6e6 / 417.959 = 14355.47) = 14355.
      {"CBR worked example", l3, 6000000, true, false, 128, 375, 14355, 44100},
      // MPEG-2 Layer III VBR: R = round(300 * 22050 / 72000 = 91.875) = 92;
      // Duration = round(24000 / 92 = 260.87) = 261 (10000 * 576 / 22050 = 261.2).
      {"MPEG-2 Layer III VBR", XingFrame(l3m2, 21, 15, 10000), 3000000, true, true, 92, 261, 10000, 22050},
      // Layer I VBR: R = round(100 * 44100 / 48000 = 91.875) = 92; Duration = round(8000 / 92 = 86.96) = 87.
      {"Layer I VBR", XingFrame(l1, 20, 1, 10000), 1000000, true, true, 92, 87, 10000, 44100},
      // Layer I CBR: frame 128 * 48000 / 44100 = 139.320 bytes; 1e6 / 139.320 = 7177.73 -> 7178;
      // Duration 8000 / 128 = 62.5 -> 62.
      {"Layer I CBR", l1, 1000000, true, false, 128, 62, 7178, 44100},
      // MPEG-2 Layer III CBR 64: frame 64 * 72000 / 22050 = 208.98; 1e6 / 208.98 = 4785.16 -> 4785; 8000/64 = 125.
      {"MPEG-2 Layer III CBR", l3m2, 1000000, true, false, 64, 125, 4785, 22050},
      // MPEG-2 Layer II 144: frame 144 * 144000 / 24000 = 864; 864000 / 864 = 1000; 6912 / 144 = 48.
      {"MPEG-2 Layer II CBR", l2m2, 864000, true, false, 144, 48, 1000, 24000},
      // Half to even: 547.5 * 48000 / 144000 = 182.5 -> 182; 43800 / 182 = 240.66 -> 241.
      {"VBR rate half down", XingFrame(l3_48k, 36, 1, 10000), 5475000, true, true, 182, 241, 10000, 48000},
      // 550.5 * 48000 / 144000 = 183.5 -> 184; 44040 / 184 = 239.35 -> 239.
      {"VBR rate half up", XingFrame(l3_48k, 36, 1, 10000), 5505000, true, true, 184, 239, 10000, 48000},
      // Duration 40000 * 8 / 1000 / 128 = 2.5 -> 2; frame 384 bytes: 40000 / 384 = 104.17 -> 104.
      {"duration half down", l3_48k, 40000, true, false, 128, 2, 104, 48000},
      // 56000 -> 3.5 -> 4; 56000 / 384 = 145.83 -> 146.
      {"duration half up", l3_48k, 56000, true, false, 128, 4, 146, 48000},
      // 960 / 384 = 2.5 -> 2 frames; 1344 / 384 = 3.5 -> 4.
      {"frames half down", l3_48k, 960, true, false, 128, 0, 2, 48000},
      {"frames half up", l3_48k, 1344, true, false, 128, 0, 4, 48000},
      {"Xing at offset 0 is none; no header there", XingFrame(Bytes("Xing", 4), 4, 1, 10), 1000, false, false, 0, 0, 0, 0},
      {"Xing without frame count", XingFrame(l3, 36, 14, 10000), 100000, false, false, 0, 0, 0, 0},
      {"Xing with 0 frames", XingFrame(l3, 36, 1, 0), 100000, false, false, 0, 0, 0, 0},
      {"Xing beyond offset 251 is not seen", XingFrame(l3, 252, 1, 10000), 6000000, true, false, 128, 375, 14355, 44100},
      {"Xing cut off by the end of the file", l3 + Bytes(28, '\0') + "Xing" + Be32(1), 40, false, true, 0, 0, 0, 0},
      {"free format", Hex({0xFF, 0xFB, 0x00, 0x44}), 10000, false, false, 0, 0, 0, 44100},
      {"bit-rate index 15", Hex({0xFF, 0xFB, 0xF0, 0x44}), 10000, false, false, 0, 0, 0, 44100},
      {"reserved sampling rate", Hex({0xFF, 0xFB, 0x9C, 0x44}), 10000, false, false, 0, 0, 0, 0},
      {"reserved layer", Hex({0xFF, 0xF9, 0x90, 0x44}), 10000, false, false, 0, 0, 0, 44100},
      {"MPEG 2.5", Hex({0xFF, 0xE3, 0x90, 0x44}), 10000, false, false, 0, 0, 0, 0},
      {"three bytes", Hex({0xFF, 0xFB, 0x90}), 3, false, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const brsm::TFileInfo& f = Read(Write("p.mp3", c.head, c.size));
    EXPECT_EQ(f.Valid, c.valid) << c.what;
    EXPECT_EQ(f.FileSize, c.size) << c.what;
    if (c.valid) {
      EXPECT_EQ(f.Vbr, c.vbr) << c.what;
      EXPECT_EQ(f.BitRate, c.rate) << c.what;
      EXPECT_EQ(f.Duration, c.duration) << c.what;
      EXPECT_EQ(f.Frames, c.frames) << c.what;
    }
    EXPECT_EQ(f.SampleRate, c.sampleRate) << c.what;
  }
}

// A VBR file with a large ID3v2 tag (cover art): the tag is not audio. 1,000,000 bytes of tag
// (S = 999,990), 6,000,010 bytes of audio, 10000 frames: R = round(600.001 * 44100 / 144000 =
// 183.75) = 184, Duration = round(48000.08 / 184 = 260.87) = 261; counting the tag as audio
// would give R = 214 and 224 s.
TEST_F(Mp3InfoTest, VbrBitRateLeavesOutTheTag) {
  const uint32_t S = 999990;
  Bytes file = Tag(Text("TIT2", "Cover") + Bytes(S - 16, '\0'));
  ASSERT_EQ(file.size(), 1000000u);
  file += XingFrame(kL3Header, 36, 1, 10000);
  const brsm::TFileInfo& f = Read(Write("big.mp3", file, 7000000));
  EXPECT_TRUE(f.Valid);
  EXPECT_TRUE(f.HasV2Tag);
  EXPECT_EQ(f.BitRate, 184);
  EXPECT_EQ(f.Duration, 261u);
  EXPECT_EQ(f.Frames, 10000u);
}

// 5,000,000 bytes: ID3v2.3 tag of 4096 bytes in all (S = 4086), 128 kbit/s 44100 Hz, ID3v1.
// Duration = round((5000000 - 4086 - 128) * 8 / 1000 / 128 = 312.24) = 312;
// Frames = round(4995786 / 417.959 = 11952.75) = 11953.
TEST_F(Mp3InfoTest, DriverWorkedExample) {
  Bytes tag = Bytes("ID3\x03\0\0", 6) + Hex({0, 0, 0x1F, 0x76}) + Text("TIT2", "Worked");
  tag.resize(4096, '\0');
  Bytes file = tag + kL3Header;
  file.resize(5000000 - 128, '\x55');
  file += V1("Worked v1", 1, 0);
  const std::string path = Write("w.mp3", file);
  const brsm::TFileInfo& f = Read(path);
  EXPECT_TRUE(f.Valid);
  EXPECT_EQ(f.FileSize, 5000000u);
  EXPECT_EQ(f.BitRate, 128);
  EXPECT_EQ(f.SampleRate, 44100u);
  EXPECT_EQ(f.Duration, 312u);
  EXPECT_EQ(f.Frames, 11953u);
  EXPECT_FALSE(f.Vbr);
  EXPECT_TRUE(f.HasV2Tag);
  EXPECT_TRUE(f.HasV1Tag);
  EXPECT_TRUE(f.Stereo);
  EXPECT_TRUE(f.Original);
  EXPECT_FALSE(f.Copyright);
  EXPECT_EQ(f.V2Title, "Worked");
  EXPECT_EQ(f.V1Title, "Worked v1");
  EXPECT_EQ(f.V1Genre, "Blues");
  EXPECT_EQ(brsm::Id3Error, "No Error");
  // The regions meet at S, not at S + 10.
  EXPECT_EQ(f.V2Crc, RefCrc(file.data(), 4086));
  EXPECT_EQ(f.AudioCrc, RefCrc(file.data() + 4086, 5000000 - 128 - 4086));
  EXPECT_EQ(f.V1Crc, RefCrc(file.data() + 5000000 - 128, 128));

  // A file without a tag read next: nothing of the first one carries over.
  const Bytes plain = kL3Header + Bytes(417 * 10 - 4, '\x11');
  const brsm::TFileInfo& g = Read(Write("plain.mp3", plain));
  EXPECT_TRUE(g.Valid);
  EXPECT_FALSE(g.HasV2Tag);
  EXPECT_FALSE(g.HasV1Tag);
  EXPECT_EQ(g.V2Title, "");
  EXPECT_EQ(g.V1Title, "");
  EXPECT_EQ(g.V2Crc, 0u);
  EXPECT_EQ(g.V1Crc, 0u);
  EXPECT_EQ(g.AudioCrc, RefCrc(plain));
  EXPECT_EQ(g.Frames, 10u);  // round(4170 / 417.959 = 9.977)
  EXPECT_EQ(brsm::V3Tag->Size, 0u);
}

// Today's taggers write ID3v2.4 (and old ones ID3v2.2). Such a tag is not read, but the audio is
// looked for after it: S' (its size, plus 10 for a version-4 footer) stands for S, so the same
// audio behind a tag of any of these versions of the same size gives the same facts. Version 3
// is the reference.
TEST_F(Mp3InfoTest, AudioAfterATagOfVersion2Or4) {
  const uint32_t S = 700;  // 710 bytes of tag in all
  struct Kind {
    const char* what;
    uint8_t version, flags;
    Bytes head;  // what follows the 10-byte header: extended header, frames
    bool footer;
  } kinds[] = {
      {"version 3", 3, 0, Text("TIT2", "Three"), false},
      {"version 2", 2, 0, Bytes("TT2", 3) + Hex({0, 0, 4, 0}) + "Two", false},
      {"version 4", 4, 0, Text("TIT2", "Four"), false},
      {"version 4 with footer", 4, 0x10, Text("TIT2", "Four"), true},
      {"version 4, extended header", 4, 0x40, SyncSafe(6) + Hex({1, 0}) + Text("TIT2", "Four"), false},
      {"version 4, unsynchronised", 4, 0x80, Text("TIT2", Bytes("Fo\xFF\0ur", 6)), false},
      {"version 2, unsynchronised", 2, 0x80, Bytes("TT2", 3) + Hex({0, 0, 3, 0}) + Bytes("\xFF\0", 2), false},
      {"version 4, every flag", 4, 0xD0, SyncSafe(6) + Hex({1, 0}) + Text("TIT2", "Four"), true},
  };
  struct Stream {
    const char* what;
    Bytes audio;
    bool v1;
  } streams[] = {
      {"CBR", kL3Header + Bytes(300000, '\x55'), false},
      {"CBR with ID3v1", kL3Header + Bytes(300000, '\x55') + V1("One", 1, 1), true},
      {"Xing", XingFrame(kL3Header, 36, 1, 700) + Bytes(290000, '\x66'), false},
  };
  for (const Stream& st : streams) {
    brsm::TFileInfo want;
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(st.what) + ", " + k.what);
      Bytes body = k.head;
      body.resize(k.footer ? S - 10 : S, '\0');
      Bytes tag = Tag(body, k.version, k.flags);
      if (k.footer) tag += Bytes("3DI\x04\0", 5) + static_cast<char>(k.flags) + SyncSafe(S - 10);
      ASSERT_EQ(tag.size(), S + 10);
      const Bytes file = tag + st.audio;
      const brsm::TFileInfo& f = Read(Write("t.mp3", file));
      EXPECT_TRUE(f.Valid);
      EXPECT_EQ(f.HasV1Tag, st.v1);
      EXPECT_EQ(f.AudioCrc, RefCrc(file.substr(S, file.size() - S - (st.v1 ? 128 : 0))));
      if (k.version == 3) {
        want = f;
        EXPECT_TRUE(f.HasV2Tag);
        EXPECT_EQ(f.V2Crc, RefCrc(file.substr(0, S)));
        continue;
      }
      // The tag itself stays refused and unread.
      EXPECT_FALSE(f.HasV2Tag);
      EXPECT_FALSE(brsm::V3Tag->Present);
      EXPECT_EQ(brsm::V3Tag->Size, 0u);
      EXPECT_TRUE(brsm::V3Tag->FrameList->empty());
      EXPECT_EQ(f.V2Title, "");
      EXPECT_EQ(f.V2Crc, 0u);
      EXPECT_EQ(brsm::Id3Error, "ID3 version not supported!");
      // The audio's facts are those behind the version-3 tag.
      EXPECT_EQ(f.Valid, want.Valid);
      EXPECT_EQ(f.Duration, want.Duration);
      EXPECT_EQ(f.Frames, want.Frames);
      EXPECT_EQ(f.BitRate, want.BitRate);
      EXPECT_EQ(f.Vbr, want.Vbr);
      EXPECT_EQ(f.SampleRate, want.SampleRate);
    }
  }
  // The references by hand. CBR: 300714 bytes, 300014 after S (the last 10 bytes of the tag
  // count, as for version 3): round(300014 * 8 / 1000 / 128 = 18.75) = 19 s and
  // round(300014 / 417.959 = 717.8) = 718 frames. Xing: 290758 bytes, 290058 after S, 700
  // frames: R = round(290058 / 700 * 44100 / 144000 = 126.9) = 127, round(290058 * 8 / 1000 /
  // 127 = 18.27) = 18 s.
  const Bytes v4 = Tag(Bytes(S, '\0'), 4);
  const brsm::TFileInfo& cbr = Read(Write("r.mp3", v4 + kL3Header + Bytes(300000, '\x55')));
  EXPECT_EQ(cbr.Duration, 19u);
  EXPECT_EQ(cbr.Frames, 718u);
  EXPECT_EQ(cbr.BitRate, 128);
  const brsm::TFileInfo& xing = Read(Write("r.mp3", v4 + XingFrame(kL3Header, 36, 1, 700) + Bytes(290000, '\x66')));
  EXPECT_EQ(xing.BitRate, 127);
  EXPECT_EQ(xing.Duration, 18u);
  EXPECT_EQ(xing.Frames, 700u);

  // Junk after the tag of version 4, or a tag that claims to run past the end: not valid, and
  // other major versions (5, 0xFF) are no tag to pass over.
  struct Bad {
    const char* what;
    Bytes file;
  } bad[] = {
      {"junk after the tag", Tag(Bytes(S, '\0'), 4) + Bytes(3, '\x01') + kL3Header + Bytes(5000, '\x55')},
      {"no footer where one is flagged", Tag(Bytes(S, '\0'), 4, 0x10) + kL3Header + Bytes(5000, '\x55')},
      {"size past the end", Bytes("ID3\x04\0\0", 6) + SyncSafe(100000) + kL3Header + Bytes(5000, '\x55')},
      {"version 5", Tag(Bytes(S, '\0'), 5) + kL3Header + Bytes(5000, '\x55')},
      {"version 255", Tag(Bytes(S, '\0'), 255) + kL3Header + Bytes(5000, '\x55')},
  };
  for (const Bad& b : bad) {
    const brsm::TFileInfo& f = Read(Write("bad.mp3", b.file));
    EXPECT_FALSE(f.Valid) << b.what;
    EXPECT_FALSE(f.HasV2Tag) << b.what;
    EXPECT_EQ(brsm::Id3Error, "ID3 version not supported!") << b.what;
  }
  // Nothing of a passed-over tag carries over into the next file.
  Read(Write("v4.mp3", Tag(Bytes(S, '\0'), 4) + kL3Header + Bytes(5000, '\x55')));
  const Bytes plain = kL3Header + Bytes(417 * 10 - 4, '\x11');
  const brsm::TFileInfo& g = Read(Write("plain.mp3", plain));
  EXPECT_TRUE(g.Valid);
  EXPECT_EQ(g.AudioCrc, RefCrc(plain));
  EXPECT_EQ(g.Frames, 10u);
  EXPECT_EQ(brsm::Id3Error, "No Error");
}

TEST_F(Mp3InfoTest, DriverFailures) {
  // Missing file: everything empty except FileSize.
  {
    brsm::FileInfo.V1Title = "stale";
    const brsm::TFileInfo& f = Read((dir_ / "missing.mp3").string());
    EXPECT_FALSE(f.Valid);
    EXPECT_EQ(f.FileSize, 4294967295u);
    EXPECT_EQ(f.V1Title, "");
    EXPECT_FALSE(f.HasV2Tag || f.HasV1Tag);
    EXPECT_EQ(f.AudioCrc, 0u);
  }
  // Empty file.
  {
    const brsm::TFileInfo& f = Read(Write("empty.mp3", ""));
    EXPECT_FALSE(f.Valid);
    EXPECT_EQ(f.FileSize, 0u);
    EXPECT_EQ(f.AudioCrc, 0u);
  }
  // ID3v2.4 before a good frame: the tag is not read (no tag, the message), but the audio is
  // found after it (S' = 25).
  {
    const Bytes file = Tag(Text("TIT2", "Four") + Bytes(10, '\0'), 4) + kL3Header + Bytes(2000, '\0');
    const brsm::TFileInfo& f = Read(Write("v24.mp3", file));
    EXPECT_TRUE(f.Valid);
    EXPECT_FALSE(f.HasV2Tag);
    EXPECT_EQ(f.V2Title, "");
    EXPECT_EQ(brsm::Id3Error, "ID3 version not supported!");
    EXPECT_EQ(f.AudioCrc, RefCrc(file.substr(25)));
    EXPECT_EQ(f.V2Crc, 0u);
  }
  // A tag claiming to run past the end of the file is never valid.
  struct Past {
    uint32_t s;
    size_t fileSize;
  } pasts[] = {{100000, 5000}, {4990, 5000}, {5000, 5000}};
  for (const Past& p : pasts) {
    Bytes file = Bytes("ID3\x03\0\0", 6) + SyncSafe(p.s) + Text("TIT2", "Past");
    file.resize(p.fileSize - 4, '\0');
    file += kL3Header;  // a frame header where S + 10 would be for S = 4986
    const brsm::TFileInfo& f = Read(Write("past.mp3", file));
    EXPECT_TRUE(f.HasV2Tag) << p.s;
    EXPECT_EQ(f.V2Title, "Past") << p.s;
    EXPECT_FALSE(f.Valid) << p.s;
    EXPECT_EQ(f.FileSize, p.fileSize) << p.s;
    if (p.s >= p.fileSize) EXPECT_EQ(f.AudioCrc, 0u) << p.s;
  }
  // Reading twice gives the same record.
  {
    const std::string path = Write("twice.mp3", Tag(Text("TIT2", "x")) + XingFrame(kL3Header, 36, 1, 7) + Bytes(3000, '\1'));
    const brsm::TFileInfo first = Read(path);
    const brsm::TFileInfo& second = Read(path);
    EXPECT_EQ(first.AudioCrc, second.AudioCrc);
    EXPECT_EQ(first.V2Crc, second.V2Crc);
    EXPECT_EQ(first.Duration, second.Duration);
    EXPECT_EQ(first.V2Title, second.V2Title);
    EXPECT_TRUE(second.Valid);
  }
}

// ---------------------------------------------------------------------------------------------
// File handling: every step opens the file read-only for itself and closes it again.

// The reader gets a port that can only read: that it writes nothing is the compiler's to check.
class CountingPort : public brsm::FileReadPort {
 public:
  explicit CountingPort(brsm::FileReadPort& inner) : inner_(inner) {}
  class File : public brsm::InFile {
   public:
    File(std::unique_ptr<brsm::InFile> f, int* live) : f_(std::move(f)), live_(live) { ++*live_; }
    ~File() override { --*live_; }
    bool Size(uint64_t* s) override { return f_->Size(s); }
    bool Seek(uint64_t p) override { return f_->Seek(p); }
    bool Identity(uint64_t* id) override { return f_->Identity(id); }
    bool HoldsItsPath() override { return f_->HoldsItsPath(); }
    bool Read(void* b, size_t n, size_t* got) override {
      maxRead = std::max(maxRead, n);
      const bool ok = f_->Read(b, n, got);
      if (ok) totalRead += *got;
      return ok;
    }
    static size_t maxRead;
    static uint64_t totalRead;

   private:
    std::unique_ptr<brsm::InFile> f_;
    int* live_;
  };
  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    ++opens;
    auto f = inner_.OpenRead(p);
    if (!f) return nullptr;
    return std::make_unique<File>(std::move(f), &live);
  }
  int opens = 0, live = 0;

 private:
  brsm::FileReadPort& inner_;
};
size_t CountingPort::File::maxRead = 0;
uint64_t CountingPort::File::totalRead = 0;

TEST_F(Mp3InfoTest, EveryStepOpensAndClosesTheFile) {
  Bytes file = Tag(Text("TIT2", "x") + Bytes(10, '\0')) + XingFrame(kL3Header, 36, 1, 20);
  file.resize(20000, '\x22');
  file += V1("t", 1, 1);
  const std::string path = Write("c.mp3", file);
  CountingPort port(files_);
  brsm::ReadMp3Info(port, path);
  EXPECT_TRUE(brsm::FileInfo.Valid);
  EXPECT_EQ(port.live, 0);
  EXPECT_GE(port.opens, 7);  // header, frames, ID3v1, size, three regions, stream
  EXPECT_LE(CountingPort::File::maxRead, 1u << 20);  // bounded reads, never the whole file

  // Every way out closes: failures at each step.
  const char* failing[] = {"", "ID3\x04", "ID3\x03\0\0\x7f\x7f\x7f\x7f", "\xFF\xFB\x00\x00 free format"};
  for (const char* f : failing) {
    CountingPort p2(files_);
    brsm::ReadMp3Info(p2, Write("f.mp3", f));
    EXPECT_FALSE(brsm::FileInfo.Valid);
    EXPECT_EQ(p2.live, 0);
  }
}

// A text frame keeps at most 64 KiB of text, counted as bytes kept (a piece adds its bytes up to
// its first zero); the rest of the frame is passed over unread, and the walk goes on after it.
TEST_F(Mp3InfoTest, TextFramesKeepABoundedPrefix) {
  const size_t kMax = 64 * 1024;
  ASSERT_EQ(brsm::kMaxFrameText, kMax);
  Bytes letters;
  for (size_t i = 0; i < 300 * 1024; ++i) letters += static_cast<char>('a' + i % 26);
  // 200 pieces of 1024 bytes, each 512 letters then zeros: the cap is reached after 128 pieces.
  Bytes halves;
  for (int i = 0; i < 200; ++i) halves += letters.substr(0, 512) + Bytes(512, '\0');
  Bytes halvesKept;
  for (int i = 0; i < 128; ++i) halvesKept += letters.substr(0, 512);
  struct Case {
    const char* what;
    Bytes file;
    Bytes title;
    std::string artist;
    uint64_t maxRead;  // bytes read by the tag reader, at most
  } cases[] = {
      {"text of exactly 64 KiB", Tag(Text("TIT2", letters.substr(0, kMax)) + Text("TPE1", "Ar")),
       letters.substr(0, kMax), "Ar", kMax + 100},
      {"one byte more is cut", Tag(Text("TIT2", letters.substr(0, kMax + 1)) + Text("TPE1", "Ar")),
       letters.substr(0, kMax), "Ar", kMax + 1124},
      {"300 KiB: the rest passed over", Tag(Text("TIT2", letters) + Text("TPE1", "Ar")),
       letters.substr(0, kMax), "Ar", kMax + 1124},
      {"zeros inside the pieces do not count", Tag(Text("TIT2", halves) + Text("TPE1", "Ar")),
       halvesKept, "Ar", 128 * 1024 + 100},
      // A 4 GiB claim in a tag of 256 MiB, in a file of 300 KiB: no frame follows it.
      {"4 GiB claimed",
       Bytes("ID3\x03\0\0", 6) + SyncSafe(0x0FFFFFFF) + "TIT2" + Be32(0xFFFFFFFF) + Bytes(3, '\0') +
           letters,
       letters.substr(0, kMax), "", kMax + 1124},
  };
  for (const Case& c : cases) {
    CountingPort port(files_);
    CountingPort::File::totalRead = 0;
    brsm::FileInfo = brsm::TFileInfo();
    brsm::ReadV2Tag(port, Write("t.mp3", c.file));
    EXPECT_EQ(port.live, 0) << c.what;
    EXPECT_TRUE(brsm::FileInfo.V2Title == c.title)
        << c.what << ": " << brsm::FileInfo.V2Title.size() << " bytes kept";
    EXPECT_EQ(brsm::FileInfo.V2Artist, c.artist) << c.what;
    EXPECT_LE(CountingPort::File::totalRead, c.maxRead) << c.what;
  }
  // Through the driver: the 4 GiB claim leaves the file without audio, so not valid.
  const brsm::TFileInfo& f = Read(Write("huge.mp3", cases[4].file));
  EXPECT_TRUE(f.HasV2Tag);
  EXPECT_EQ(f.V2Title.size(), kMax);
  EXPECT_FALSE(f.Valid);
}

// The walk ends before a text frame that would be collected past 4096 frames or past 1 MiB of
// text kept, and keeps what it collected.
TEST_F(Mp3InfoTest, FrameWalkEndsAtTheLimitsOfATag) {
  ASSERT_EQ(brsm::kMaxTextFrames, 4096u);
  ASSERT_EQ(brsm::kMaxTagText, 1024u * 1024u);
  auto many = [](int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b += Text("TXXX", "u");
    return b;
  };
  const Bytes big = Bytes(64 * 1024, 'b');
  Bytes fifteen;
  for (int i = 0; i < 15; ++i) fifteen += Text("TALB", big);
  struct Case {
    const char* what;
    Bytes body;
    size_t frames;
    std::string title, artist;
  } cases[] = {
      {"4096 frames: the last one is collected",
       Text("TIT2", "first") + many(4094) + Text("TIT2", "late"), 4096, "late", ""},
      {"the 4097th is not", Text("TIT2", "first") + many(4095) + Text("TIT2", "late"), 4096,
       "first", ""},
      {"frames passed over do not count",
       Text("TIT2", "first") + many(4095) + Frame("COMM", "xx") + Text("TIT2", "late"), 4096,
       "first", ""},
      {"just under 1 MiB of text", fifteen + Text("TIT2", Bytes(64 * 1024 - 1, 't')) + Text("TPE1", "Ar"),
       17, Bytes(64 * 1024 - 1, 't'), "Ar"},
      {"1 MiB of text ends the walk", fifteen + Text("TIT2", Bytes(64 * 1024, 't')) + Text("TPE1", "Ar"),
       16, Bytes(64 * 1024, 't'), ""},
  };
  for (const Case& c : cases) {
    brsm::FileInfo = brsm::TFileInfo();
    brsm::ReadV2Tag(files_, Write("l.mp3", Tag(c.body + Bytes(10, '\0'))));
    EXPECT_EQ(brsm::V3Tag->FrameList->size(), c.frames) << c.what;
    EXPECT_TRUE(brsm::FileInfo.V2Title == c.title) << c.what;
    EXPECT_EQ(brsm::FileInfo.V2Artist, c.artist) << c.what;
  }
}

// A file port whose n-th open (counting from 1) gives a file whose reads throw, as when memory
// runs out inside a step.
class ThrowingPort : public brsm::FileReadPort {
 public:
  ThrowingPort(brsm::FileReadPort& inner, int throwAt) : inner_(inner), throwAt_(throwAt) {}
  class File : public brsm::InFile {
   public:
    bool Size(uint64_t*) override { throw std::bad_alloc(); }
    bool Seek(uint64_t) override { throw std::bad_alloc(); }
    bool Read(void*, size_t, size_t*) override { throw std::bad_alloc(); }
    bool Identity(uint64_t*) override { throw std::bad_alloc(); }
    bool HoldsItsPath() override { return false; }
  };
  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    if (++opens == throwAt_) return std::make_unique<File>();
    return inner_.OpenRead(p);
  }
  int opens = 0;

 private:
  brsm::FileReadPort& inner_;
  int throwAt_;
};

// No exception leaves ReadMp3Info: the read stops at the step that threw, Valid stays false, and
// what the earlier steps stored stays.
TEST_F(Mp3InfoTest, AThrowingStepStopsTheRead) {
  Bytes file = Tag(Text("TIT2", "Title") + Bytes(10, '\0')) + kL3Header;
  file.resize(20000, '\x33');
  file += V1("V1 title", 2, 17);
  const std::string path = Write("throw.mp3", file);
  {
    ThrowingPort all(files_, 0);
    brsm::ReadMp3Info(all, path);
    ASSERT_TRUE(brsm::FileInfo.Valid);
    ASSERT_EQ(all.opens, 8);  // header, frames, ID3v1, size, three regions, stream
  }
  const uint32_t audioCrc = brsm::FileInfo.AudioCrc;
  struct Case {
    int at;
    const char* step;
    bool title, v1, size, audio;  // stored before the step that throws
  } cases[] = {
      {1, "header check", false, false, false, false},
      {2, "frame walk", false, false, false, false},
      {3, "ID3v1 tag", true, false, false, false},
      {4, "size", true, true, false, false},
      {5, "audio region", true, true, true, false},
      {6, "ID3v2 region", true, true, true, true},
      {7, "ID3v1 region", true, true, true, true},
      {8, "stream", true, true, true, true},
  };
  for (const Case& c : cases) {
    ThrowingPort port(files_, c.at);
    brsm::FileInfo.V1Album = "stale";
    EXPECT_NO_THROW(brsm::ReadMp3Info(port, path)) << c.step;
    const brsm::TFileInfo& f = brsm::FileInfo;
    EXPECT_FALSE(f.Valid) << c.step;
    EXPECT_EQ(f.V1Album, c.v1 ? "Album" : "") << c.step;
    EXPECT_EQ(f.V2Title, c.title ? "Title" : "") << c.step;
    EXPECT_EQ(f.V1Title, c.v1 ? "V1 title" : "") << c.step;
    EXPECT_EQ(f.FileSize, c.size ? file.size() : 0u) << c.step;
    EXPECT_EQ(f.AudioCrc, c.audio ? audioCrc : 0u) << c.step;
    EXPECT_EQ(f.SampleRate, 0u) << c.step;
  }
  // The next read starts afresh.
  EXPECT_TRUE(Read(path).Valid);
}

// ---------------------------------------------------------------------------------------------
// brasmolt info

std::string RunCli(const std::string& args, int* status) {
  std::string out;
  FILE* p = ::popen((std::string(BRSM_CLI) + " info " + args + " 2>/dev/null").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  *status = ::pclose(p);
  return out;
}

TEST_F(Mp3InfoTest, InfoCommandPrintsOneJsonLinePerFile) {
  // 1216 bytes of MPEG-1 Layer III 128 kbit/s 44100 Hz and an ID3v1 tag: Duration round(0.076) = 0,
  // Frames round(1216 / 417.959 = 2.909) = 3.
  Bytes audio = kL3Header + Bytes(1212, '\x01');
  Bytes v1 = V1("Caf\xe9", 5, 17);
  std::memcpy(&v1[33], "A\"B\\C\x01", 7);  // artist with a quote, a backslash and a control byte
  const std::string path = Write("cli.mp3", audio + v1);
  int status = 0;
  const std::string out = RunCli("'" + path + "' '" + (dir_ / "none.mp3").string() + "'", &status);
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the file that cannot be opened; its line stays
  const std::string expect1 =
      "{\"File\":\"" + path + "\",\"Valid\":true,\"Vbr\":false,\"BitRate\":128,\"Duration\":0,"
      "\"FileSize\":1344,\"AudioCrc\":" + std::to_string(RefCrc(audio)) +
      ",\"V1Crc\":" + std::to_string(RefCrc(v1)) +
      ",\"V2Crc\":0,\"Frames\":3,\"SampleRate\":44100,\"Original\":true,\"Copyright\":false,"
      "\"Stereo\":true,\"HasV2Tag\":false,\"V2Title\":\"\",\"V2Artist\":\"\",\"V2Album\":\"\","
      "\"V2Year\":\"\",\"V2Comment\":\"\",\"V2Track\":\"\",\"V2Genre\":\"\",\"HasV1Tag\":true,"
      "\"V1Title\":\"Caf\\u00e9\",\"V1Artist\":\"A\\\"B\\\\C\\u0001\",\"V1Album\":\"Album\","
      "\"V1Year\":\"2001\",\"V1Comment\":\"\",\"V1Track\":\"5\",\"V1Genre\":\"Rock\","
      "\"Id3Error\":\"No Error\"}\n";
  const std::string expect2 =
      "{\"File\":\"" + (dir_ / "none.mp3").string() + "\",\"Valid\":false,\"Vbr\":false,"
      "\"BitRate\":0,\"Duration\":0,\"FileSize\":4294967295,\"AudioCrc\":0,\"V1Crc\":0,"
      "\"V2Crc\":0,\"Frames\":0,\"SampleRate\":0,\"Original\":false,\"Copyright\":false,"
      "\"Stereo\":false,\"HasV2Tag\":false,\"V2Title\":\"\",\"V2Artist\":\"\",\"V2Album\":\"\","
      "\"V2Year\":\"\",\"V2Comment\":\"\",\"V2Track\":\"\",\"V2Genre\":\"\",\"HasV1Tag\":false,"
      "\"V1Title\":\"\",\"V1Artist\":\"\",\"V1Album\":\"\",\"V1Year\":\"\",\"V1Comment\":\"\","
      "\"V1Track\":\"\",\"V1Genre\":\"\",\"Id3Error\":\"No Error\"}\n";
  EXPECT_EQ(out, expect1 + expect2);

  // "File" is the name as UTF-8: the file system's own bytes, or one character per byte where
  // they are no UTF-8 (the byte E9 as "é"). The record's strings stay byte for byte.
  const std::string utf8Name = Write("Caf\xC3\xA9.mp3", audio + v1);
  const std::string latin1Name = Write("x\xE9.mp3", audio + v1);
  const std::string names = RunCli("'" + utf8Name + "' '" + latin1Name + "'", &status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const size_t rest = expect1.find("\",\"Valid\"");
  EXPECT_EQ(names, "{\"File\":\"" + (dir_ / "Caf\xC3\xA9.mp3").string() + expect1.substr(rest) +
                       "{\"File\":\"" + (dir_ / "x\xC3\xA9.mp3").string() + expect1.substr(rest));

  RunCli("", &status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace

// MP3 file information: the record of the last file read, the ID3v2.3 and ID3v1 tag readers
// (a tag of version 2 or 4 is refused, and passed over to find the audio),
// the genre tables, the MPEG audio frame header with the Xing VBR header and the play time, and
// the CRC-32 of three regions of the file.
//
// Every step opens the file by name for itself through the file port (read-only, sharing reads
// only) and closes it before it returns, on every way out. Nothing is shown and nothing is
// thrown: a step that fails gives false, and `ReadMp3Info` then leaves `Valid` false.
// Single-threaded: `FileInfo`, `V3Tag` and `Id3Error` are process-wide, one instance each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "brasmolt/ports.h"

namespace brsm {

// The facts of the last MP3 file read. Strings hold the file's bytes unchanged.
struct TFileInfo {
  bool Valid = false;
  bool Vbr = false;
  uint16_t BitRate = 0;      // kbit/s
  uint32_t Duration = 0;     // whole seconds
  uint32_t FileSize = 0;     // low 32 bits of the size; 4294967295 when the file cannot be opened
  uint32_t AudioCrc = 0;
  uint32_t V1Crc = 0;
  uint32_t V2Crc = 0;
  uint32_t Frames = 0;
  uint32_t SampleRate = 0;   // Hz
  bool Original = false;
  bool Copyright = false;
  bool Stereo = false;
  bool HasV2Tag = false;
  std::string V2Title;
  std::string V2Artist;
  std::string V2Album;
  std::string V2Year;
  std::string V2Comment;     // never filled
  std::string V2Track;
  std::string V2Genre;
  bool HasV1Tag = false;
  std::string V1Title;
  std::string V1Artist;
  std::string V1Album;
  std::string V1Year;
  std::string V1Comment;
  std::string V1Track;
  std::string V1Genre;
};

extern TFileInfo FileInfo;
// "No Error", or "ID3 version not supported!" after a file with an ID3v2 tag of another version.
extern std::string Id3Error;

constexpr uint32_t kNoFileSize = 4294967295u;

// Opens the file and gives the low 32 bits of its size; 4294967295 when it cannot be opened.
uint32_t FileSizeOf(FileReadPort& files, const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// ID3v2.3 tag

class TV3Frame {
 public:
  char FrameId[4] = {0, 0, 0, 0};
  uint32_t FrameSize = 0;  // bytes of frame data after the 10-byte frame header
  bool TagAlterPreservation = false;
  bool FileAlterPreservation = false;
  bool ReadOnly = false;
  bool Compression = false;
  bool Encryption = false;
  bool GroupingIdentity = false;
};

class TV3TextFrame : public TV3Frame {
 public:
  uint8_t Encoding = 0;
  std::string Text;
};

// Only text frames are ever collected (other frames are passed over), so the list holds them
// by value, in file order.
using TV3FrameList = std::vector<TV3TextFrame>;

class TV3Tag {
 public:
  bool Present = false;
  uint32_t Size = 0;  // S: the decoded tag size, bytes after the 10-byte header
  uint8_t Header[10] = {};
  uint8_t ExtHeader[10] = {};
  bool Unsynchronisation = false;
  bool ExtendedHeader = false;
  bool Experimental = false;
  TV3FrameList* FrameList = nullptr;  // owned
  uint32_t ExtSize = 0;
  bool CrcPresent = false;
  uint32_t PaddingSize = 0;
  // A tag of major version 2 or 4 is refused (Present false, Size 0, its frames unread), but the
  // audio is looked for after it: Skipped says such a tag was found, SkippedSize is its decoded
  // size (coded as in version 3), with the 10 bytes of a version-4 footer when one is flagged.
  bool Skipped = false;
  uint32_t SkippedSize = 0;
};

// S as the audio's place counts it: the version-3 tag's Size, the SkippedSize of a tag of
// version 2 or 4, 0 without a tag.
inline uint32_t AudioTagSize(const TV3Tag& tag) { return tag.Present ? tag.Size : tag.SkippedSize; }

// The one tag holder: exists from CreateV3Tag to FreeV3Tag.
extern TV3Tag* V3Tag;

void CreateV3Tag();
void FreeV3Tag();
// Frees every frame in the list and the list; leaves no list.
void FreeFrameList(TV3FrameList*& list);

// The most text kept of one text frame, in bytes: far beyond any real title. The rest of a
// longer frame is passed over unread.
constexpr size_t kMaxFrameText = 64 * 1024;
// The frame walk ends, keeping what it collected, before a text frame that would be collected
// beyond these: far beyond any real tag (a few dozen frames, a few KiB of text), they bound the
// memory a crafted tag of millions of frames would take.
constexpr size_t kMaxTextFrames = 4096;
constexpr size_t kMaxTagText = 1024 * 1024;

bool ReadV2Tag(FileReadPort& files, const std::string& fileName);
bool CheckV2Header(FileReadPort& files, const std::string& fileName);
void ReadV2Frames(FileReadPort& files, const std::string& fileName);
void MapV2Frames();

// The genre number of a "TCON" text: the number between the first "(" and the first ")".
int TconGenreNumber(const std::string& text);

// ---------------------------------------------------------------------------------------------
// ID3v1 tag and genre tables

extern const char* const V1Genres[148];
extern const char* const V2Genres[126];
std::string V1GenreName(int genre);
std::string V2GenreName(int genre);

bool ReadV1Tag(FileReadPort& files, const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// MPEG audio frame header, Xing header, play time

struct MpegHeader {
  uint32_t Sync = 0;  // twelve bits
  uint8_t Version = 0;  // 1 MPEG-1, 0 MPEG-2
  uint8_t Layer = 0;    // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
  uint8_t Protection = 0;
  uint8_t BitRateIndex = 0;
  uint8_t SampleRateIndex = 0;
  uint8_t Padding = 0;
  uint8_t Private = 0;
  uint8_t ChannelMode = 0;
  uint8_t ModeExtension = 0;
  uint8_t Copyright = 0;
  uint8_t Original = 0;
  uint8_t Emphasis = 0;
};

// Splits the four header bytes into their fields; true when all twelve sync bits are 1.
bool DecodeMpegHeader(const uint8_t b[4], MpegHeader* h);
uint32_t SampleRateOf(int version, int index);
uint32_t BitRateOf(int version, int layer, int index);
// Bytes of a frame per kbit/s and Hz: the frame size in bytes is BitRate * coefficient / rate.
uint32_t FrameSizeCoefficient(int version, int layer);
// Offset of the first "Xing" within the given bytes (offsets 0 to 251), or -1.
int FindXing(const uint8_t* data, size_t n);
// Rounds to the nearest integer, an exact half to the even neighbour.
double RoundHalfEven(double x);

bool ReadStreamInfo(FileReadPort& files, const std::string& fileName);

// ---------------------------------------------------------------------------------------------
// CRC-32 (ISO 3309, IEEE 802.3; the one of zlib's crc32)

extern const uint32_t kCrcTable[256];
// Feeds bytes to a CRC register (no inversion inside). A count of 0 leaves it unchanged.
uint32_t UpdateCrc(uint32_t reg, const void* buf, size_t n);
// The same through the byte-wise table only, and through the eight-byte tables that serve CPUs
// without carry-less multiplication.
uint32_t UpdateCrcBytewise(uint32_t reg, const void* buf, size_t n);
uint32_t UpdateCrcTable(uint32_t reg, const void* buf, size_t n);
// UpdateCrc limited to registers of at most widestBits (0: tables only; 128; 512), so that each
// way of computing it can be checked on a CPU that has a wider one.
uint32_t UpdateCrcUpTo(uint32_t reg, const void* buf, size_t n, unsigned widestBits);
// Whether UpdateCrc uses carry-less multiplication on this CPU, and how, in words.
bool CrcUsesClmul();
const char* CrcMethod();

// CRC-32 of the bytes from `start` up to, not including, `end` (up to the end of the file when
// the region runs past it). False when nothing can be read at `start`; `*field` is then untouched.
bool RegionChecksum(FileReadPort& files, const std::string& fileName, uint32_t start, uint32_t end,
                    uint32_t* field);

// ---------------------------------------------------------------------------------------------
// The driver: clears `FileInfo` and fills it from the file. `V3Tag` must exist. Throws nothing:
// should a step throw (memory running out), the read stops there with `Valid` false and keeps
// what the earlier steps stored.
void ReadMp3Info(FileReadPort& files, const std::string& fileName) noexcept;

}  // namespace brsm

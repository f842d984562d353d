// The ID3v2.3 tag at the start of a file: header, extended header and text frames. Tags of
// another major version are recognised and refused; one of version 2 or 4 is still measured, so
// that the audio after it is found. Unsynchronisation, compression and encryption are recorded
// only; text stays as the bytes stand.
#include <climits>
#include <cstring>
#include <memory>

#include "brasmolt/mp3info.h"
#include "mp3io.h"

namespace brsm {

TV3Tag* V3Tag = nullptr;

void FreeFrameList(TV3FrameList*& list) {
  delete list;
  list = nullptr;
}

void CreateV3Tag() {
  if (V3Tag) FreeV3Tag();
  V3Tag = new TV3Tag;
  V3Tag->FrameList = new TV3FrameList;
}

void FreeV3Tag() {
  if (!V3Tag) return;
  FreeFrameList(V3Tag->FrameList);
  delete V3Tag;
  V3Tag = nullptr;
}

bool CheckV2Header(FileReadPort& files, const std::string& fileName) {
  TV3Tag& tag = *V3Tag;
  Id3Error = "No Error";
  std::memset(tag.Header, 0, sizeof tag.Header);
  std::memset(tag.ExtHeader, 0, sizeof tag.ExtHeader);
  tag.Unsynchronisation = tag.ExtendedHeader = tag.Experimental = false;
  tag.ExtSize = 0;
  tag.CrcPresent = false;
  tag.PaddingSize = 0;
  tag.Skipped = false;
  tag.SkippedSize = 0;
  {
    std::unique_ptr<InFile> in = files.OpenRead(fileName);
    if (!in) return false;
    size_t got = 0;
    // A file shorter than 10 bytes leaves the rest of the header zero.
    if (!in->Read(tag.Header, sizeof tag.Header, &got)) return false;
    if (got > 0 && got < sizeof tag.Header)
      ReadFull(*in, tag.Header + got, sizeof tag.Header - got);
    const uint8_t flags = tag.Header[5];
    tag.Unsynchronisation = (flags & 0x80) != 0;
    tag.ExtendedHeader = (flags & 0x40) != 0;
    tag.Experimental = (flags & 0x20) != 0;
    if (tag.ExtendedHeader) {
      if (ReadFull(*in, tag.ExtHeader, sizeof tag.ExtHeader) != sizeof tag.ExtHeader) return false;
      tag.ExtSize = Be32(tag.ExtHeader);
      tag.PaddingSize = Be32(tag.ExtHeader + 6);
      tag.CrcPresent = (tag.ExtHeader[4] & 0x80) != 0;
    }
  }
  const uint8_t* h = tag.Header;
  if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') return false;
  // Every version codes the size alike: four 7-bit groups, most significant first.
  const uint32_t size = (static_cast<uint32_t>(h[6] & 127) << 21) |
                        (static_cast<uint32_t>(h[7] & 127) << 14) |
                        (static_cast<uint32_t>(h[8] & 127) << 7) | static_cast<uint32_t>(h[9] & 127);
  if (h[3] != 3) {
    Id3Error = "ID3 version not supported!";
    // Versions 2 and 4 are what today's taggers write: their frames are not ours to read, but
    // the audio starts after them. A version-4 footer (flag bit 4) adds 10 bytes.
    if (h[3] == 2 || h[3] == 4) {
      tag.Skipped = true;
      tag.SkippedSize = size + (h[3] == 4 && (h[5] & 0x10) != 0 ? 10u : 0u);
    }
    return false;
  }
  tag.Size = size;
  tag.Present = true;
  return true;
}

void ReadV2Frames(FileReadPort& files, const std::string& fileName) {
  TV3Tag& tag = *V3Tag;
  std::unique_ptr<InFile> in = files.OpenRead(fileName);
  if (!in) return;
  // Positions are 64-bit: a size from the file never wraps them.
  uint64_t pos = 10;
  if (!in->Seek(pos)) return;
  if (tag.ExtendedHeader) {
    pos += 4 + static_cast<uint64_t>(tag.ExtSize);
    if (!in->Seek(pos)) return;
  }
  const uint64_t tagEnd = 10 + static_cast<uint64_t>(tag.Size);
  uint8_t piece[1024];
  size_t textKept = 0;  // over all frames collected
  for (;;) {
    if (pos + 10 > tagEnd) break;
    uint8_t fh[10];
    const size_t got = ReadFull(*in, fh, sizeof fh);
    pos += got;
    if (got < sizeof fh) break;
    const uint32_t frameSize = Be32(fh + 4);
    if (frameSize == 0) break;  // the padding
    if (fh[0] == 'T' && frameSize > 1) {
      // A tag crafted of millions of tiny frames would cost many times its size in memory:
      // the walk ends once the frames collected are too many to be a real tag.
      if (tag.FrameList->size() >= kMaxTextFrames || textKept >= kMaxTagText) break;
      TV3TextFrame frame;
      std::memcpy(frame.FrameId, fh, 4);
      frame.FrameSize = frameSize;
      frame.TagAlterPreservation = (fh[8] & 0x80) != 0;
      frame.FileAlterPreservation = (fh[8] & 0x40) != 0;
      frame.ReadOnly = (fh[8] & 0x20) != 0;
      frame.Compression = (fh[9] & 0x80) != 0;
      frame.Encryption = (fh[9] & 0x40) != 0;
      frame.GroupingIdentity = (fh[9] & 0x20) != 0;
      size_t one = 0;
      if (in->Read(&frame.Encoding, 1, &one) && one == 1) {
        pos += 1;
      } else {
        frame.Encoding = 0;
      }
      // The text in pieces of at most 1024 bytes; each piece adds its bytes up to its first zero.
      // At most kMaxFrameText bytes are kept: once they are, the rest of the frame is passed over
      // by seeking, so a frame that claims gigabytes costs neither memory nor reads.
      uint32_t missing = frameSize - 1;
      bool skip = false;
      while (missing > 0) {
        if (frame.Text.size() >= kMaxFrameText) {
          skip = true;
          break;
        }
        const size_t want = missing < sizeof piece ? missing : sizeof piece;
        size_t n = 0;
        if (!in->Read(piece, want, &n) || n == 0) break;
        pos += n;
        missing -= static_cast<uint32_t>(n);
        const void* zero = std::memchr(piece, 0, n);
        size_t keep = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - piece) : n;
        if (keep > kMaxFrameText - frame.Text.size()) keep = kMaxFrameText - frame.Text.size();
        frame.Text.append(reinterpret_cast<const char*>(piece), keep);
      }
      textKept += frame.Text.size();
      tag.FrameList->push_back(std::move(frame));
      if (skip) {
        pos += missing;
        if (!in->Seek(pos)) break;
      }
    } else {
      pos += frameSize;
      if (!in->Seek(pos)) break;
    }
  }
}

int TconGenreNumber(const std::string& text) {
  // p and q count from 1; 0 when the character is missing.
  const size_t open = text.find('(');
  const size_t close = text.find(')');
  const long long p = open == std::string::npos ? 0 : static_cast<long long>(open) + 1;
  const long long q = close == std::string::npos ? 0 : static_cast<long long>(close) + 1;
  const long long count = q - p - 1;
  if (count <= 0) return 0;
  size_t i = static_cast<size_t>(p);  // index of the character after position p
  const size_t end = i + static_cast<size_t>(count);
  while (i < end && text[i] == ' ') ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  while (i < end && text[i] >= '0' && text[i] <= '9') {
    if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(negative ? -value : value);
}

namespace {

// Whether the characters between the first "(" and the first ")" hold a number: optional
// blanks, an optional sign, at least one digit.
bool HasGenreNumber(const std::string& text) {
  const size_t open = text.find('(');
  const size_t close = text.find(')');
  if (open == std::string::npos || close == std::string::npos || close <= open) return false;
  size_t i = open + 1;
  while (i < close && text[i] == ' ') ++i;
  if (i < close && (text[i] == '+' || text[i] == '-')) ++i;
  return i < close && text[i] >= '0' && text[i] <= '9';
}

// The genre name of a "TCON" text. "(17)" and "(4)Eurodisco" give the names of their numbers;
// the references "(RX)" and "(CR)" give "Remix" and "Cover"; a text without a genre number
// (a plain name such as "Eurodisco") is the genre itself.
std::string TconGenreName(const std::string& text) {
  if (HasGenreNumber(text)) return V2GenreName(TconGenreNumber(text));
  const size_t open = text.find('(');
  const size_t close = text.find(')');
  if (open != std::string::npos && close != std::string::npos && close > open) {
    const std::string ref = text.substr(open + 1, close - open - 1);
    if (ref == "RX") return "Remix";
    if (ref == "CR") return "Cover";
  }
  return text;
}

}  // namespace

void MapV2Frames() {
  for (const TV3TextFrame& f : *V3Tag->FrameList) {
    const std::string id = FieldText(reinterpret_cast<const uint8_t*>(f.FrameId), 4);
    if (id == "TIT2") FileInfo.V2Title = f.Text;
    else if (id == "TPE1") FileInfo.V2Artist = f.Text;
    else if (id == "TALB") FileInfo.V2Album = f.Text;
    else if (id == "TYER") FileInfo.V2Year = f.Text;
    else if (id == "TCON") FileInfo.V2Genre = TconGenreName(f.Text);
    else if (id == "TRCK") FileInfo.V2Track = f.Text;
  }
}

bool ReadV2Tag(FileReadPort& files, const std::string& fileName) {
  V3Tag->Present = false;
  V3Tag->Size = 0;
  V3Tag->Skipped = false;
  V3Tag->SkippedSize = 0;
  FreeFrameList(V3Tag->FrameList);
  V3Tag->FrameList = new TV3FrameList;
  if (!CheckV2Header(files, fileName)) return false;
  ReadV2Frames(files, fileName);
  MapV2Frames();
  return true;
}

}  // namespace brsm

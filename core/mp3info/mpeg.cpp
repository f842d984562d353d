// The MPEG audio frame header at the start of the audio, the Xing VBR header in that first
// frame, and the bit rate, play time and frame count worked out from them.
#include <cmath>
#include <memory>

#include "brasmolt/mp3info.h"
#include "mp3io.h"

namespace brsm {
namespace {

// Every product and quotient is rounded to double precision as it is made, also where the
// compiler would keep more (the x87 unit of a 32-bit build), so every build gives the same
// figures.
double D(double x) {
  volatile double v = x;
  return v;
}

// Saturating conversion of a non-negative, already rounded value.
uint64_t ToU64(double x) {
  if (!(x > 0)) return 0;
  if (x >= 18446744073709549568.0) return UINT64_MAX;
  return static_cast<uint64_t>(x);
}

uint32_t ToU32(double x) {
  const uint64_t v = ToU64(x);
  return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// kbit/s by [MPEG-1?][layer 1..3 as Layer I..III][index 1..14].
const uint16_t kMpeg1Rates[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
};
const uint16_t kMpeg2Rates[3][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // Layer III
};

}  // namespace

double RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

bool DecodeMpegHeader(const uint8_t b[4], MpegHeader* h) {
  h->Sync = static_cast<uint32_t>(b[0]) << 4 | static_cast<uint32_t>(b[1] >> 4);
  h->Version = (b[1] >> 3) & 1;
  h->Layer = (b[1] >> 1) & 3;
  h->Protection = b[1] & 1;
  h->BitRateIndex = b[2] >> 4;
  h->SampleRateIndex = (b[2] >> 2) & 3;
  h->Padding = (b[2] >> 1) & 1;
  h->Private = b[2] & 1;
  h->ChannelMode = b[3] >> 6;
  h->ModeExtension = (b[3] >> 4) & 3;
  h->Copyright = (b[3] >> 3) & 1;
  h->Original = (b[3] >> 2) & 1;
  h->Emphasis = b[3] & 3;
  return h->Sync == 0xFFF;
}

uint32_t SampleRateOf(int version, int index) {
  static const uint32_t kRates[2][4] = {{22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
  if (version < 0 || version > 1 || index < 0 || index > 3) return 0;
  return kRates[version][index];
}

uint32_t BitRateOf(int version, int layer, int index) {
  if (layer < 1 || layer > 3 || index < 1 || index > 14 || version < 0 || version > 1) return 0;
  const int row = 3 - layer;  // layer field 3 is Layer I
  return version == 1 ? kMpeg1Rates[row][index] : kMpeg2Rates[row][index];
}

uint32_t FrameSizeCoefficient(int version, int layer) {
  switch (layer) {
    case 3: return 48000;                            // Layer I: 384 samples, 4-byte slots
    case 2: return 144000;                           // Layer II: 1152 samples
    case 1: return version == 1 ? 144000 : 72000;    // Layer III: 1152 or 576 samples
    default: return 0;
  }
}

int FindXing(const uint8_t* data, size_t n) {
  for (size_t i = 0; i <= 251 && i + 4 <= n; ++i) {
    if (data[i] == 'X' && data[i + 1] == 'i' && data[i + 2] == 'n' && data[i + 3] == 'g')
      return static_cast<int>(i);
  }
  return -1;
}

bool ReadStreamInfo(FileReadPort& files, const std::string& fileName) {
  TFileInfo& fi = FileInfo;
  // S is also the size of a tag of version 2 or 4, which was passed over unread: the audio after
  // it is placed and timed as behind a version-3 tag of that size.
  const uint32_t S = V3Tag ? AudioTagSize(*V3Tag) : 0;
  const uint32_t T1 = fi.HasV1Tag ? 128u : 0u;
  const bool afterTag = fi.HasV2Tag || (V3Tag && V3Tag->Skipped);
  const uint64_t audioStart = afterTag ? static_cast<uint64_t>(S) + 10 : 0;

  uint32_t frames = 0;
  bool vbr = false;
  uint8_t b[4];
  {
    std::unique_ptr<InFile> in = files.OpenRead(fileName);
    if (!in) return false;
    if (!in->Seek(audioStart)) return false;
    uint8_t head[255];
    const size_t got = ReadFull(*in, head, sizeof head);
    const int x = FindXing(head, got);
    if (x > 0) {  // a match at offset 0 counts as none
      vbr = true;
      uint8_t xing[8];
      if (!in->Seek(audioStart + static_cast<uint64_t>(x) + 4)) return false;
      if (ReadFull(*in, xing, sizeof xing) != sizeof xing) return false;
      frames = (Be32(xing) & 1) ? Be32(xing + 4) : 0;
      if (frames == 0) return false;
    }
    if (!in->Seek(audioStart)) return false;
    if (ReadFull(*in, b, sizeof b) != sizeof b) return false;
  }
  MpegHeader h;
  if (!DecodeMpegHeader(b, &h)) return false;

  fi.SampleRate = SampleRateOf(h.Version, h.SampleRateIndex);
  fi.Original = h.Original == 1;
  fi.Copyright = h.Copyright == 1;
  fi.Stereo = h.ChannelMode != 3;
  if (fi.SampleRate == 0) return false;

  // Bytes of audio: the file less the ID3v2 tag and the ID3v1 tag, a 32-bit difference.
  const uint32_t audioBytes = fi.FileSize - S - T1;
  const double coefficient = FrameSizeCoefficient(h.Version, h.Layer);
  if (coefficient == 0) return false;  // reserved layer
  double rate;
  if (vbr) {
    // The average frame size gives the average bit rate.
    rate = RoundHalfEven(D(D(D(static_cast<double>(audioBytes) / frames) * fi.SampleRate) /
                           coefficient));
  } else {
    rate = BitRateOf(h.Version, h.Layer, h.BitRateIndex);
  }
  if (rate == 0) return false;

  fi.BitRate = static_cast<uint16_t>(ToU64(rate) & 0xFFFF);
  fi.Duration = ToU32(RoundHalfEven(D(D(D(static_cast<double>(audioBytes) * 8) / 1000) / rate)));
  fi.Vbr = vbr;
  if (vbr) {
    fi.Frames = frames;
  } else {
    const double frameBytes = D(D(rate * coefficient) / fi.SampleRate);
    fi.Frames = ToU32(RoundHalfEven(D(static_cast<double>(audioBytes) / frameBytes)));
  }
  return true;
}

}  // namespace brsm

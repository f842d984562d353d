#include "tag_title.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace brsm::cli {
namespace {

uint32_t Plain32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Four 7-bit groups, most significant first.
uint32_t SyncSafe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] & 127) << 21 | static_cast<uint32_t>(p[1] & 127) << 14 |
         static_cast<uint32_t>(p[2] & 127) << 7 | static_cast<uint32_t>(p[3] & 127);
}

// Drops the zero byte that unsynchronisation puts after every 0xFF.
std::string Resynchronised(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  bool afterFF = false;
  for (char c : bytes) {
    if (afterFF && c == '\0') {
      afterFF = false;
      continue;
    }
    afterFF = static_cast<unsigned char>(c) == 0xFF;
    out += c;
  }
  return out;
}

// The bytes of a tag after its 10-byte header, in order and never beyond the tag's end. In a
// version-3 tag that is unsynchronised as a whole, the zero bytes after 0xFF are dropped on the
// way, so sizes count the bytes as they were before unsynchronisation.
class TagStream {
 public:
  TagStream(InFile& in, uint64_t end, bool unsync) : in_(in), end_(end), unsync_(unsync) {}

  // Up to n bytes; fewer at the end of the tag or of the file, or after a failed read.
  size_t Read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n && Fill()) {
      const uint8_t b = buf_[at_++];
      if (unsync_ && afterFF_ && b == 0) {
        afterFF_ = false;
        continue;
      }
      afterFF_ = b == 0xFF;
      out[done++] = b;
    }
    return done;
  }

  // Passes over n bytes: by seeking, or, where unsynchronisation hides where they end, by
  // reading them. False when the tag or the file ends first.
  bool Skip(uint64_t n) {
    if (unsync_) {
      uint8_t scrap[4096];
      while (n > 0) {
        const size_t want = n < sizeof scrap ? static_cast<size_t>(n) : sizeof scrap;
        if (Read(scrap, want) != want) return false;
        n -= want;
      }
      return true;
    }
    const size_t buffered = have_ - at_;
    if (n <= buffered) {
      at_ += static_cast<size_t>(n);
      return true;
    }
    n -= buffered;
    at_ = have_;
    if (n > end_ - pos_) {
      pos_ = end_;
      return false;
    }
    pos_ += n;
    return in_.Seek(pos_);
  }

 private:
  bool Fill() {
    if (at_ < have_) return true;
    if (done_ || pos_ >= end_) return false;
    const uint64_t left = end_ - pos_;
    const size_t want = left < sizeof buf_ ? static_cast<size_t>(left) : sizeof buf_;
    size_t got = 0;
    if (!in_.Read(buf_, want, &got) || got == 0) {
      done_ = true;  // a read that gave nothing is not repeated
      return false;
    }
    at_ = 0;
    have_ = got;
    pos_ += got;
    return true;
  }

  InFile& in_;
  uint64_t pos_ = 10;  // the file position of the next byte to be read into the buffer
  const uint64_t end_;
  const bool unsync_;
  bool afterFF_ = false;
  bool done_ = false;
  uint8_t buf_[4096];
  size_t at_ = 0, have_ = 0;
};

// UTF-16 up to its first zero unit, as UTF-8. A byte-order mark at the start decides the byte
// order; without one, `bigEndian` does. False for a surrogate without its partner.
bool Utf16ToUtf8(const std::string& bytes, bool bigEndian, std::string* out) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size() & ~static_cast<size_t>(1);
  size_t i = 0;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    bigEndian = false;
    i = 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    bigEndian = true;
    i = 2;
  }
  auto unit = [&](size_t at) -> uint32_t {
    return bigEndian ? (static_cast<uint32_t>(b[at]) << 8 | b[at + 1])
                     : (static_cast<uint32_t>(b[at + 1]) << 8 | b[at]);
  };
  out->clear();
  for (; i < n; i += 2) {
    uint32_t code = unit(i);
    if (code == 0) break;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (n - i < 4) return false;
      const uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(code, out);
  }
  return true;
}

// The text of a title frame's data, after what the frame's flags put before it.
bool FrameText(std::string data, uint8_t flags, bool v4, bool tagUnsync, const TextCodec& codec,
               std::string* text) {
  size_t before = 0;
  bool unsync = false;
  if (v4) {
    if (flags & 0x0C) return false;  // compressed or encrypted
    if (flags & 0x40) before += 1;   // group identity
    if (flags & 0x01) before += 4;   // data length
    unsync = tagUnsync || (flags & 0x02) != 0;
  } else {
    if (flags & 0xC0) return false;  // compressed or encrypted
    if (flags & 0x20) before += 1;   // group identity
  }
  if (before > data.size()) return false;
  data.erase(0, before);
  if (unsync) data = Resynchronised(data);
  return DecodeTextFrame(data, codec, text);
}

}  // namespace

bool DecodeTextFrame(const std::string& data, const TextCodec& codec, std::string* text) {
  if (data.empty()) return false;
  const std::string body = data.substr(1);
  std::string utf8;
  switch (data[0]) {
    case 0:
      *text = body.substr(0, body.find('\0'));
      return true;
    case 1:
      if (!Utf16ToUtf8(body, false, &utf8)) return false;
      break;
    case 2:
      if (!Utf16ToUtf8(body, true, &utf8)) return false;
      break;
    case 3:
      utf8 = body.substr(0, body.find('\0'));
      if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) utf8.erase(0, 3);
      if (!IsUtf8(utf8)) return false;
      break;
    default:
      return false;
  }
  return codec.FromUtf8(utf8, text);
}

bool ReadTagTitle(FileReadPort& files, const std::string& path, const TextCodec& codec,
                  std::string* title) {
  std::unique_ptr<InFile> in = files.OpenRead(path);
  if (!in) return false;
  uint8_t h[10];
  size_t got = 0;
  for (size_t n = 0; got < sizeof h; got += n)
    if (!in->Read(h + got, sizeof h - got, &n) || n == 0) return false;
  if (std::memcmp(h, "ID3", 3) != 0 || (h[3] != 3 && h[3] != 4)) return false;
  const bool v4 = h[3] == 4;
  const bool unsync = (h[5] & 0x80) != 0;
  TagStream tag(*in, 10 + static_cast<uint64_t>(SyncSafe32(h + 6)), unsync && !v4);
  if (h[5] & 0x40) {
    // The extended header: in version 3 its size leaves out its own four bytes, in version 4
    // it counts them and is coded in 7-bit groups.
    uint8_t e[4];
    if (tag.Read(e, sizeof e) != sizeof e) return false;
    if (v4) {
      const uint32_t n = SyncSafe32(e);
      if (n < 6 || !tag.Skip(n - 4)) return false;
    } else if (!tag.Skip(Plain32(e))) {
      return false;
    }
  }
  for (size_t frames = 0; frames < kMaxTitleWalkFrames; ++frames) {
    uint8_t fh[10];
    if (tag.Read(fh, sizeof fh) != sizeof fh) return false;
    if (fh[0] == 0) return false;  // the padding
    const uint32_t size = v4 ? SyncSafe32(fh + 4) : Plain32(fh + 4);
    if (size == 0) return false;
    if (std::memcmp(fh, "TIT2", 4) != 0) {
      if (!tag.Skip(size)) return false;
      continue;
    }
    std::string data(size < kMaxTitleFrame ? size : kMaxTitleFrame, '\0');
    data.resize(tag.Read(reinterpret_cast<uint8_t*>(&data[0]), data.size()));
    return FrameText(data, fh[9], v4, unsync && v4, codec, title);
  }
  return false;
}

}  // namespace brsm::cli

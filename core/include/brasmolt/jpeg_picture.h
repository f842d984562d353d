// JPEG pictures decoded with libjpeg into the memory layout of a 24-bit Windows DIB, so that the
// Windows side only has to copy the bytes into a bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brsm {

// A decoded picture: rows from top to bottom, three bytes a pixel in the order blue, green, red,
// each row padded with zero bytes to a multiple of four bytes.
struct DibPicture {
  int width = 0;
  int height = 0;
  size_t stride = 0;  // bytes from one row to the next
  std::vector<uint8_t> bits;
  // libjpeg's warnings: damaged data that it decoded anyway. A file that ends inside the scan
  // data gives one ("Premature end of JPEG file"), and the rows it could not reach are grey.
  int warnings = 0;
  std::string firstWarning;
};

// Bytes of one DIB row of `width` 24-bit pixels.
size_t DibStride(int width);

// The largest picture DecodeJpeg accepts, in pixels: larger ones are refused before anything is
// allocated for them.
constexpr uint64_t kMaxJpegPixels = 4096u * 4096u;

// Decodes a JPEG (baseline or progressive; colour or greyscale, which comes out grey in colour)
// from memory. On failure returns false, leaves *out empty and sets *error to libjpeg's message
// (e.g. "Not a JPEG file: starts with 0x54 0x68") or to ours for a picture that is too large.
bool DecodeJpeg(const void* data, size_t size, DibPicture* out, std::string* error);

}  // namespace brsm

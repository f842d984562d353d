// Small helpers shared by the readers of the MP3 information subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "brasmolt/ports.h"

namespace brsm {

// Reads until n bytes came, the file ended or a read failed; gives the count read.
inline size_t ReadFull(InFile& in, void* buf, size_t n) {
  size_t total = 0;
  while (total < n) {
    size_t got = 0;
    if (!in.Read(static_cast<uint8_t*>(buf) + total, n - total, &got) || got == 0) break;
    total += got;
  }
  return total;
}

// The bytes of a fixed-width field up to, not including, its first zero byte.
inline std::string FieldText(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

inline uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace brsm

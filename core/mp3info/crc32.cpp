// CRC-32 of ISO 3309 / IEEE 802.3 (reflected polynomial 0xEDB88320), the one zlib's crc32 gives.
//
// UpdateCrc works on the register (no inversion inside). On x86 CPUs with carry-less
// multiplication it folds 64 bytes per step; elsewhere, and for the short head and tail, it uses
// eight tables derived from the built-in byte table. Both give the same register for any input.
#include <cstring>

#include "brasmolt/mp3info.h"

#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#define BRSM_CRC_CLMUL 1
#include <cpuid.h>
#include <emmintrin.h>
#include <immintrin.h>
#include <smmintrin.h>
#include <wmmintrin.h>
#endif

namespace brsm {

const uint32_t kCrcTable[256] = {
    0x00000000, 0x77073096, 0xEE0E612C, 0x990951BA, 0x076DC419, 0x706AF48F, 0xE963A535, 0x9E6495A3,
    0x0EDB8832, 0x79DCB8A4, 0xE0D5E91E, 0x97D2D988, 0x09B64C2B, 0x7EB17CBD, 0xE7B82D07, 0x90BF1D91,
    0x1DB71064, 0x6AB020F2, 0xF3B97148, 0x84BE41DE, 0x1ADAD47D, 0x6DDDE4EB, 0xF4D4B551, 0x83D385C7,
    0x136C9856, 0x646BA8C0, 0xFD62F97A, 0x8A65C9EC, 0x14015C4F, 0x63066CD9, 0xFA0F3D63, 0x8D080DF5,
    0x3B6E20C8, 0x4C69105E, 0xD56041E4, 0xA2677172, 0x3C03E4D1, 0x4B04D447, 0xD20D85FD, 0xA50AB56B,
    0x35B5A8FA, 0x42B2986C, 0xDBBBC9D6, 0xACBCF940, 0x32D86CE3, 0x45DF5C75, 0xDCD60DCF, 0xABD13D59,
    0x26D930AC, 0x51DE003A, 0xC8D75180, 0xBFD06116, 0x21B4F4B5, 0x56B3C423, 0xCFBA9599, 0xB8BDA50F,
    0x2802B89E, 0x5F058808, 0xC60CD9B2, 0xB10BE924, 0x2F6F7C87, 0x58684C11, 0xC1611DAB, 0xB6662D3D,
    0x76DC4190, 0x01DB7106, 0x98D220BC, 0xEFD5102A, 0x71B18589, 0x06B6B51F, 0x9FBFE4A5, 0xE8B8D433,
    0x7807C9A2, 0x0F00F934, 0x9609A88E, 0xE10E9818, 0x7F6A0DBB, 0x086D3D2D, 0x91646C97, 0xE6635C01,
    0x6B6B51F4, 0x1C6C6162, 0x856530D8, 0xF262004E, 0x6C0695ED, 0x1B01A57B, 0x8208F4C1, 0xF50FC457,
    0x65B0D9C6, 0x12B7E950, 0x8BBEB8EA, 0xFCB9887C, 0x62DD1DDF, 0x15DA2D49, 0x8CD37CF3, 0xFBD44C65,
    0x4DB26158, 0x3AB551CE, 0xA3BC0074, 0xD4BB30E2, 0x4ADFA541, 0x3DD895D7, 0xA4D1C46D, 0xD3D6F4FB,
    0x4369E96A, 0x346ED9FC, 0xAD678846, 0xDA60B8D0, 0x44042D73, 0x33031DE5, 0xAA0A4C5F, 0xDD0D7CC9,
    0x5005713C, 0x270241AA, 0xBE0B1010, 0xC90C2086, 0x5768B525, 0x206F85B3, 0xB966D409, 0xCE61E49F,
    0x5EDEF90E, 0x29D9C998, 0xB0D09822, 0xC7D7A8B4, 0x59B33D17, 0x2EB40D81, 0xB7BD5C3B, 0xC0BA6CAD,
    0xEDB88320, 0x9ABFB3B6, 0x03B6E20C, 0x74B1D29A, 0xEAD54739, 0x9DD277AF, 0x04DB2615, 0x73DC1683,
    0xE3630B12, 0x94643B84, 0x0D6D6A3E, 0x7A6A5AA8, 0xE40ECF0B, 0x9309FF9D, 0x0A00AE27, 0x7D079EB1,
    0xF00F9344, 0x8708A3D2, 0x1E01F268, 0x6906C2FE, 0xF762575D, 0x806567CB, 0x196C3671, 0x6E6B06E7,
    0xFED41B76, 0x89D32BE0, 0x10DA7A5A, 0x67DD4ACC, 0xF9B9DF6F, 0x8EBEEFF9, 0x17B7BE43, 0x60B08ED5,
    0xD6D6A3E8, 0xA1D1937E, 0x38D8C2C4, 0x4FDFF252, 0xD1BB67F1, 0xA6BC5767, 0x3FB506DD, 0x48B2364B,
    0xD80D2BDA, 0xAF0A1B4C, 0x36034AF6, 0x41047A60, 0xDF60EFC3, 0xA867DF55, 0x316E8EEF, 0x4669BE79,
    0xCB61B38C, 0xBC66831A, 0x256FD2A0, 0x5268E236, 0xCC0C7795, 0xBB0B4703, 0x220216B9, 0x5505262F,
    0xC5BA3BBE, 0xB2BD0B28, 0x2BB45A92, 0x5CB36A04, 0xC2D7FFA7, 0xB5D0CF31, 0x2CD99E8B, 0x5BDEAE1D,
    0x9B64C2B0, 0xEC63F226, 0x756AA39C, 0x026D930A, 0x9C0906A9, 0xEB0E363F, 0x72076785, 0x05005713,
    0x95BF4A82, 0xE2B87A14, 0x7BB12BAE, 0x0CB61B38, 0x92D28E9B, 0xE5D5BE0D, 0x7CDCEFB7, 0x0BDBDF21,
    0x86D3D2D4, 0xF1D4E242, 0x68DDB3F8, 0x1FDA836E, 0x81BE16CD, 0xF6B9265B, 0x6FB077E1, 0x18B74777,
    0x88085AE6, 0xFF0F6A70, 0x66063BCA, 0x11010B5C, 0x8F659EFF, 0xF862AE69, 0x616BFFD3, 0x166CCF45,
    0xA00AE278, 0xD70DD2EE, 0x4E048354, 0x3903B3C2, 0xA7672661, 0xD06016F7, 0x4969474D, 0x3E6E77DB,
    0xAED16A4A, 0xD9D65ADC, 0x40DF0B66, 0x37D83BF0, 0xA9BCAE53, 0xDEBB9EC5, 0x47B2CF7F, 0x30B5FFE9,
    0xBDBDF21C, 0xCABAC28A, 0x53B39330, 0x24B4A3A6, 0xBAD03605, 0xCDD70693, 0x54DE5729, 0x23D967BF,
    0xB3667A2E, 0xC4614AB8, 0x5D681B02, 0x2A6F2B94, 0xB40BBE37, 0xC30C8EA1, 0x5A05DF1B, 0x2D02EF8D,
};

namespace {

// Tables for eight bytes at a time: kSlice[k][b] is the register change of byte b followed by k
// zero bytes.
struct SliceTables {
  uint32_t t[8][256];
  SliceTables() {
    for (int b = 0; b < 256; ++b) t[0][b] = kCrcTable[b];
    for (int k = 1; k < 8; ++k)
      for (int b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ kCrcTable[t[k - 1][b] & 0xFF];
  }
};

const SliceTables& Slices() {
  static const SliceTables tables;
  return tables;
}

uint32_t Load32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t UpdateSliced(uint32_t reg, const uint8_t* p, size_t n) {
  const auto& t = Slices().t;
  while (n >= 8) {
    uint32_t lo = Load32LE(p) ^ reg;
    uint32_t hi = Load32LE(p + 4);
    reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) reg = (reg >> 8) ^ kCrcTable[(reg ^ *p++) & 0xFF];
  return reg;
}

#ifdef BRSM_CRC_CLMUL

bool DetectClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const unsigned kPclmul = 1u << 1, kSse41 = 1u << 19;
  return (c & kPclmul) && (c & kSse41);
}

// Folds n bytes (n >= 64, a multiple of 16) into the register by carry-less multiplication:
// eight (or four) 128-bit lanes folded 128 (or 64) bytes at a time, then folded into one lane,
// reduced to 64 bits and by Barrett reduction to 32. The constants are x^k mod P for the
// reflected polynomial, bit-reflected and shifted left by one.
__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Folds the four lanes x1..x4 (the 64 bytes before buf, already folded) with the remaining n
// bytes (a multiple of 16) and reduces them to the 32-bit register.
__attribute__((target("pclmul,sse4.1"))) inline uint32_t FoldTail(__m128i x1, __m128i x2,
                                                                 __m128i x3, __m128i x4,
                                                                 const uint8_t* buf, size_t n) {
  alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4ull, 0x01c6e41596ull};  // x^(512+-32)
  alignas(16) static const uint64_t k3k4[2] = {0x01751997d0ull, 0x00ccaa009eull};  // x^(128+-32)
  alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124ull, 0x0000000000ull};  // x^64
  alignas(16) static const uint64_t poly[2] = {0x01db710641ull, 0x01f7011641ull};  // P', mu

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  while (n >= 64) {
    x1 = _mm_xor_si128(Fold(x1, k), load(buf + 0x00));
    x2 = _mm_xor_si128(Fold(x2, k), load(buf + 0x10));
    x3 = _mm_xor_si128(Fold(x3, k), load(buf + 0x20));
    x4 = _mm_xor_si128(Fold(x4, k), load(buf + 0x30));
    buf += 64;
    n -= 64;
  }

  // Four lanes into one.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = _mm_xor_si128(Fold(x1, k), x2);
  x1 = _mm_xor_si128(Fold(x1, k), x3);
  x1 = _mm_xor_si128(Fold(x1, k), x4);

  // Remaining 16-byte blocks.
  while (n >= 16) {
    x1 = _mm_xor_si128(Fold(x1, k), load(buf));
    buf += 16;
    n -= 16;
  }

  // 128 bits to 64.
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask32);
  x1 = _mm_clmulepi64_si128(x1, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_and_si128(x1, mask32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x10);
  x2 = _mm_and_si128(x2, mask32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmul(uint32_t reg, const uint8_t* buf,
                                                              size_t n) {
  alignas(16) static const uint64_t k8[2] = {0x01e88ef372ull, 0x014a7fe880ull};  // x^(1024+-32)
  alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4ull, 0x01c6e41596ull};  // x^(512+-32)
  __m128i x1 = load(buf + 0x00);
  __m128i x2 = load(buf + 0x10);
  __m128i x3 = load(buf + 0x20);
  __m128i x4 = load(buf + 0x30);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
  if (n >= 256) {
    // Eight lanes: more products in flight than the multiplier's latency allows with four.
    __m128i x5 = load(buf + 0x40);
    __m128i x6 = load(buf + 0x50);
    __m128i x7 = load(buf + 0x60);
    __m128i x8 = load(buf + 0x70);
    buf += 128;
    n -= 128;
    const __m128i kk = _mm_load_si128(reinterpret_cast<const __m128i*>(k8));
    while (n >= 128) {
      x1 = _mm_xor_si128(Fold(x1, kk), load(buf + 0x00));
      x2 = _mm_xor_si128(Fold(x2, kk), load(buf + 0x10));
      x3 = _mm_xor_si128(Fold(x3, kk), load(buf + 0x20));
      x4 = _mm_xor_si128(Fold(x4, kk), load(buf + 0x30));
      x5 = _mm_xor_si128(Fold(x5, kk), load(buf + 0x40));
      x6 = _mm_xor_si128(Fold(x6, kk), load(buf + 0x50));
      x7 = _mm_xor_si128(Fold(x7, kk), load(buf + 0x60));
      x8 = _mm_xor_si128(Fold(x8, kk), load(buf + 0x70));
      buf += 128;
      n -= 128;
    }
    // Eight lanes into four: the first four move forward onto the last four.
    const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    x1 = _mm_xor_si128(Fold(x1, k), x5);
    x2 = _mm_xor_si128(Fold(x2, k), x6);
    x3 = _mm_xor_si128(Fold(x3, k), x7);
    x4 = _mm_xor_si128(Fold(x4, k), x8);
  } else {
    buf += 64;
    n -= 64;
  }
  return FoldTail(x1, x2, x3, x4, buf, n);
}

// The same with 512-bit registers (four 128-bit lanes each) where the CPU and the system have
// them: four registers folded 256 bytes at a time, then into one register, whose four lanes go on
// as above. Needs n >= 256.
#define BRSM_AVX512_TARGET "avx512f,vpclmulqdq,pclmul,sse4.1"
__attribute__((target(BRSM_AVX512_TARGET))) inline __m512i Fold512(__m512i z, __m512i k) {
  return _mm512_xor_si512(_mm512_clmulepi64_epi128(z, k, 0x00), _mm512_clmulepi64_epi128(z, k, 0x11));
}

__attribute__((target(BRSM_AVX512_TARGET))) uint32_t FoldVpclmul(uint32_t reg, const uint8_t* buf,
                                                                 size_t n) {
  const __m512i k2048 = _mm512_set_epi64(0x01322d1430ll, 0x011542778all, 0x01322d1430ll,
                                         0x011542778all, 0x01322d1430ll, 0x011542778all,
                                         0x01322d1430ll, 0x011542778all);  // x^(2048+-32)
  const __m512i k512 = _mm512_set_epi64(0x01c6e41596ll, 0x0154442bd4ll, 0x01c6e41596ll,
                                        0x0154442bd4ll, 0x01c6e41596ll, 0x0154442bd4ll,
                                        0x01c6e41596ll, 0x0154442bd4ll);  // x^(512+-32)
  __m512i z0 = _mm512_loadu_si512(buf + 0x00);
  __m512i z1 = _mm512_loadu_si512(buf + 0x40);
  __m512i z2 = _mm512_loadu_si512(buf + 0x80);
  __m512i z3 = _mm512_loadu_si512(buf + 0xC0);
  z0 = _mm512_xor_si512(z0, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
  buf += 256;
  n -= 256;
  while (n >= 256) {
    z0 = _mm512_xor_si512(Fold512(z0, k2048), _mm512_loadu_si512(buf + 0x00));
    z1 = _mm512_xor_si512(Fold512(z1, k2048), _mm512_loadu_si512(buf + 0x40));
    z2 = _mm512_xor_si512(Fold512(z2, k2048), _mm512_loadu_si512(buf + 0x80));
    z3 = _mm512_xor_si512(Fold512(z3, k2048), _mm512_loadu_si512(buf + 0xC0));
    buf += 256;
    n -= 256;
  }
  z0 = _mm512_xor_si512(Fold512(z0, k512), z1);
  z0 = _mm512_xor_si512(Fold512(z0, k512), z2);
  z0 = _mm512_xor_si512(Fold512(z0, k512), z3);
  alignas(64) __m128i lanes[4];
  _mm512_store_si512(lanes, z0);
  return FoldTail(lanes[0], lanes[1], lanes[2], lanes[3], buf, n);
}

bool DetectVpclmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const unsigned kOsXsave = 1u << 27;
  if (!(c & kOsXsave)) return false;
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  (void)hi;
  if ((lo & 0xE6) != 0xE6) return false;  // the system saves SSE, AVX and AVX-512 state
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const unsigned kAvx512f = 1u << 16, kVpclmul = 1u << 10;
  return (b & kAvx512f) && (c & kVpclmul);
}

const bool kHaveClmul = DetectClmul();
const bool kHaveVpclmul = kHaveClmul && DetectVpclmul();

#endif

}  // namespace

uint32_t UpdateCrcBytewise(uint32_t reg, const void* buf, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  while (n--) reg = (reg >> 8) ^ kCrcTable[(reg ^ *p++) & 0xFF];
  return reg;
}

uint32_t UpdateCrcTable(uint32_t reg, const void* buf, size_t n) {
  return UpdateSliced(reg, static_cast<const uint8_t*>(buf), n);
}

const char* CrcMethod() {
#ifdef BRSM_CRC_CLMUL
  if (kHaveVpclmul) return "512-bit carry-less multiply";
  if (kHaveClmul) return "carry-less multiply";
#endif
  return "tables";
}

bool CrcUsesClmul() {
#ifdef BRSM_CRC_CLMUL
  return kHaveClmul;
#else
  return false;
#endif
}

uint32_t UpdateCrcUpTo(uint32_t reg, const void* buf, size_t n, unsigned widestBits) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
#ifdef BRSM_CRC_CLMUL
  if (n >= 64 && kHaveClmul && widestBits >= 128) {
    size_t folded = n & ~static_cast<size_t>(15);
    reg = folded >= 512 && kHaveVpclmul && widestBits >= 512 ? FoldVpclmul(reg, p, folded)
                                                             : FoldClmul(reg, p, folded);
    p += folded;
    n -= folded;
  }
#else
  (void)widestBits;
#endif
  return UpdateSliced(reg, p, n);
}

uint32_t UpdateCrc(uint32_t reg, const void* buf, size_t n) {
  return UpdateCrcUpTo(reg, buf, n, 512);
}

}  // namespace brsm

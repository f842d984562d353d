// The JPEG decoder against an independent decode: djpeg (libjpeg-turbo-progs) writes the same
// files as PPM, and every pixel must agree, in DIB order (blue, green, red) with zeroed row
// padding. Then the broken inputs: each is refused with libjpeg's message, or, cut inside the
// scan data, decoded with a warning and grey rows.
#include "brasmolt/jpeg_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using brsm::DecodeJpeg;
using brsm::DibPicture;

const std::string kSource = BRSM_SOURCE_DIR;
const std::string kAboutPicture = kSource + "/win32/plugin/about.jpg";
const std::string kFixtures = kSource + "/tests/fixtures/about/";

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// djpeg's decode of a file, always as RGB (a greyscale file too).
bool Djpeg(const std::string& path, Ppm* out, std::string* why) {
  std::string cmd = "djpeg -rgb -ppm '" + path + "' 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    *why = "cannot run djpeg";
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) data.insert(data.end(), buf, buf + n);
  int rc = ::pclose(p);
  int maxval = 0, used = 0;
  std::string head(data.begin(), data.begin() + std::min<size_t>(data.size(), 64));
  if (rc != 0 ||
      std::sscanf(head.c_str(), "P6 %d %d %d%n", &out->width, &out->height, &maxval, &used) != 3 ||
      maxval != 255) {
    *why = "djpeg failed on " + path + " (is libjpeg-turbo-progs installed?)";
    return false;
  }
  out->rgb.assign(data.begin() + used + 1, data.end());  // one white-space byte ends the header
  if (out->rgb.size() != static_cast<size_t>(out->width) * out->height * 3) {
    *why = "short djpeg output";
    return false;
  }
  return true;
}

DibPicture Decode(const std::vector<uint8_t>& bytes) {
  DibPicture pic;
  std::string error;
  EXPECT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), &pic, &error)) << error;
  return pic;
}

// Every pixel and every padding byte; stops at the first difference.
void ExpectSameAsDjpeg(const DibPicture& pic, const Ppm& ref) {
  ASSERT_EQ(pic.width, ref.width);
  ASSERT_EQ(pic.height, ref.height);
  ASSERT_EQ(pic.stride % 4, 0u);
  ASSERT_GE(pic.stride, static_cast<size_t>(pic.width) * 3);
  ASSERT_LT(pic.stride, static_cast<size_t>(pic.width) * 3 + 4);
  ASSERT_EQ(pic.bits.size(), pic.stride * pic.height);
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t* row = pic.bits.data() + pic.stride * y;
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* want = ref.rgb.data() + (static_cast<size_t>(y) * ref.width + x) * 3;
      ASSERT_TRUE(row[x * 3] == want[2] && row[x * 3 + 1] == want[1] && row[x * 3 + 2] == want[0])
          << "pixel " << x << "," << y << ": got BGR " << +row[x * 3] << " " << +row[x * 3 + 1]
          << " " << +row[x * 3 + 2] << ", djpeg RGB " << +want[0] << " " << +want[1] << " "
          << +want[2];
    }
    for (size_t i = static_cast<size_t>(pic.width) * 3; i < pic.stride; ++i)
      ASSERT_EQ(row[i], 0) << "padding byte " << i << " of row " << y;
  }
}

struct DecodeCase {
  const char* name;
  std::string path;
  int width, height;
};

TEST(JpegPicture, DecodesLikeDjpeg) {
  const DecodeCase cases[] = {
      {"the about picture", kAboutPicture, 280, 231},
      {"odd width (rows padded)", kFixtures + "odd_width.jpg", 37, 21},
      {"odd width, greyscale", kFixtures + "odd_width_gray.jpg", 37, 21},
      {"odd width, progressive", kFixtures + "odd_width_progressive.jpg", 37, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ppm ref;
    std::string why;
    ASSERT_TRUE(Djpeg(c.path, &ref, &why)) << why;
    DibPicture pic = Decode(ReadAll(c.path));
    EXPECT_EQ(pic.width, c.width);
    EXPECT_EQ(pic.height, c.height);
    EXPECT_EQ(pic.warnings, 0);
    ExpectSameAsDjpeg(pic, ref);
  }
}

TEST(JpegPicture, GreyscaleComesOutGrey) {
  DibPicture pic = Decode(ReadAll(kFixtures + "odd_width_gray.jpg"));
  ASSERT_EQ(pic.width, 37);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* p = pic.bits.data() + pic.stride * y + x * 3;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
    }
}

// The about picture with the width and height of its frame header replaced.
std::vector<uint8_t> WithSize(std::vector<uint8_t> jpeg, unsigned width, unsigned height) {
  for (size_t i = 2; i + 9 < jpeg.size();) {
    if (jpeg[i] != 0xFF) break;
    const uint8_t marker = jpeg[i + 1];
    const size_t length = jpeg[i + 2] << 8 | jpeg[i + 3];
    if (marker == 0xC0 || marker == 0xC2) {
      jpeg[i + 5] = height >> 8, jpeg[i + 6] = height & 0xFF;
      jpeg[i + 7] = width >> 8, jpeg[i + 8] = width & 0xFF;
      return jpeg;
    }
    i += 2 + length;
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(JpegPicture, RefusesWhatItCannotDecode) {
  const std::vector<uint8_t> about = ReadAll(kAboutPicture);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // null: any message of libjpeg's
  } cases[] = {
      {"nothing", {}, "Empty input file"},
      {"not a JPEG at all", ReadAll(kFixtures + "not_a_jpeg.jpg"),
       "Not a JPEG file: starts with 0x54 0x68"},
      {"only the start-of-image marker", {0xFF, 0xD8}, nullptr},
      {"cut inside the headers", ReadAll(kFixtures + "cut_in_headers.jpg"), nullptr},
      {"a header claiming 60000 by 60000 pixels", WithSize(about, 60000, 60000),
       "JPEG image too large (60000 x 60000 pixels)"},
      {"a header claiming 4097 by 4096 pixels", WithSize(about, 4097, 4096),
       "JPEG image too large (4097 x 4096 pixels)"},
      {"a header claiming no width", WithSize(about, 0, 231), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DibPicture pic;
    pic.width = 99;  // whatever was there before is cleared
    std::string error;
    EXPECT_FALSE(DecodeJpeg(c.bytes.data(), c.bytes.size(), &pic, &error));
    if (c.message)
      EXPECT_EQ(error, c.message);
    else
      EXPECT_FALSE(error.empty());
    EXPECT_EQ(pic.width, 0);
    EXPECT_EQ(pic.height, 0);
    EXPECT_TRUE(pic.bits.empty());
  }
}

// A file cut inside the scan data is damaged, not broken: libjpeg warns, decodes what is there
// and fills the rest with grey.
TEST(JpegPicture, CutInsideTheScanDecodesWithGreyRest) {
  const std::vector<uint8_t> whole = ReadAll(kAboutPicture);
  const DibPicture full = Decode(whole);
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
  DibPicture pic;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(cut.data(), cut.size(), &pic, &error)) << error;
  EXPECT_EQ(pic.width, 280);
  EXPECT_EQ(pic.height, 231);
  EXPECT_GE(pic.warnings, 1);
  EXPECT_EQ(pic.firstWarning, "Premature end of JPEG file");
  // The first block rows came before the cut; the last row came after it.
  for (size_t i = 0; i < pic.stride * 8; ++i) ASSERT_EQ(pic.bits[i], full.bits[i]) << i;
  const uint8_t* last = pic.bits.data() + pic.stride * (pic.height - 1);
  for (int i = 0; i < pic.width * 3; ++i) ASSERT_EQ(last[i], 128) << i;
}

}  // namespace

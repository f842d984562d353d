#include "brasmolt/jpeg_picture.h"

#include <jpeglib.h>

#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <new>
#include <utility>

namespace brsm {
namespace {

// libjpeg reports a fatal error through error_exit, which must not return. Ours jumps back to
// DecodeJpeg; only libjpeg's own C frames lie between, so no C++ object is skipped.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char firstWarning[JMSG_LENGTH_MAX];
};

ErrorManager* ManagerOf(j_common_ptr cinfo) { return reinterpret_cast<ErrorManager*>(cinfo->err); }

void ErrorExit(j_common_ptr cinfo) {
  ErrorManager* err = ManagerOf(cinfo);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// The standard emit_message counts the warnings and hands the first to output_message, which
// would print it on stderr: keep it instead.
void KeepMessage(j_common_ptr cinfo) {
  ErrorManager* err = ManagerOf(cinfo);
  if (!err->firstWarning[0]) (*cinfo->err->format_message)(cinfo, err->firstWarning);
}

}  // namespace

size_t DibStride(int width) {
  return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
}

bool DecodeJpeg(const void* data, size_t size, DibPicture* out, std::string* error) {
  *out = DibPicture();
  if (size > ULONG_MAX) {  // jpeg_mem_src takes an unsigned long, 32 bits on Windows
    *error = "JPEG data too large";
    return false;
  }
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  err.message[0] = err.firstWarning[0] = '\0';
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = KeepMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    *out = DibPicture();
    *error = err.message;
    return false;
  }
  jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const uint64_t pixels = static_cast<uint64_t>(cinfo.image_width) * cinfo.image_height;
  if (pixels > kMaxJpegPixels) {
    char text[96];
    std::snprintf(text, sizeof text, "JPEG image too large (%u x %u pixels)",
                  static_cast<unsigned>(cinfo.image_width),
                  static_cast<unsigned>(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
    *error = text;
    return false;
  }
  // Plain RGB, swapped into DIB order below: every libjpeg has it, and it turns a greyscale
  // picture into grey pixels.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    *error = "Unsupported JPEG colour layout";
    return false;
  }
  out->width = static_cast<int>(cinfo.output_width);
  out->height = static_cast<int>(cinfo.output_height);
  out->stride = DibStride(out->width);
  try {
    out->bits.assign(out->stride * static_cast<size_t>(out->height), 0);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&cinfo);
    *out = DibPicture();
    *error = "Not enough memory for the JPEG image";
    return false;
  }
  uint8_t* bits = out->bits.data();
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = bits + out->stride * cinfo.output_scanline;
    // A memory source never suspends: every call gives a row, grey ones past a premature end.
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(&cinfo);
  out->warnings = static_cast<int>(err.pub.num_warnings);
  out->firstWarning = err.firstWarning;
  jpeg_destroy_decompress(&cinfo);

  for (int y = 0; y < out->height; ++y) {
    uint8_t* p = bits + out->stride * static_cast<size_t>(y);
    for (int x = 0; x < out->width; ++x, p += 3) std::swap(p[0], p[2]);
  }
  return true;
}

}  // namespace brsm

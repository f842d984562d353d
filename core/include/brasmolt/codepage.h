// Texts between UTF-8 and the 8-bit ANSI code pages that the play list holds its titles and paths
// in. A TextCodec is the port: portable tables for the Windows code pages 1250 to 1258 here, the
// system's own ANSI code page through Windows (win32/common).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brsm {

class TextCodec {
 public:
  virtual ~TextCodec() = default;
  // The code page's name for messages ("windows-1252").
  virtual std::string Name() const = 0;
  // Its number, as a play list's header records it: 1250 to 1258, 65001 for UTF-8.
  virtual uint32_t Number() const = 0;
  // UTF-8 to the code page. False when the text is not UTF-8 or holds a character that the code
  // page cannot hold; *out is then unspecified.
  virtual bool FromUtf8(const std::string& utf8, std::string* out) const = 0;
  // The code page to UTF-8; every byte has a character.
  virtual std::string ToUtf8(const std::string& text) const = 0;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsUtf8(const std::string& text);
// Appends the UTF-8 form of a code point.
void AppendUtf8(uint32_t code, std::string* out);

// A code page by name: "1252", "cp1252", "windows-1252" (any letter case) and the same for 1250
// to 1258; "utf-8", "utf8" or "65001" keeps UTF-8 as it is. Null for any other name.
std::unique_ptr<TextCodec> FindCodePage(const std::string& name);
// The names FindCodePage knows, for a usage text.
const char* KnownCodePages();

}  // namespace brsm

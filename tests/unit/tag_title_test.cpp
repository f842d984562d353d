// The terminal tool's reader of tag titles: the walk over tags of versions 3 and 4 and the
// decoding of the title frame by its encoding byte into the play list's code page.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "brasmolt/codepage.h"
#include "mem_file_port.h"
#include "tag_title.h"

namespace {

using Bytes = std::string;

// Big-endian, high byte first; each cast keeps the low eight bits of its shift, so 205 gives 00 00
// 00 CD.
Bytes Plain(uint32_t v) {
  return Bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
               static_cast<char>(v)};
}
// Seven bits go in each byte, so the top bit stays clear and 205 becomes 00 00 01 4D. Bits above
// the 28th are dropped, which limits a size to 268435455.
Bytes SyncSafe(uint32_t v) {
  return Bytes{static_cast<char>((v >> 21) & 127), static_cast<char>((v >> 14) & 127),
               static_cast<char>((v >> 7) & 127), static_cast<char>(v & 127)};
}
// A frame of version 3 (plain size) or 4 (size in 7-bit groups).
Bytes F3(const Bytes& id, const Bytes& data, uint8_t flags2 = 0) {
  // The size counts the data alone, not the ten header bytes. What a flag in flags2 calls for,
  // such as a group byte or a data length, must already stand at the front of data.
  return id + Plain(static_cast<uint32_t>(data.size())) + '\0' + static_cast<char>(flags2) + data;
}
Bytes F4(const Bytes& id, const Bytes& data, uint8_t flags2 = 0) {
  // Below 128 both ways of writing a size give the same bytes; only a longer frame tells the
  // versions apart.
  return id + SyncSafe(static_cast<uint32_t>(data.size())) + '\0' + static_cast<char>(flags2) + data;
}
// A tag: header (version, flags, size of what follows), then the body, then audio-like bytes.
Bytes Tag(uint8_t version, const Bytes& body, uint8_t flags = 0) {
  // The size is that of the body as stored, so a body that is unsynchronised as a whole must be
  // passed through Unsync first. The ten header bytes and the audio-like tail are not counted.
  return Bytes("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         SyncSafe(static_cast<uint32_t>(body.size())) + body + "\xFF\xFB\x90\x44 audio";
}
// Unsynchronisation: a zero byte after every 0xFF.
Bytes Unsync(const Bytes& b) {
  Bytes out;
  for (char c : b) {
    out += c;
    // Both sides are char, so this holds whether char is signed or not; against the int 0xFF it
    // would fail where char is signed. kUtf16Le has one such byte and grows from 11 to 12.
    if (c == '\xFF') out += '\0';
  }
  return out;
}
// The length is passed because a string built from the bare literal would end at its first zero
// byte. It must count the encoding byte and leave out the literal's own closing zero.
Bytes B(const char* s, size_t n) { return Bytes(s, n); }

// "Café" in each encoding, after its encoding byte.
const Bytes kLatin1 = B("\0Caf\xE9", 5);
// The literal is split because C is a hex digit and would be taken into the \xFE escape. 11 is the
// encoding byte, two bytes of mark and four characters of two bytes.
const Bytes kUtf16Le = B("\x01\xFF\xFE" "C\0a\0f\0\xE9\0", 11);
const Bytes kUtf16Be = B("\x01\xFE\xFF" "\0C\0a\0f\0\xE9", 11);
const Bytes kUtf16NoBom = B("\x01" "C\0a\0f\0\xE9\0", 9);
const Bytes kUtf16BeBare = B("\x02" "\0C\0a\0f\0\xE9", 9);
const Bytes kUtf8 = B("\x03" "Caf\xC3\xA9", 6);
// "Песня" (Cyrillic) and "歌" (Japanese), in UTF-8 and UTF-16LE.
const Bytes kCyrUtf8 = "\x03\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F";
// There is no encoding byte here, unlike its neighbours: this is also the expected title, and the
// raw-text case puts the zero in front itself.
const Bytes kCyr1251 = "\xCF\xE5\xF1\xED\xFF";
const Bytes kJapUtf16 = B("\x01\xFF\xFE\x4C\x6B", 5);

// Some rows rest on sizes. The extended header's 6 leaves out its own four bytes in version 3 but
// includes them in version 4. The frame cut at 13 bytes keeps its ten header bytes and three of
// its five data bytes: the encoding byte, C and a.
TEST(TagTitle, TitlesOfVersions3And4ByTheirEncoding) {
  // The frame stands before the title in the walk cases, so a size read the wrong way would miss
  // the title: 01 4D taken as plain is 333, not 205.
  const Bytes other = F3("TPE1", kLatin1 + Bytes(200, 'x'));  // size 205: 0xCD plain
  const Bytes other4 = F4("TPE1", kLatin1 + Bytes(200, 'x'));  // 01 4D in 7-bit groups
  struct Case {
    const char* what;
    Bytes file;
    const char* codepage;
    std::optional<Bytes> title;  // nothing: no title from the tag
  } cases[] = {
      // Encodings.
      {"0: the bytes as they stand", Tag(3, F3("TIT2", kLatin1)), "1252", B("Caf\xE9", 4)},
      {"0: code-page text stays raw", Tag(3, F3("TIT2", B("\0", 1) + kCyr1251)), "1252", kCyr1251},
      {"0: up to the first zero", Tag(3, F3("TIT2", kLatin1 + B("\0more", 5))), "1252", B("Caf\xE9", 4)},
      {"1: UTF-16LE with its mark", Tag(3, F3("TIT2", kUtf16Le)), "1252", B("Caf\xE9", 4)},
      {"1: UTF-16BE with its mark", Tag(3, F3("TIT2", kUtf16Be)), "1252", B("Caf\xE9", 4)},
      {"1: no mark is little-endian", Tag(3, F3("TIT2", kUtf16NoBom)), "1252", B("Caf\xE9", 4)},
      {"1: the first of two strings", Tag(4, F4("TIT2", kUtf16Le + B("\0\0\xFF\xFEX\0", 6))), "1252", B("Caf\xE9", 4)},
      {"2: UTF-16BE", Tag(4, F4("TIT2", kUtf16BeBare)), "1252", B("Caf\xE9", 4)},
      {"3: UTF-8", Tag(4, F4("TIT2", kUtf8)), "1252", B("Caf\xE9", 4)},
      {"3: UTF-8 after a mark", Tag(4, F4("TIT2", B("\x03\xEF\xBB\xBF", 4) + "Caf\xC3\xA9")), "1252", B("Caf\xE9", 4)},
      {"3: Cyrillic in 1251", Tag(4, F4("TIT2", kCyrUtf8)), "1251", kCyr1251},
      {"3: Cyrillic that 1252 cannot hold", Tag(4, F4("TIT2", kCyrUtf8)), "1252", std::nullopt},
      {"1: Japanese that 1251 cannot hold", Tag(3, F3("TIT2", kJapUtf16)), "1251", std::nullopt},
      {"1: Japanese kept in UTF-8", Tag(3, F3("TIT2", kJapUtf16)), "utf-8", Bytes("\xE6\xAD\x8C")},
      {"1: a surrogate pair", Tag(3, F3("TIT2", B("\x01\xFF\xFE\x34\xD8\x1E\xDD", 7))), "utf-8", Bytes("\xF0\x9D\x84\x9E")},
      {"1: a lone surrogate", Tag(3, F3("TIT2", B("\x01\xFF\xFE\x34\xD8" "a\0", 7))), "utf-8", std::nullopt},
      {"3: not UTF-8", Tag(4, F4("TIT2", B("\x03\xC3(", 3))), "utf-8", std::nullopt},
      {"an unknown encoding byte", Tag(4, F4("TIT2", B("\x04" "abc", 4))), "1252", std::nullopt},
      // The walk.
      {"v3 sizes are plain", Tag(3, other + F3("TIT2", kUtf16Le)), "1252", B("Caf\xE9", 4)},
      {"v4 sizes are in 7-bit groups", Tag(4, other4 + F4("TIT2", kUtf8)), "1252", B("Caf\xE9", 4)},
      {"v3 extended header", Tag(3, Plain(6) + Bytes(6, '\0') + F3("TIT2", kLatin1), 0x40), "1252", B("Caf\xE9", 4)},
      {"v4 extended header", Tag(4, SyncSafe(6) + B("\x01\0", 2) + F4("TIT2", kUtf8), 0x40), "1252", B("Caf\xE9", 4)},
      {"v3 unsynchronised as a whole", Tag(3, Unsync(F3("TPE1", B("\0\xFF\xFF\xFF", 4)) + F3("TIT2", kUtf16Le)), 0x80), "1252", B("Caf\xE9", 4)},
      {"v4 frame unsynchronised, with its data length",
       Tag(4, F4("TIT2", SyncSafe(11) + Unsync(kUtf16Le), 0x03)), "1252", B("Caf\xE9", 4)},
      {"v4 tag unsynchronised", Tag(4, F4("TIT2", Unsync(kUtf16Le), 0x02), 0x80), "1252", B("Caf\xE9", 4)},
      {"v3 group byte", Tag(3, F3("TIT2", B("\x07", 1) + kUtf8, 0x20)), "1252", B("Caf\xE9", 4)},
      {"v4 group byte", Tag(4, F4("TIT2", B("\x07", 1) + kUtf8, 0x40)), "1252", B("Caf\xE9", 4)},
      {"v3 compressed", Tag(3, F3("TIT2", Plain(5) + kLatin1, 0x80)), "1252", std::nullopt},
      {"v4 encrypted", Tag(4, F4("TIT2", B("\x80", 1) + kUtf8, 0x04)), "1252", std::nullopt},
      {"no title frame", Tag(4, other4), "1252", std::nullopt},
      {"padding before it", Tag(3, Bytes(20, '\0') + F3("TIT2", kLatin1)), "1252", std::nullopt},
      {"a frame past the tag's end is cut there",
       Tag(3, F3("TIT2", kLatin1).substr(0, 13)) + "never", "1252", B("Ca", 2)},
      {"nothing after the tag is read",
       Tag(3, other).substr(0, 10 + other.size()) + F3("TIT2", kLatin1), "1252", std::nullopt},
      {"version 2.2", Tag(2, "TT2" + B("\0\0\5", 3) + kLatin1), "1252", std::nullopt},
      {"no tag", "\xFF\xFB\x90\x44", "1252", std::nullopt},
      {"a header cut short", "ID3\x03", "1252", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so no file is left from the case before.
    brsm::test::MemFilePort files;
    files.Put("song.mp3", c.file);
    const std::unique_ptr<brsm::TextCodec> codec = brsm::FindCodePage(c.codepage);
    // Ends the whole test when the code page is not found, since the codec is dereferenced below.
    ASSERT_TRUE(codec);
    std::string title;
    const bool found = brsm::cli::ReadTagTitle(files, "song.mp3", *codec, &title);
    EXPECT_EQ(found, c.title.has_value());
    // Both are tested because reading an empty optional is undefined; a mismatch between them has
    // already failed above, and the loop goes on.
    if (found && c.title) EXPECT_EQ(title, *c.title);
  }
}

}  // namespace

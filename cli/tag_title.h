// The title the terminal tool gives a song from its ID3v2 tag. The MP3 reader keeps a text
// frame's bytes as they stand (up to the first zero byte), which is what the plug-in's records
// hold; a title stored as UTF-16 or UTF-8, as today's taggers write it, needs decoding before it
// can be a play-list title. This reader is the tool's own: it reads the tags of major version 3
// and 4 and leaves the MP3 reader's records alone.
#pragma once

#include <string>

#include "brasmolt/codepage.h"
#include "brasmolt/ports.h"

namespace brsm::cli {

// The most bytes of one title frame that are read; the rest of a longer frame is left unread.
constexpr size_t kMaxTitleFrame = 64 * 1024;
// The walk ends after this many frames (a real tag has a few dozen).
constexpr size_t kMaxTitleWalkFrames = 4096;

// The text of a text frame's data (the encoding byte, then the text) in the code page, up to
// its first terminator: encoding 0 as the bytes stand (taggers store the system's code page
// there as often as Latin-1); 1, UTF-16 with its byte-order mark (little-endian without one);
// 2, UTF-16BE; 3, UTF-8. False for another encoding byte, a broken UTF-16 or UTF-8 text, or a
// character that the code page cannot hold.
bool DecodeTextFrame(const std::string& data, const TextCodec& codec, std::string* text);

// The text of the first "TIT2" frame of the ID3v2 tag (version 3 or 4) at the start of the
// file, decoded by DecodeTextFrame. The walk stays inside the tag and reads only frame headers
// and the title frame; it undoes unsynchronisation (of the whole tag in version 3, of a frame in
// version 4) and passes over the extended header, a group byte and a data length. False when
// the file has no such tag or frame, the frame is compressed or encrypted, or its text cannot
// be decoded into the code page.
bool ReadTagTitle(FileReadPort& files, const std::string& path, const TextCodec& codec,
                  std::string* title);

}  // namespace brsm::cli

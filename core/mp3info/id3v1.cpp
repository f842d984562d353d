// The ID3v1 tag (the ID3v1.1 layout, comment of 29 bytes and a track byte) and the genre tables.
#include <memory>

#include "brasmolt/mp3info.h"
#include "mp3io.h"

namespace brsm {

// Reads the fixed 128-byte tag at the end of a file into the V1 fields of the shared FileInfo, and
// turns genre numbers into names for both tag versions. ReadV1Tag looks its genre byte up through
// V1GenreName, while V2GenreName serves the "TCON" text of the ID3v2 reader. The names stand in a
// macro so that both tables share entries 0 to 125; the position is the genre number, so an
// insertion would shift every later name.
#define BRSM_GENRES_0_125                                                                        \
  "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",     \
      "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",    \
      "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",  \
      "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical",              \
      "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock",    \
      "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",     \
      "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", \
      "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap",          \
      "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave",     \
      "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",     \
      "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock", "National Folk", "Swing",       \
      "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",           \
      "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",      \
      "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", \
      "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire",    \
      "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",                \
      "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", \
      "Dance Hall"

// The 22 names added here take numbers 126 ("Goa") to 147 ("Synthpop").
const char* const V1Genres[148] = {
    BRSM_GENRES_0_125,
    "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime",
    "JPop", "Synthpop",
};

const char* const V2Genres[126] = {BRSM_GENRES_0_125};

#undef BRSM_GENRES_0_125

std::string V1GenreName(int genre) {
  // The genre byte reaches 255, so 148 and above must stop here, before the table is indexed.
  if (genre < 0 || genre > 147) return "Unknown";
  return V1Genres[genre];
}

std::string V2GenreName(int genre) {
  // Both bounds matter: the number parsed from "TCON" text can be negative or as large as INT_MAX.
  // "(126)" gives "Unknown" here, though V1GenreName(126) gives "Goa".
  if (genre < 0 || genre > 125) return "Unknown";
  return V2Genres[genre];
}

// FileInfo is written only after every check has passed, so a false return leaves its V1 fields as
// they were. ReadSteps uses the result to keep the 128 tag bytes out of the audio checksum.
bool ReadV1Tag(FileReadPort& files, const std::string& fileName) {
  uint8_t tag[128];
  {
    std::unique_ptr<InFile> in = files.OpenRead(fileName);
    if (!in) return false;
    uint64_t size64 = 0;
    if (!in->Size(&size64)) return false;
    const uint32_t size = static_cast<uint32_t>(size64);  // low 32 bits, as FileSizeOf gives
    // Without this check the unsigned size - 128u would wrap for a shorter file.
    if (size < 128) return false;
    if (!in->Seek(size - 128u)) return false;
    if (ReadFull(*in, tag, sizeof tag) != sizeof tag) return false;
  }
  if (tag[0] != 'T' || tag[1] != 'A' || tag[2] != 'G') return false;
  // The fields lie back to back after "TAG": 3 + 30 + 30 + 30 + 4 + 29 = 126, the offset of the
  // track byte.
  FileInfo.V1Title = FieldText(tag + 3, 30);
  FileInfo.V1Artist = FieldText(tag + 33, 30);
  FileInfo.V1Album = FieldText(tag + 63, 30);
  FileInfo.V1Year = FieldText(tag + 93, 4);
  FileInfo.V1Comment = FieldText(tag + 97, 29);
  // A zero track byte becomes "0", not an empty string.
  FileInfo.V1Track = std::to_string(static_cast<unsigned>(tag[126]));
  FileInfo.V1Genre = V1GenreName(tag[127]);
  return true;
}

}  // namespace brsm

// brasmolt info FILE... : reads each file with the MP3 information reader and prints one line
// per file, one JSON object: "File", every field of the record in its order, then "Id3Error".
// The record's strings are printed byte for byte: each byte becomes the character of the same
// code. "File" is the name as UTF-8 text (ArgNameUtf8).
#include <cstdio>
#include <string>

#include "brasmolt/mp3info.h"
#include "args.h"
#include "commands.h"
#include "json_text.h"
#include "platform.h"

namespace brsm::cli {
namespace {

// Builds one JSON object left to right in a string: every value method first writes its name
// through Key, and Done closes the object. Members come out in call order, so the sequence of
// calls in RunInfo is the output's field order. RunInfo starts a new Line per operand and fills it
// from the shared FileInfo record after ReadMp3Info has run for that file.
class Line {
 public:
  void Key(const char* k) {
    // An empty buffer marks the first member, which gets the opening brace; later ones get a
    // comma.
    out_ += out_.empty() ? "{" : ",";
    out_ += JsonString(k) + ":";
  }
  void Str(const char* k, const std::string& v) {
    Key(k);
    out_ += JsonString(v);
  }
  // For text that is already UTF-8: the bytes C3 A9 are one character here, but two through Str.
  void Utf8(const char* k, const std::string& v) {
    Key(k);
    out_ += JsonUtf8(v);
  }
  void Flag(const char* k, bool v) {
    Key(k);
    out_ += v ? "true" : "false";
  }
  void Num(const char* k, unsigned long v) {
    Key(k);
    out_ += std::to_string(v);
  }
  // Closes a copy, leaving out_ as it was. At least one member must come first, since Key supplies
  // the opening brace.
  std::string Done() { return out_ + "}"; }

 private:
  std::string out_;
};

const CommandSpec kInfo{kProgram, "info", {{"--checksum-method", false}}};

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: brasmolt info [--] FILE...\n"
               "       brasmolt info --checksum-method\n"
               "  prints, per file, one line holding one JSON object with what the MP3 reader\n"
               "  finds in it (Valid, Vbr, BitRate, ..., V1Genre, Id3Error); or the way this\n"
               "  processor computes the checksums (tables, carry-less multiply, ...)\n"
               "  A file that cannot be opened is named on stderr with the reason; its line stays.\n"
               "  exit 0: every file read; 1: a file could not be opened; 2: wrong usage\n");
}

}  // namespace

int RunInfo(int argc, char** argv) {
  // Names that start with '-' come after "--".
  ParsedArgs a;
  if (!ParseOrSay(kInfo, argc, argv, &a)) return 2;
  if (a.help) {
    Usage(stdout);
    return 0;
  }
  if (argc < 1 || (a.Has("--checksum-method") && !a.operands.empty())) {
    Usage(stderr);
    return 2;
  }
  if (a.Has("--checksum-method")) {
    std::printf("%s\n", CrcMethod());
    // Output is buffered, so a failed write may show only at the flush; it becomes exit code 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  FilePort& files = Files();
  // Paired with FreeV3Tag after the loop; a return added in between would skip that call.
  CreateV3Tag();
  bool failed = false;
  for (const std::string& file : a.operands) {
    const char* name = file.c_str();
    ReadMp3Info(files, name);
    // The missing size alone is not a failure: only a non-empty reason from WhyNotOpened sets the
    // exit code. The JSON line is printed either way.
    if (FileInfo.FileSize == kNoFileSize) {
      std::string why = WhyNotOpened(name);
      if (!why.empty()) {
        std::fprintf(stderr, "brasmolt info: %s: %s\n", name, why.c_str());
        failed = true;
      }
    }
    // A reference, not a copy: the values must be in the Line before the next ReadMp3Info.
    const TFileInfo& f = FileInfo;
    Line l;
    l.Utf8("File", ArgNameUtf8(file));
    l.Flag("Valid", f.Valid);
    l.Flag("Vbr", f.Vbr);
    l.Num("BitRate", f.BitRate);
    l.Num("Duration", f.Duration);
    l.Num("FileSize", f.FileSize);
    l.Num("AudioCrc", f.AudioCrc);
    l.Num("V1Crc", f.V1Crc);
    l.Num("V2Crc", f.V2Crc);
    l.Num("Frames", f.Frames);
    l.Num("SampleRate", f.SampleRate);
    l.Flag("Original", f.Original);
    l.Flag("Copyright", f.Copyright);
    l.Flag("Stereo", f.Stereo);
    l.Flag("HasV2Tag", f.HasV2Tag);
    l.Str("V2Title", f.V2Title);
    l.Str("V2Artist", f.V2Artist);
    l.Str("V2Album", f.V2Album);
    l.Str("V2Year", f.V2Year);
    l.Str("V2Comment", f.V2Comment);
    l.Str("V2Track", f.V2Track);
    l.Str("V2Genre", f.V2Genre);
    l.Flag("HasV1Tag", f.HasV1Tag);
    l.Str("V1Title", f.V1Title);
    l.Str("V1Artist", f.V1Artist);
    l.Str("V1Album", f.V1Album);
    l.Str("V1Year", f.V1Year);
    l.Str("V1Comment", f.V1Comment);
    l.Str("V1Track", f.V1Track);
    l.Str("V1Genre", f.V1Genre);
    l.Str("Id3Error", Id3Error);
    std::printf("%s\n", l.Done().c_str());
  }
  FreeV3Tag();
  // The flush is tested first, so it happens even when a file has failed; 0 needs both conditions.
  return std::fflush(stdout) == 0 && !failed ? 0 : 1;
}

}  // namespace brsm::cli

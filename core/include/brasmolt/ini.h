// The INI layer under the compilation play list: six operations on one INI text file, read and
// written the way Windows' private-profile functions read and write it.
//
// Reading: section and key names match without regard to ASCII letter case, after blanks around
// them are trimmed; the first matching section and, inside it, the first matching key win; a line
// without '=' is not a key; a value loses its surrounding blanks and one pair of surrounding double
// or single quotes and comes back cut to 2047 characters; a missing file, section or key gives the
// default (with its trailing spaces trimmed). Lines end with CR LF, LF or CR.
//
// Writing: a changed value replaces its line in place, a new key goes after the last non-blank line
// of its section, a new section is appended at the end of the file; new lines end with CR LF and
// every byte that the change does not touch stays as it was. The new content is written beside the
// file and replaces it in one atomic step, so a failed write leaves the file exactly as it was and
// raises IniWriteError ("Unable to write to <path>").
//
// The new content goes to a new temporary file "<file>.~brsm-XXXXXXXX.tmp" beside the file the
// path leads to (through any symbolic links: a link stays a link, and its file gets the change),
// created exclusively and never through a link. It replaces the file only when the file is still
// the one that was read (its identity, size and time, and its bytes while the time cannot tell);
// otherwise nothing is written and IniChangedError is raised. With a record (SetRecord: the play
// list's lock file, held by the writer), the temporary file is noted there while it exists, so
// that one a killed write left is removed by the next write, and no file that merely has such a
// name is ever touched. A read-only file is not written.
//
// Each operation looks at the file's identity, size and modification time and reads it again when
// any of them changed, so a change made by another process is seen by the next operation; the
// parsed content is kept between operations of one IniFile object otherwise; a write keeps
// the content it wrote (whose time makes it racily clean: see below), and a write that failed
// keeps the copy it started from (the file is as it was). A file whose time is
// not older than the moment of our read by more than the file system's time granularity (2 s,
// FAT's) may have been rewritten since with the same size and time: such a "racily clean" copy is
// checked against the file's bytes before it is used (and parsed again only when they differ).
// Within an IniReadPass the file is looked at once, at the pass's first read, and the reads after
// it use that copy; writes always look, and the first read after a write looks again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brasmolt/ini_write_error.h"
#include "brasmolt/ports.h"

namespace brsm {

// The longest value that a read gives back.
constexpr size_t kIniMaxValue = 2047;

// The play list's rule for whole numbers: "0x"/"0X" or "$" and 1 or more hexadecimal digits (up
// to 32 bits, taken as a signed 32-bit number, so "0xFFFFFFFF" is -1), or an optional "+"/"-" and
// decimal digits within the signed 32-bit range. Anything else (empty, trailing characters, inner
// blanks, a sign before a hexadecimal prefix, a number out of range) is not a whole number.
bool ParseIniInteger(const std::string& text, int32_t* value);
int32_t ParseIniInteger(const std::string& text, int32_t def);

// A key's name with the form in which the reads match it worked out once, for a reader that
// reads the same keys of many sections.
class IniKey {
 public:
  explicit IniKey(const std::string& name);

 private:
  friend class IniFile;
  std::string lookup_;
};

// Whether a value reads back whole as it is written: at most kIniMaxValue bytes, no line end or
// NUL, no blank at either end and no pair of quotes around it (a read takes those off). When it
// does not, *why says so in words ("longer than 2047 characters", ...).
bool IniValueReadsBack(const std::string& value, std::string* why = nullptr);

// A section as one of those of its name: the reads and the erase find sections by name without
// regard to ASCII letter case, the first of a name first; `occurrence` counts the sections of
// the same name before it in the file, from 0, so that each section of a name that repeats is
// reached with its own keys.
struct IniSectionRef {
  std::string name;
  uint32_t occurrence = 0;
};

// One section's keys and values, in the order in which they are written.
struct IniSectionValues {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;
};

class IniFile {
 public:
  // path: the file as the FilePort names it. Nothing is read until the first operation.
  IniFile(FilePort& files, std::string path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  const std::string& Path() const { return path_; }

  // Where the writes note their temporary files while they exist (the play list's lock file,
  // held by the writer for as long as it is set). Without one, a temporary file that a killed
  // write left stays where it is.
  void SetRecord(LockedFile* record) { record_ = record; }

  // The names of all sections in file order (a section named "[]" is not listed).
  std::vector<std::string> ReadSections();
  // The same sections, each with its occurrence among those of its name.
  std::vector<IniSectionRef> ReadSectionRefs();
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def);
  // The text value read by the play list's rule for whole numbers; def when missing or not one.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
  // Several keys of one section: each value is what ReadString(section, key, def) gives, read
  // in turn, but the section's name is looked up once (while the file's copy stays the same).
  struct KeyRead {
    const IniKey& key;
    const char* def;
    std::string* value;
  };
  void ReadStrings(const std::string& section, std::initializer_list<KeyRead> reads);
  // The same of the one section that `section` names: reads nothing (every value its default)
  // when there are not that many sections of the name.
  void ReadStrings(const IniSectionRef& section, std::initializer_list<KeyRead> reads);
  // Creates the file, appends the section or the key, or replaces the key's value. CR and LF in
  // the names and the value are written as blanks (a line break would split the entry).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  // Several keys of one section, in one step: the file ends as if WriteString had written each
  // in turn, but it is read once and written once (or not at all when nothing changes).
  void WriteStrings(const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);
  // Several sections in one step: the file ends as if WriteStrings had written each in turn,
  // but it is read once and written once; new sections are appended in one piece.
  void WriteSections(const std::vector<IniSectionValues>& sections);
  // Removes the first section of that name with all its lines; nothing happens when there is none.
  void EraseSection(const std::string& section);
  // Removes several sections in one step: the file ends as if EraseSection had erased each name
  // in turn (a name given twice erases the first two sections of that name), but it is read once
  // and written once (or not at all when none of them is there). A failed write leaves the file
  // as it was, with every one of the sections still in it.
  void EraseSections(const std::vector<std::string>& sections);
  // Removes exactly the sections named, each one found by its occurrence in the file as it is now
  // (one that is not there is passed over), in one step as above.
  void EraseSectionRefs(const std::vector<IniSectionRef>& sections);

  // Whether a section of that name exists (the same match as the reads).
  bool SectionExists(const std::string& section);
  bool SectionExists(const IniSectionRef& section);
  // Whether something stands at the file's path, looked at afresh as a write looks (a file that
  // is there but cannot be read counts as there).
  bool FileExists();

  struct Content;  // the parsed file (ini.cpp)

 private:
  friend class IniReadPass;
  enum class Use { kRead, kWrite };
  const Content& Load(Use use);
  const Content& Check();  // looks at the file; reads it again when it changed
  // The file's bytes after one key was written into c; false when the key holds that value already.
  static bool Edit(const Content& c, const std::string& section, const std::string& key,
                   const std::string& value, std::string* out);
  // Writes the new content; afterwards `written` (parsed already) is kept as the copy.
  void Store(const FileStat& current, std::unique_ptr<Content> written);
  // Writes the file's new content, given in pieces, beside it and puts it in the file's place
  // when the file is still as `current` (and the copy kept) found it; returns the port's time
  // just before. A failure (IniWriteError, IniChangedError) leaves the file as it was, and the
  // copy kept of it stays: the next operation looks at the file as always.
  int64_t WriteOut(const FileStat& current, std::initializer_list<std::string_view> pieces);
  // Whether the file is still the one of `current`, whose bytes the copy kept holds.
  bool StillAsRead(const FileStat& current);
  // The temporary files that killed writes noted in the record: removed, and only those that are
  // still there (held open by a program, or not removable now) kept in it; returns their lines.
  std::string RemoveRecordedTemporaries(const std::string& folder);
  // After a write: `written` becomes the copy, stamped as read at `before`.
  void Keep(std::unique_ptr<Content> written, int64_t before);
  // Erases the sections at these indexes of the copy (in file order); false when none.
  bool EraseAt(const Content& c, const std::vector<size_t>& indexes);
  // WriteStrings of a section that is not there yet: appended, with only its own lines parsed.
  // False (nothing done) when the section exists.
  bool AppendSection(const std::string& section,
                     const std::vector<std::pair<std::string, std::string>>& values);

  FilePort& files_;
  std::string path_;
  LockedFile* record_ = nullptr;
  std::unique_ptr<Content> cache_;
  int passes_ = 0;              // open IniReadPass objects
  bool pass_checked_ = false;   // the copy was checked against the file in the current pass
};

// A pass of many reads that takes its section list once (the list refresh, the duplicate check):
// while it lasts, the reads see the file as it was at the pass's first read, which looks at the
// file (and checks a racily clean copy against its bytes) once instead of at every read. A change
// by another program meanwhile is seen by the next pass, or by the first read after a write of
// this object.
class IniReadPass {
 public:
  explicit IniReadPass(IniFile& ini) : ini_(ini) {
    if (ini_.passes_++ == 0) ini_.pass_checked_ = false;
  }
  ~IniReadPass() { --ini_.passes_; }
  IniReadPass(const IniReadPass&) = delete;
  IniReadPass& operator=(const IniReadPass&) = delete;

 private:
  IniFile& ini_;
};

}  // namespace brsm

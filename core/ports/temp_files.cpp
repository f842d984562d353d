/*
 * Keeps a locked record file beside the temporary files a run creates, so that a later run can
 * delete what an interrupted one left. TemporaryRecord opens its record at the first CreateNew,
 * appends a line per file, and removes the record at the end if Done was called for every name.
 * RemoveLeftTemporaries takes over records whose lock is free and removes the listed files by name
 * and identity. Folders are joined to names as they stand, so they must end in a separator.
 */
#include "brasmolt/temp_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

namespace brsm {

// Gives the last `digits` characters of an eight-digit hex number: for 3, the text starts at buf +
// 5. Fewer digits mean earlier repeats, so a caller must still cope with a name that is taken.
std::string TemporaryDigits(size_t digits) {
  static std::atomic<uint32_t> counter{0};
  // Drawn once per process. random_device may throw, and the counter's address then stands in as
  // the salt.
  static const uint32_t salt = [] {
    try {
      std::random_device rd;
      return static_cast<uint32_t>(rd());
    } catch (...) {
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&counter));
    }
  }();
  if (digits > 8) digits = 8;
  // An odd multiplier walks through every 32-bit value before it repeats one; the low digits of
  // consecutive draws differ too.
  const uint32_t n = salt ^ (counter.fetch_add(1) * 0x9E3779B9u);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(n));
  return std::string(buf + 8 - digits, digits);
}

// Needs at least one character from `from` on; uppercase hex is refused because the %x formats
// here write lowercase.
bool AreTemporaryDigits(const std::string& text, size_t from) {
  if (from >= text.size()) return false;
  for (size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

namespace {

constexpr size_t kIdentityDigits = 16;
// The first line of a run's record: a file that only has a record's name is not one.
const char kRecordSignature[] = "brasmolt temporary files\r\n";
const char kRecordPrefix[] = "~brsm-";
const char kRecordEnd[] = ".run";
constexpr size_t kRecordDigits = 8;
constexpr int kRecordDraws = 16;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

// The identity is padded to 16 digits because the parser finds the tab by position: 42 is written
// as 000000000000002a.
std::string TemporaryRecordLine(uint64_t identity, const std::string& name) {
  char digits[kIdentityDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(identity));
  return std::string(digits) + "\t" + name + "\r\n";
}

std::vector<RecordedFile> ParseTemporaryRecord(const std::string& text) {
  std::vector<RecordedFile> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();  // the last line, cut short by a kill
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Sixteen digits and a tab make 17 characters, so the shortest line with a name has 18.
    if (line.size() <= kIdentityDigits + 1 || line[kIdentityDigits] != '\t') continue;
    if (!AreTemporaryDigits(line.substr(0, kIdentityDigits), 0)) continue;
    RecordedFile f;
    // Cannot throw: the text was just checked to be 16 hex digits, which fit in 64 bits.
    f.identity = std::stoull(line.substr(0, kIdentityDigits), nullptr, 16);
    f.name = line.substr(kIdentityDigits + 1);
    // A name, not a path: nothing outside the record's folder.
    if (f.name.find_first_of("\\/:") != std::string::npos || f.name == "." || f.name == "..")
      continue;
    out.push_back(std::move(f));
  }
  return out;
}

// The length test comes first and fixes the layout at 6 + 8 + 4 = 18 characters, as in
// ~brsm-0012abcd.run.
bool IsTemporaryRecordName(const std::string& name) {
  const size_t prefix = sizeof kRecordPrefix - 1, end = sizeof kRecordEnd - 1;
  return name.size() == prefix + kRecordDigits + end && StartsWith(name, kRecordPrefix) &&
         name.compare(prefix + kRecordDigits, end, kRecordEnd) == 0 &&
         AreTemporaryDigits(name.substr(0, prefix + kRecordDigits), prefix);
}

TemporaryRecord::TemporaryRecord(FilePort& files, std::string folder)
    : files_(files), folder_(std::move(folder)) {}

// A name still in open_ keeps the record on disk, where RemoveLeftTemporaries can find it later.
TemporaryRecord::~TemporaryRecord() {
  if (record_ && open_.empty()) record_->Remove();
}

// Opens the record at most once. A failure is remembered, so later CreateNew calls fail at once
// instead of drawing names again.
bool TemporaryRecord::OpenRecord() {
  if (record_) return true;
  if (failed_) return false;
  for (int k = 0; k < kRecordDraws; ++k) {
    const std::string name = kRecordPrefix + TemporaryDigits(kRecordDigits) + kRecordEnd;
    LockOutcome outcome;
    auto record = files_.OpenLocked(folder_ + name, LockOpen::New, 0, &outcome);
    if (record) {
      if (!record->Rewrite(kRecordSignature)) {
        record->Remove();
        break;
      }
      record_ = std::move(record);
      recordName_ = name;
      return true;
    }
    FileStat st;
    // Only a name that is already taken is worth another draw; other failures would most likely
    // repeat.
    if (!(files_.Stat(folder_ + name, &st) && st.exists)) break;  // not a clash
  }
  failed_ = true;
  return false;
}

std::unique_ptr<OutFile> TemporaryRecord::CreateNew(const std::string& name) {
  if (!OpenRecord()) return nullptr;
  std::unique_ptr<OutFile> out = files_.CreateNew(folder_ + name);
  if (!out) return nullptr;
  uint64_t identity = 0;
  // The file must exist before its identity can be written down. If that fails, it is closed and
  // removed again, so a caller never gets a file that the record does not list.
  if (!out->Identity(&identity) || !record_->Append(TemporaryRecordLine(identity, name))) {
    out.reset();
    files_.Remove(folder_ + name);
    return nullptr;
  }
  open_.push_back(name);
  return out;
}

// Only the list in memory changes; the line stays in the record. An unknown name is ignored.
void TemporaryRecord::Done(const std::string& name) {
  auto it = std::find(open_.begin(), open_.end(), name);
  if (it != open_.end()) open_.erase(it);
}

void RemoveLeftTemporaries(FilePort& files, const std::string& folder) {
  // The folder as the port lists it: without its final separator, except for a root.
  std::string listed = folder;
  // "C:\tmp\" is listed as "C:\tmp", while "C:\" is kept by the colon test and "/" by the size
  // test.
  if (listed.size() > 1 && (listed.back() == '\\' || listed.back() == '/') &&
      listed[listed.size() - 2] != ':')
    listed.pop_back();
  for (const FoundFile& found : files.FindFiles(listed, kRecordPrefix)) {
    if (!IsTemporaryRecordName(found.name)) continue;
    LockOutcome outcome;
    // A live run holds its record: busy, and left alone.
    auto record = files.OpenLocked(folder + found.name, LockOpen::Existing, 0, &outcome);
    if (!record) continue;
    std::string text;
    if (!record->ReadAll(&text) || !StartsWith(text, kRecordSignature)) continue;
    bool resolved = true;
    for (const RecordedFile& f : ParseTemporaryRecord(text.substr(sizeof kRecordSignature - 1))) {
      const RemoveOutcome r = files.RemoveUnheld(folder + f.name, f.identity);
      // A file that is gone, or whose name now belongs to another file, counts as settled. One
      // held or failed removal keeps the record for a later try, but the remaining files are still
      // attempted.
      resolved = resolved && r != RemoveOutcome::Held && r != RemoveOutcome::Failed;
    }
    if (resolved) record->Remove();
  }
}

}  // namespace brsm

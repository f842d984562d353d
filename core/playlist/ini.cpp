#include "brasmolt/ini.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "brasmolt/temp_files.h"
#include "brasmolt/winpath.h"

namespace brsm {
namespace {

// Space, tab, LF, VT, FF, CR and ^Z count as blanks.
constexpr std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> blank{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r', '\x1a'}) blank[c] = true;
  return blank;
}();

bool IsBlank(unsigned char c) { return kBlank[c]; }

// [b, e) without the blanks at either end.
void Trim(const std::string& s, size_t* b, size_t* e) {
  while (*b < *e && IsBlank(static_cast<unsigned char>(s[*b]))) ++*b;
  while (*e > *b && IsBlank(static_cast<unsigned char>(s[*e - 1]))) --*e;
}

// Text ends at a NUL byte, as in the platform's zero-terminated strings.
std::string UpToNul(const char* p, size_t n) {
  const void* nul = n ? std::memchr(p, '\0', n) : nullptr;
  return std::string(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : n);
}

// The form in which a name is looked up: up to a NUL, blanks trimmed, ASCII letters lower case.
std::string LookupName(const std::string& name) {
  const std::string& s = name;  // looked at in place: a huge name is not copied twice
  const void* nul = std::memchr(s.data(), '\0', s.size());
  size_t b = 0, e = nul ? static_cast<size_t>(static_cast<const char*>(nul) - s.data()) : s.size();
  Trim(s, &b, &e);
  std::string out(s, b, e - b);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// The same for the name at [b, e) of s, which has no blanks at its ends.
std::string LookupName(const std::string& s, size_t b, size_t e) {
  if (const void* nul = std::memchr(s.data() + b, '\0', e - b)) {
    e = static_cast<size_t>(static_cast<const char*>(nul) - s.data());
    Trim(s, &b, &e);
  }
  std::string out(s, b, e - b);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// Names and values are written on one line: CR and LF become blanks, a NUL ends the text.
std::string OneLine(const std::string& text) {
  std::string s = UpToNul(text.data(), text.size());
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

std::string WrittenName(const std::string& name) {
  std::string s = OneLine(name);
  size_t b = 0, e = s.size();
  Trim(s, &b, &e);
  return s.substr(b, e - b);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Whole numbers

bool ParseIniInteger(const std::string& text, int32_t* value) {
  const size_t n = text.size();
  size_t i = 0;
  bool hex = false;
  if (n >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    hex = true;
    i = 2;
  } else if (n >= 1 && text[0] == '$') {
    hex = true;
    i = 1;
  }
  if (hex) {
    if (i == n) return false;
    uint32_t v = 0;
    for (; i < n; ++i) {
      char c = text[i];
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return false;
      if (v > 0x0FFFFFFFu) return false;  // more than 32 bits
      v = (v << 4) | d;
    }
    *value = static_cast<int32_t>(v);
    return true;
  }
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == n) return false;
  const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  uint64_t v = 0;
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > limit) return false;
  }
  *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
  return true;
}

int32_t ParseIniInteger(const std::string& text, int32_t def) {
  int32_t v;
  return ParseIniInteger(text, &v) ? v : def;
}

bool IniValueReadsBack(const std::string& value, std::string* why) {
  auto no = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (value.size() > kIniMaxValue) return no("longer than 2047 characters");
  if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
    return no("it holds a line break or a NUL character");
  if (!value.empty() && (IsBlank(static_cast<unsigned char>(value.front())) ||
                         IsBlank(static_cast<unsigned char>(value.back()))))
    return no("it starts or ends with a blank");
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return no("it is wrapped in quotes");
  return true;
}

// ---------------------------------------------------------------------------------------------
// The parsed file

struct IniFile::Content {
  struct Line {
    size_t start = 0;     // first byte
    size_t content = 0;   // end of the text without trailing blanks
    size_t next = 0;      // first byte of the next line (after the line end)
    bool ended = false;   // whether the line has a line end
  };
  struct Key {
    std::string lookup;   // name as looked up
    size_t name_begin = 0, name_end = 0;
    size_t value_begin = 0, value_end = 0;
    size_t line = 0;
  };
  struct Section {
    std::string name;     // as listed
    std::string lookup;   // name as looked up
    size_t header = 0;    // line index of "[name]"
    size_t end = 0;       // line index of the next header, or the number of lines
    size_t key_begin = 0, key_end = 0;  // its keys in `keys`
  };

  bool exists = false;  // the file was read
  bool known = false;   // the file was read, or there is none: what a write may start from
  FileStat stat;
  int64_t read_at = 0;  // the port's time just before the file was read (or last checked)
  std::string bytes;
  std::vector<Line> lines;
  std::vector<Section> sections;
  std::vector<Key> keys;  // the keys of every section, in file order
  // The first section of each lookup name: a table of section indexes plus one (0: a free
  // slot), found by the name's hash and the slots after it, kept at most half full.
  std::vector<size_t> first;
  size_t indexed = 0;  // the names in `first`
  // The later sections of a name that repeats, in file order: rare, so kept apart.
  std::unordered_map<std::string, std::vector<size_t>> later;

  void Parse();
  // Parses the lines from byte `from` on, after those parsed already; `from` is the start of a
  // line (the end of a parsed last line that has its line end).
  void ParseFrom(size_t from);
  // The last line, parsed without a line end, is followed by "\r\n" now: it keeps its text and
  // gets that line end. Returns where the next line starts.
  size_t EndLastLine() {
    Line& last = lines.back();
    last.ended = true;
    last.next += 2;
    return last.next;
  }
  const Section* FindSection(const std::string& lookup) const {
    const size_t at = Slot(lookup);
    return at < first.size() && first[at] ? &sections[first[at] - 1] : nullptr;
  }
  // The section of that name with `occurrence` sections of the name before it.
  const Section* FindSection(const std::string& lookup, uint32_t occurrence) const {
    if (occurrence == 0) return FindSection(lookup);
    auto it = later.find(lookup);
    if (it == later.end() || occurrence > it->second.size()) return nullptr;
    return &sections[it->second[occurrence - 1]];
  }
  // The slot of that name in `first`: the one that holds it, or the free one where it goes.
  size_t Slot(const std::string& lookup) const {
    if (first.empty()) return 0;
    const size_t mask = first.size() - 1;
    size_t at = std::hash<std::string>()(lookup) & mask;
    while (first[at] && sections[first[at] - 1].lookup != lookup) at = (at + 1) & mask;
    return at;
  }
  // Lists section i under its name unless a section before it has that name (the sections are
  // listed in file order).
  void Index(size_t i) {
    if (2 * (indexed + 1) > first.size()) {
      std::vector<size_t> old = std::move(first);
      first.assign(old.empty() ? 16 : 2 * old.size(), 0);
      for (size_t listed : old) {
        if (listed) first[Slot(sections[listed - 1].lookup)] = listed;
      }
    }
    const size_t at = Slot(sections[i].lookup);
    if (!first[at]) {
      first[at] = i + 1;
      ++indexed;
    } else {
      later[sections[i].lookup].push_back(i);
    }
  }
  // Removes section i with all its lines, as parsing the bytes without them would leave the
  // copy: the lines around them keep their line ends, and what follows moves up.
  void EraseSection(size_t i);
  const Key* FindKey(const Section& s, const std::string& lookup) const {
    for (size_t i = s.key_begin; i < s.key_end; ++i) {
      if (keys[i].lookup == lookup) return &keys[i];
    }
    return nullptr;
  }
};

void IniFile::Content::Parse() {
  lines.clear();
  sections.clear();
  keys.clear();
  first.clear();
  later.clear();
  indexed = 0;
  // A UTF-8 byte-order mark is no part of the first line's text.
  ParseFrom(bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
}

void IniFile::Content::ParseFrom(size_t from) {
  const std::string& s = bytes;
  const size_t n = s.size();
  // The first byte at or after `at` that is c, or n.
  auto find = [&s, n](char c, size_t at) {
    const void* p = at < n ? std::memchr(s.data() + at, c, n - at) : nullptr;
    return p ? static_cast<size_t>(static_cast<const char*>(p) - s.data()) : n;
  };
  // Room for the new lines, sections and keys at once, so that those of a long file are not
  // copied again and again as the lists grow: at most a line for each line end and the last
  // one, a section for each '[' and a key for each '='. The room for sections and keys, which
  // a hostile file may promise without giving, takes no more memory than the file's text.
  auto count = [&](char c, size_t most) {
    size_t k = 0;
    for (size_t at = find(c, from); at < n && k < most; at = find(c, at + 1)) ++k;
    return k;
  };
  auto reserve = [](auto& list, size_t more) {
    if (list.size() + more > list.capacity())
      list.reserve(std::max(list.size() + more, 2 * list.capacity()));
  };
  reserve(lines, count('\r', n) + count('\n', n) + 1);
  reserve(sections, count('[', (n - from) / sizeof(Section) + 1));
  reserve(keys, count('=', (n - from) / sizeof(Key) + 1));
  // The next CR and the next LF, each looked for again only once the lines have passed it.
  size_t cr = find('\r', from), lf = find('\n', from);
  size_t pos = from;
  while (pos < n) {
    Line line;
    line.start = pos;
    if (cr < pos) cr = find('\r', pos);
    if (lf < pos) lf = find('\n', pos);
    size_t e = cr < lf ? cr : lf;
    line.next = e;
    if (e < n) {
      line.ended = true;
      line.next = (s[e] == '\r' && e + 1 < n && s[e + 1] == '\n') ? e + 2 : e + 1;
    }
    size_t b = pos;
    Trim(s, &b, &e);
    line.content = e;
    const size_t index = lines.size();
    lines.push_back(line);
    pos = line.next;
    if (b == e) continue;

    if (s[b] == '[') {
      size_t close = e;
      while (close > b && s[close - 1] != ']') --close;
      if (close > b + 1) {  // the last ']' of the line, after the '['
        size_t nb = b + 1, ne = close - 1;
        Trim(s, &nb, &ne);
        if (!sections.empty()) sections.back().end = index;
        Section& sec = sections.emplace_back();
        sec.name = UpToNul(s.data() + nb, ne - nb);
        sec.header = index;
        sec.key_begin = sec.key_end = keys.size();
        if (sec.name.size() == ne - nb) {  // no NUL: the name is trimmed already
          sec.lookup = sec.name;
          for (char& c : sec.lookup) c = LowerAscii(c);
        } else {
          sec.lookup = LookupName(sec.name);
        }
        Index(sections.size() - 1);
        continue;
      }
    }
    if (sections.empty()) continue;  // lines before the first section belong to none
    const void* at = std::memchr(s.data() + b, '=', e - b);
    if (!at) continue;  // a line without '=' is not a key
    const size_t eq = static_cast<size_t>(static_cast<const char*>(at) - s.data());
    Key key;
    key.line = index;
    key.name_begin = b;
    key.name_end = eq;
    Trim(s, &key.name_begin, &key.name_end);
    key.value_begin = eq + 1;
    key.value_end = e;
    Trim(s, &key.value_begin, &key.value_end);
    key.lookup = LookupName(s, key.name_begin, key.name_end);
    keys.push_back(std::move(key));
    sections.back().key_end = keys.size();
  }
  if (!sections.empty()) sections.back().end = lines.size();
}

void IniFile::Content::EraseSection(size_t i) {
  const Section s = sections[i];
  const size_t from = lines[s.header].start;
  const size_t to = s.end < lines.size() ? lines[s.end].start : bytes.size();
  const size_t gone = to - from, gone_lines = s.end - s.header;
  const size_t gone_keys = s.key_end - s.key_begin;
  bytes.erase(from, gone);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(s.header),
              lines.begin() + static_cast<std::ptrdiff_t>(s.end));
  for (size_t l = s.header; l < lines.size(); ++l) {
    lines[l].start -= gone;
    lines[l].content -= gone;
    lines[l].next -= gone;
  }
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(s.key_begin),
             keys.begin() + static_cast<std::ptrdiff_t>(s.key_end));
  for (size_t k = s.key_begin; k < keys.size(); ++k) {
    Key& key = keys[k];
    key.name_begin -= gone;
    key.name_end -= gone;
    key.value_begin -= gone;
    key.value_end -= gone;
    key.line -= gone_lines;
  }
  sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
  for (size_t k = i; k < sections.size(); ++k) {
    sections[k].header -= gone_lines;
    sections[k].end -= gone_lines;
    sections[k].key_begin -= gone_keys;
    sections[k].key_end -= gone_keys;
  }
  // A later section of the same name may be the first of it now.
  std::fill(first.begin(), first.end(), 0);
  later.clear();
  indexed = 0;
  for (size_t k = 0; k < sections.size(); ++k) Index(k);
}

// ---------------------------------------------------------------------------------------------
// IniFile

IniKey::IniKey(const std::string& name) : lookup_(LookupName(name)) {}

IniFile::IniFile(FilePort& files, std::string path) : files_(files), path_(std::move(path)) {}

IniFile::~IniFile() = default;

namespace {

// The coarsest time stamps of the file systems a play list lies on: FAT keeps 2 s.
constexpr int64_t kTimeGranularityNs = 2000000000;

// Whether a copy read at `read_at` of a file stamped `mtime` may miss a rewrite that kept the
// size and the time: the file's time is not older than the read by more than the granularity.
bool RacilyClean(int64_t mtime, int64_t read_at) {
  if (read_at < mtime) return true;  // stamped after the read, or the clocks disagree
  return static_cast<uint64_t>(read_at) - static_cast<uint64_t>(mtime) <=
         static_cast<uint64_t>(kTimeGranularityNs);
}

bool SameFile(const FileStat& a, const FileStat& b) {
  return a.exists == b.exists && a.directory == b.directory && a.identity == b.identity &&
         a.size == b.size && a.mtime == b.mtime && a.read_only == b.read_only;
}

// The whole file, or false when it cannot be opened or read now.
bool ReadAll(FilePort& files, const std::string& path, std::string* bytes) {
  bytes->clear();
  return ReadToEnd(files.OpenReadReplaceable(path), bytes);
}

}  // namespace

const IniFile::Content& IniFile::Load(Use use) {
  // Inside a pass the file is looked at once: the reads after the first use that copy.
  if (use == Use::kRead && passes_ > 0 && pass_checked_ && cache_ && cache_->known) return *cache_;
  const Content& c = Check();
  if (passes_ > 0 && c.known) pass_checked_ = true;
  return c;
}

const IniFile::Content& IniFile::Check() {
  const int64_t now = files_.Now();  // before the file is looked at: errs towards "racy"
  FileStat st;
  const bool asked = files_.Stat(path_, &st);
  std::string bytes;
  bool have_bytes = false;
  if (asked && cache_ && cache_->known && SameFile(cache_->stat, st)) {
    if (!cache_->exists || !RacilyClean(cache_->stat.mtime, cache_->read_at)) return *cache_;
    // Racily clean: the bytes decide.
    have_bytes = ReadAll(files_, path_, &bytes);
    if (have_bytes && bytes == cache_->bytes) {
      cache_->read_at = now;
      return *cache_;
    }
  }
  auto c = std::make_unique<Content>();
  c->stat = st;
  c->read_at = now;
  if (asked && !st.exists) {
    c->known = true;  // no file: no sections
  } else if (!asked || !st.directory) {
    bool ok = have_bytes || ReadAll(files_, path_, &bytes);
    if (ok) {
      c->bytes = std::move(bytes);
      c->exists = c->known = true;
      c->Parse();
    }
    // Otherwise present but not readable now (shared, gone meanwhile, a read error): reads give
    // their defaults, writes refuse, and the next operation asks again.
  }
  cache_ = std::move(c);
  return *cache_;
}

std::vector<std::string> IniFile::ReadSections() {
  const Content& c = Load(Use::kRead);
  std::vector<std::string> out;
  out.reserve(c.sections.size());
  for (const Content::Section& s : c.sections) {
    if (!s.name.empty()) out.push_back(s.name);
  }
  return out;
}

std::vector<IniSectionRef> IniFile::ReadSectionRefs() {
  const Content& c = Load(Use::kRead);
  std::vector<IniSectionRef> out;
  out.reserve(c.sections.size());
  // How many sections of each repeated name have gone by (names that do not repeat need none).
  std::unordered_map<std::string, uint32_t> seen;
  for (const Content::Section& s : c.sections) {
    uint32_t occurrence = 0;
    if (!c.later.empty() && c.later.count(s.lookup)) occurrence = seen[s.lookup]++;
    if (!s.name.empty()) out.push_back({s.name, occurrence});
  }
  return out;
}

bool IniFile::FileExists() {
  const Content& c = Load(Use::kWrite);
  return !(c.known && !c.exists);
}

bool IniFile::SectionExists(const std::string& section) {
  return Load(Use::kRead).FindSection(LookupName(section)) != nullptr;
}

bool IniFile::SectionExists(const IniSectionRef& section) {
  return Load(Use::kRead).FindSection(LookupName(section.name), section.occurrence) != nullptr;
}

namespace {

// What a read gives: the key's value without one pair of surrounding quotes, or the default
// without its trailing spaces; either cut to the longest value.
void ReadValue(const std::string& bytes, const IniFile::Content::Key* k, const char* def,
               size_t def_size, std::string* out) {
  const char* p = k ? bytes.data() + k->value_begin : def;
  size_t n = k ? k->value_end - k->value_begin : def_size;
  if (const void* nul = n ? std::memchr(p, '\0', n) : nullptr) {
    n = static_cast<size_t>(static_cast<const char*>(nul) - p);
  }
  if (!k) {
    while (n > 0 && p[n - 1] == ' ') --n;
  } else if (n >= 2 && (p[0] == '"' || p[0] == '\'') && p[n - 1] == p[0]) {
    ++p;
    n -= 2;
  }
  out->assign(p, n < kIniMaxValue ? n : kIniMaxValue);
}

}  // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) {
  const Content& c = Load(Use::kRead);
  const Content::Key* k = nullptr;
  if (const Content::Section* s = c.FindSection(LookupName(section))) {
    k = c.FindKey(*s, LookupName(key));
  }
  std::string v;
  ReadValue(c.bytes, k, def.data(), def.size(), &v);
  return v;
}

void IniFile::ReadStrings(const std::string& section, std::initializer_list<KeyRead> reads) {
  std::string lookup;
  const Content* looked_in = nullptr;  // the copy in which the section was looked up
  const Content::Section* s = nullptr;
  for (const KeyRead& r : reads) {
    // Each key looks at the file as ReadString does; a copy read again meanwhile (a new object,
    // made while the one before it was still held) gets its own lookup.
    const Content& c = Load(Use::kRead);
    if (&c != looked_in) {
      if (!looked_in) lookup = LookupName(section);
      s = c.FindSection(lookup);
      looked_in = &c;
    }
    const Content::Key* k = s ? c.FindKey(*s, r.key.lookup_) : nullptr;
    ReadValue(c.bytes, k, r.def, std::strlen(r.def), r.value);
  }
}

void IniFile::ReadStrings(const IniSectionRef& section, std::initializer_list<KeyRead> reads) {
  const Content& c = Load(Use::kRead);
  const Content::Section* s = c.FindSection(LookupName(section.name), section.occurrence);
  for (const KeyRead& r : reads) {
    const Content::Key* k = s ? c.FindKey(*s, r.key.lookup_) : nullptr;
    ReadValue(c.bytes, k, r.def, std::strlen(r.def), r.value);
  }
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
  return ParseIniInteger(ReadString(section, key, std::string()), def);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  const Content& c = Load(Use::kWrite);
  if (!c.known) throw IniWriteError(path_);  // there but not readable: never overwrite it
  std::string bytes;
  if (!Edit(c, section, key, value, &bytes)) return;
  // A key or a section added after the last line (as when an entry is written key by key): the
  // file's copy becomes the written one and only the new lines are parsed. A last line without
  // a line end gets one first (no edit puts a line end anywhere else after the old bytes).
  const bool ended = c.lines.empty() || c.lines.back().ended;
  const bool appended = c.exists && bytes.size() > c.bytes.size() &&
                        bytes.compare(0, c.bytes.size(), c.bytes) == 0 &&
                        (ended || bytes.compare(c.bytes.size(), 2, "\r\n") == 0);
  if (appended) {
    const int64_t before = WriteOut(c.stat, {bytes});
    std::unique_ptr<Content> work = std::move(cache_);
    const size_t old_size = work->bytes.size();
    work->bytes = std::move(bytes);
    work->ParseFrom(ended ? old_size : work->EndLastLine());
    Keep(std::move(work), before);
    return;
  }
  auto written = std::make_unique<Content>();
  written->bytes = std::move(bytes);
  written->Parse();
  Store(c.stat, std::move(written));
}

void IniFile::WriteStrings(const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  const Content& c = Load(Use::kWrite);
  if (!c.known) throw IniWriteError(path_);
  const FileStat stat = c.stat;
  if (AppendSection(section, values)) return;
  Content work;
  work.exists = c.exists;
  work.bytes = c.bytes;
  if (work.exists) work.Parse();
  bool changed = false;
  for (const auto& kv : values) {
    std::string out;
    if (!Edit(work, section, kv.first, kv.second, &out)) continue;
    work.bytes = std::move(out);
    work.exists = true;
    work.Parse();
    changed = true;
  }
  if (!changed) return;
  auto written = std::make_unique<Content>();
  written->bytes = std::move(work.bytes);
  written->Parse();
  Store(stat, std::move(written));
}

bool IniFile::AppendSection(const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  const Content& c = *cache_;
  const std::string sec_name = WrittenName(section);
  if (values.empty() || (c.exists && c.FindSection(LookupName(sec_name)))) return false;
  // The keys as writing them in turn leaves them: a name written again keeps its first place
  // and spelling and takes the later value.
  std::vector<std::pair<std::string, std::string>> keys;  // name, value
  std::vector<std::string> lookups;
  keys.reserve(values.size());
  lookups.reserve(values.size());
  for (const auto& kv : values) {
    const std::string name = WrittenName(kv.first);
    const std::string lookup = LookupName(name);
    size_t i = 0;
    while (i < lookups.size() && lookups[i] != lookup) ++i;
    if (i == lookups.size()) {
      keys.emplace_back(name, OneLine(kv.second));
      lookups.push_back(lookup);
    } else {
      keys[i].second = OneLine(kv.second);
    }
  }
  std::string tail = "[" + sec_name + "]\r\n";
  for (const auto& kv : keys) tail += kv.first + "=" + kv.second + "\r\n";
  // A last line without a line end gets one first.
  const bool unended = c.exists && !c.lines.empty() && !c.lines.back().ended;
  const int64_t before = WriteOut(
      c.stat, {c.exists ? std::string_view(c.bytes) : std::string_view(), unended ? "\r\n" : "", tail});
  // The file's copy becomes the written one: only the appended lines are parsed.
  std::unique_ptr<Content> work = std::move(cache_);
  if (!work->exists) {
    work->bytes.clear();
    work->lines.clear();
    work->sections.clear();
    work->keys.clear();
    work->first.clear();
    work->indexed = 0;
  }
  if (unended) {
    work->bytes += "\r\n";
    work->EndLastLine();
  }
  const size_t from = work->bytes.size();
  work->bytes += tail;
  work->ParseFrom(from);
  Keep(std::move(work), before);
  return true;
}

void IniFile::WriteSections(const std::vector<IniSectionValues>& sections) {
  const Content& c = Load(Use::kWrite);
  if (!c.known) throw IniWriteError(path_);
  const FileStat stat = c.stat;
  Content work;
  work.exists = c.exists;
  work.bytes = c.bytes;
  if (work.exists) work.Parse();
  bool changed = false;
  // New sections go into one tail appended at the end: the file is copied once, not once a
  // section. A section that is there already (or twice in the batch) is edited key by key.
  std::string tail;
  std::unordered_set<std::string> appended;
  auto flush = [&]() {
    if (tail.empty()) return;
    if (!work.lines.empty() && !work.lines.back().ended) work.bytes += "\r\n";
    work.bytes += tail;
    tail.clear();
    appended.clear();
    work.exists = true;
    work.Parse();
  };
  for (const IniSectionValues& sv : sections) {
    const std::string name = WrittenName(sv.name);
    const std::string lookup = LookupName(name);
    std::unordered_set<std::string> keys;
    bool plain = !(work.exists && work.FindSection(lookup)) && !appended.count(lookup);
    for (const auto& kv : sv.values) plain = plain && keys.insert(LookupName(WrittenName(kv.first))).second;
    if (plain && !sv.values.empty()) {
      tail += "[" + name + "]\r\n";
      for (const auto& kv : sv.values) tail += WrittenName(kv.first) + "=" + OneLine(kv.second) + "\r\n";
      appended.insert(lookup);
      changed = true;
      continue;
    }
    flush();
    for (const auto& kv : sv.values) {
      std::string out;
      if (!Edit(work, sv.name, kv.first, kv.second, &out)) continue;
      work.bytes = std::move(out);
      work.exists = true;
      work.Parse();
      changed = true;
    }
  }
  flush();
  if (!changed) return;
  auto written = std::make_unique<Content>();
  written->bytes = std::move(work.bytes);
  written->Parse();
  Store(stat, std::move(written));
}

bool IniFile::Edit(const Content& c, const std::string& section, const std::string& key,
                   const std::string& value, std::string* result) {
  const std::string sec_name = WrittenName(section);
  const std::string key_name = WrittenName(key);
  const std::string val = OneLine(value);
  const std::string& old = c.bytes;
  std::string& out = *result;
  out.clear();
  const Content::Section* s = c.exists ? c.FindSection(LookupName(sec_name)) : nullptr;
  if (!s) {
    // A new section at the end of the file.
    out.reserve(old.size() + sec_name.size() + key_name.size() + val.size() + 8);
    out = old;
    if (!c.lines.empty() && !c.lines.back().ended) out += "\r\n";
    out += "[" + sec_name + "]\r\n" + key_name + "=" + val + "\r\n";
  } else if (const Content::Key* k = c.FindKey(*s, LookupName(key_name))) {
    // The key's line keeps its name as the file spells it and gets the new value.
    const Content::Line& line = c.lines[k->line];
    std::string text = old.substr(k->name_begin, k->name_end - k->name_begin) + "=" + val;
    if (old.compare(line.start, line.content - line.start, text) == 0) return false;  // unchanged
    out.reserve(old.size() + val.size());
    out.append(old, 0, line.start);
    out += text;
    out.append(old, line.content, std::string::npos);
  } else {
    // A new key after the last non-blank line of the section.
    size_t last = s->header;
    for (size_t i = s->header + 1; i < s->end; ++i) {
      if (c.lines[i].content > c.lines[i].start) last = i;
    }
    const Content::Line& line = c.lines[last];
    size_t at = line.next;
    out.reserve(old.size() + key_name.size() + val.size() + 4);
    out.append(old, 0, at);
    if (!line.ended) out += "\r\n";
    out += key_name + "=" + val + "\r\n";
    out.append(old, at, std::string::npos);
  }
  return true;
}

void IniFile::EraseSection(const std::string& section) {
  const Content& c = Load(Use::kWrite);
  if (!c.known) throw IniWriteError(path_);
  const Content::Section* s = c.exists ? c.FindSection(LookupName(section)) : nullptr;
  if (!s) return;
  // The file's copy becomes the written one: the section's lines go, nothing is parsed again.
  const size_t index = static_cast<size_t>(s - c.sections.data());
  const size_t from = c.lines[s->header].start;
  const size_t to = s->end < c.lines.size() ? c.lines[s->end].start : c.bytes.size();
  const std::string_view all(c.bytes);
  const int64_t before = WriteOut(c.stat, {all.substr(0, from), all.substr(to)});
  std::unique_ptr<Content> work = std::move(cache_);
  work->EraseSection(index);
  Keep(std::move(work), before);
}

void IniFile::EraseSections(const std::vector<std::string>& sections) {
  if (sections.empty()) return;
  const Content& c = Load(Use::kWrite);
  if (!c.known) throw IniWriteError(path_);
  if (!c.exists) return;
  // How many sections of each name go: the first ones of that name, as erasing in turn would.
  std::unordered_map<std::string, size_t> wanted;
  for (const std::string& name : sections) ++wanted[LookupName(name)];
  std::vector<size_t> indexes;
  for (size_t i = 0; i < c.sections.size(); ++i) {
    auto it = wanted.find(c.sections[i].lookup);
    if (it == wanted.end() || it->second == 0) continue;
    --it->second;
    indexes.push_back(i);
  }
  EraseAt(c, indexes);
}

void IniFile::EraseSectionRefs(const std::vector<IniSectionRef>& sections) {
  if (sections.empty()) return;
  const Content& c = Load(Use::kWrite);
  if (!c.known) throw IniWriteError(path_);
  if (!c.exists) return;
  std::vector<size_t> indexes;
  for (const IniSectionRef& ref : sections) {
    if (const Content::Section* s = c.FindSection(LookupName(ref.name), ref.occurrence))
      indexes.push_back(static_cast<size_t>(s - c.sections.data()));
  }
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  EraseAt(c, indexes);
}

bool IniFile::EraseAt(const Content& c, const std::vector<size_t>& indexes) {
  if (indexes.empty()) return false;
  std::string out;
  out.reserve(c.bytes.size());
  size_t kept_from = 0;
  for (size_t i : indexes) {
    const Content::Section& s = c.sections[i];
    const size_t from = c.lines[s.header].start;
    const size_t to = s.end < c.lines.size() ? c.lines[s.end].start : c.bytes.size();
    out.append(c.bytes, kept_from, from - kept_from);
    kept_from = to;
  }
  out.append(c.bytes, kept_from, std::string::npos);
  auto written = std::make_unique<Content>();
  written->bytes = std::move(out);
  written->Parse();
  Store(c.stat, std::move(written));
  return true;
}

namespace {

// Temporary files are "<file>.~brsm-XXXXXXXX.tmp": recognisable as ours and as whose they are.
const char kTempMark[] = ".~brsm-";
const char kTempEnd[] = ".tmp";
constexpr size_t kTempDigits = 8;
constexpr int kTempDraws = 16;

// A name for the new content beside the file that no other writer picks at the same time.
std::string TempName(const std::string& name) {
  return name + kTempMark + TemporaryDigits(kTempDigits) + kTempEnd;
}

}  // namespace

void IniFile::Store(const FileStat& current, std::unique_ptr<Content> written) {
  const int64_t before = WriteOut(current, {written->bytes});
  Keep(std::move(written), before);
}

bool IniFile::StillAsRead(const FileStat& current) {
  FileStat now;
  if (!files_.Stat(path_, &now) || !SameFile(current, now)) return false;
  if (!current.exists || !cache_ || !cache_->exists) return true;
  // The time cannot tell a rewrite of the same size within its granularity: the bytes do.
  if (!RacilyClean(current.mtime, cache_->read_at)) return true;
  std::string bytes;
  return ReadAll(files_, path_, &bytes) && bytes == cache_->bytes;
}

std::string IniFile::RemoveRecordedTemporaries(const std::string& folder) {
  std::string text;
  if (!record_->ReadAll(&text) || text.empty()) return std::string();
  std::string kept;  // the ones that are still there: held open, or not removable now
  for (const RecordedFile& f : ParseTemporaryRecord(text)) {
    const RemoveOutcome r = files_.RemoveUnheld(folder + f.name, f.identity);
    if (r == RemoveOutcome::Held || r == RemoveOutcome::Failed)
      kept += TemporaryRecordLine(f.identity, f.name);
  }
  if (kept != text) record_->Rewrite(kept);
  return kept;
}

int64_t IniFile::WriteOut(const FileStat& current, std::initializer_list<std::string_view> pieces) {
  // The first read of a pass after a write looks at the file again.
  pass_checked_ = false;
  // A read-only file is not written, as Windows' own functions refuse it.
  if (current.exists && current.read_only) throw IniWriteError(path_);
  // The file the path leads to: its folder takes the temporary file, and the replace.
  const std::string target = files_.FinalPath(path_);
  const size_t name_at = FileNameStart(target, PathSeparators::kBackslashSlashOrDriveColon);
  const std::string folder = target.substr(0, name_at);
  const std::string kept = record_ ? RemoveRecordedTemporaries(folder) : std::string();
  const int64_t before = files_.Now();
  std::string name;
  std::unique_ptr<OutFile> out;
  for (int k = 0; k < kTempDraws && !out; ++k) {
    name = TempName(target.substr(name_at));
    out = files_.CreateNew(folder + name);
    FileStat st;
    if (!out && !(files_.Stat(folder + name, &st) && st.exists)) break;  // not a clash
  }
  if (!out) throw IniWriteError(path_);
  const std::string temp = folder + name;
  uint64_t identity = 0;
  const bool recorded = record_ && out->Identity(&identity) &&
                        record_->Rewrite(kept + TemporaryRecordLine(identity, name));
  bool ok = true;
  for (std::string_view piece : pieces) {
    ok = ok && (piece.empty() || out->Write(piece.data(), piece.size()));
  }
  ok = out->Commit() && ok;
  out.reset();
  const bool changed = ok && !StillAsRead(current);
  if (!ok || changed || !files_.Replace(temp, target)) {
    const bool removed = files_.Remove(temp);
    if (recorded && removed) record_->Rewrite(kept);
    if (changed) throw IniChangedError(path_);
    throw IniWriteError(path_);
  }
  if (recorded) record_->Rewrite(kept);
  return before;
}

void IniFile::Keep(std::unique_ptr<Content> written, int64_t before) {
  cache_.reset();
  // The copy just written stays: its time is that of the write, so it is racily clean and the
  // next look compares it with the file's bytes instead of parsing them again.
  FileStat st;
  if (files_.Stat(path_, &st) && st.exists && !st.directory) {
    written->stat = st;
    written->read_at = before;
    written->exists = written->known = true;
    cache_ = std::move(written);
  }
}

}  // namespace brsm

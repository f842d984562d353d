// Fuzz target: the play-list rules (ReadEntry, AddEntry, EraseEntry) on a file made from the input,
// through an in-memory file port (MemFilePort) that fails at a chosen write.
//
// The input is split into the play list's bytes and a script of steps. Each step adds or erases an
// entry, with one port write (Create, Write, Commit or Replace, in the order the port sees them)
// chosen to fail, or none. A step writes the file once. What must hold:
// - Add Song that succeeds appends its entry under the name the rules draw, as the INI layer's
//   rules write a new section, and leaves every byte before it; Delete Song that succeeds leaves
//   the file as the same step leaves it on a port that never fails;
// - a step that fails leaves the file byte for byte as it was, and the failing port changed it
//   no further once the failure came;
// - after Add Song that succeeds, a plain value written reads back unchanged;
// - at the end, and before another program replaces the file, every entry that no step since the
//   start (or since that program's last change) named reads as it did then;
// - at the end, the entries read from the copy that the IniFile kept through every step (its
//   writes and the failed ones) as they do from the file read afresh.
// The entries are read as the first step that writes begins (after the start, or after a change
// by that program) and at the end, not after every step: a step adds or removes sections but
// never reorders them, each step's bytes are checked as it ends, and reading every entry after
// each step took about two thirds of the time the target spent on an input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brasmolt/ini.h"
#include "brasmolt/lcg_random.h"
#include "brasmolt/playlist.h"
#include "fake_clock.h"
#include "mem_file_port.h"

namespace {

using Content = brsm::test::MemFilePort::Content;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

using brsm::test::MemFilePort;

// A value that the INI layer stores and gives back unchanged: printable, no blanks or quotes at
// its ends, at most 2047 characters.
bool Plain(const std::string& s) {
  if (s.size() > brsm::kIniMaxValue) return false;
  for (char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  if (s.empty()) return true;
  auto edge = [](char c) { return c == ' ' || c == '"' || c == '\''; };
  return !edge(s.front()) && !edge(s.back());
}

bool SameEntry(const brsm::PlaylistEntry& a, const brsm::PlaylistEntry& b) {
  return a.title == b.title && a.pln == b.pln && a.file == b.file && a.size == b.size &&
         a.time == b.time;
}

bool SameSection(const brsm::PlaylistEntry& a, const brsm::PlaylistEntry& b) {
  return a.section == b.section && a.occurrence == b.occurrence;
}

const char kPath[] = "C:\\c\\mp3pl.qsl";

// Every entry as ReadEntry gives it by its section (PlaylistEntry::section and occurrence), in
// file order.
using Entries = std::vector<brsm::PlaylistEntry>;
Entries ReadAll(brsm::IniFile& ini) {
  brsm::IniReadPass pass(ini);
  const std::vector<brsm::IniSectionRef> names = brsm::EntrySections(ini);
  Entries all;
  all.reserve(names.size());
  for (const brsm::IniSectionRef& s : names) {
    all.push_back(brsm::ReadEntry(ini, s));
    const brsm::PlaylistEntry& e = all.back();
    Check(e.title.size() <= brsm::kIniMaxValue && e.file.size() <= brsm::kIniMaxValue,
          "a value read is at most 2047 characters");
  }
  return all;
}

// A name as the reads match it: up to a NUL byte, without the blanks around it, letter case folded.
// Without the blanks (space, tab to CR, ^Z) at either end.
std::string Trimmed(std::string s) {
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x1a; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t b = 0;
  while (b < s.size() && blank(s[b])) ++b;
  return s.substr(b);
}

std::string MatchName(const std::string& name) {
  std::string s = Trimmed(name.c_str());
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The entries that the steps must leave alone read as they did before: all but the ones they
// named (`touched`, as MatchName gives them). `after` holds every entry as read after the steps
// (in one pass over the file as it is now); an entry is looked for there from the place of the
// one before it on (a step adds or removes sections but never reorders them), and one no longer
// listed there (the header's place moved on to it) is read by itself.
void CheckOthersKept(const Entries& before, const Entries& after, brsm::IniFile& ini,
                     const std::set<std::string>& touched) {
  brsm::IniReadPass pass(ini);
  size_t from = 0;
  for (const brsm::PlaylistEntry& was : before) {
    size_t at = from;
    while (at < after.size() && !SameSection(after[at], was)) ++at;
    if (at < after.size()) {
      from = at + 1;
      if (SameEntry(after[at], was)) continue;
    }
    if (touched.count(MatchName(was.section))) continue;
    Check(SameEntry(at < after.size() ? after[at]
                                      : brsm::ReadEntry(ini, {was.section, was.occurrence}),
                    was),
          "other entries read as before");
  }
}

// Whether the play list on `port` holds `want` (nothing: there is none), compared in place.
bool Holds(const MemFilePort& port, const Content& want) {
  const auto it = port.files.find(kPath);
  return it == port.files.end() ? !want : want && it->second.bytes == *want;
}

// Delete Song on a port that never fails, run after the real one when that one succeeded from a
// copy that had gone through a write (before that, the two would run the same code on the same
// parse). Its play list is made the same as the real one at the start of such a step (a failed
// step leaves the real one as it was, and the mirror's too); like the real one, its IniFile
// keeps its parsed copy between steps and parses the file afresh once it was given other bytes.
// Its files are stamped as on a server whose clock is behind, so that after its write the
// IniFile keeps its copy without reading the file again; the real port's files are stamped on
// time, and the real IniFile checks its copy against the file after each write. It is made at
// the first erase that needs it.
struct Mirror {
  MemFilePort port;
  brsm::IniFile ini{port, kPath};

  Mirror() { port.stamp_lag = 20 * MemFilePort::kClockStep; }
  // Whether its play list and the one on `other` are the same bytes (or both not there).
  bool SameAs(const MemFilePort& other) const {
    const auto a = port.files.find(kPath), b = other.files.find(kPath);
    const bool here = a != port.files.end(), there = b != other.files.end();
    return here == there && (!here || a->second.bytes == b->second.bytes);
  }
  void Start(const Content& start) {
    if (!Holds(port, start)) port.Put(kPath, start);
  }
};

// A name or value as the INI layer writes it on its line: CR and LF become blanks, a NUL ends it.
std::string OneLine(const std::string& text) {
  std::string s(text.c_str());
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

// The file after Add Song as the INI layer's rules for a new section give it: the bytes before
// it stay; a last line without a line end gets one; then the section, under its name without the
// blanks around it, and its five keys in the order the play-list rules give them, each line
// ending with CR LF. (A UTF-8 byte-order mark alone is no line.)
std::string AddedFile(const Content& start, const std::string& section, const brsm::NewEntry& e) {
  std::string out = start.value_or(std::string());
  const size_t text = out.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (out.size() > text && out.back() != '\r' && out.back() != '\n') out += "\r\n";
  auto line = [&out](const char* a, const std::string& b, const char* c) {
    out.append(a).append(b).append(c).append("\r\n");
  };
  line("[", Trimmed(OneLine(section)), "]");
  line(brsm::kKeyTitle, "=" + OneLine(e.title), "");
  line(brsm::kKeyPln, "=" + std::to_string(e.pln), "");
  line(brsm::kKeyFile, "=" + OneLine(e.file), "");
  line(brsm::kKeySize, "=" + std::to_string(e.size), "");
  line(brsm::kKeyTime, "=" + std::to_string(e.time), "");
  return out;
}

// After a failed step: the file is as it was before the step, and the port changed it no further
// once the failure came. The entries are not read again here: the copy the IniFile keeps serves
// the steps that follow, and is held against the file read afresh at the end.
void CheckFailure(const MemFilePort& port, const Content& start) {
  Check(port.failed, "a step fails only when a write failed");
  Check(Holds(port, port.before_failure), "the file is as it was before the write that failed");
  Check(Holds(port, start), "a failed step leaves the file as it was");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last quarter (up to 64 bytes) is the script; the rest is the file.
  const size_t script = size < 256 ? size / 4 : 64;
  MemFilePort port;
  port.watched = kPath;
  if (size > script || (size && data[0] & 1))
    port.Put(kPath, std::string(reinterpret_cast<const char*>(data), size - script));
  FuzzedDataProvider in(data + size - script, script);

  brsm::IniFile ini(port, kPath);
  brsm::test::FakeClock clock;
  clock.ms = 0;
  brsm::LcgRandomPort random;
  std::optional<Mirror> mirror;

  // Every entry as the file held it at the start, or when another program last replaced it; the
  // names the steps since then added or erased; whether the copy the IniFile keeps went through a
  // write (or a failed one) since then, and whether a step since then succeeded.
  std::optional<Entries> before;
  std::set<std::string> touched;
  bool written = false, changed = false;
  // The steps since `before` was read: the entries no step named read as they did; at the end,
  // the copy kept reads as the file read afresh.
  auto settle = [&](bool end) {
    if (!before || !written) return;
    const Entries after = ReadAll(ini);
    if (!changed) {
      // Every step failed, so the file holds the bytes that `before` was read from, parsed
      // afresh (each failure was checked against them): read afresh, the file gives `before`
      // again, and the copy kept must read as it, entry for entry.
      bool same = after.size() == before->size();
      for (size_t i = 0; same && i < after.size(); ++i)
        same = SameSection(after[i], (*before)[i]) && SameEntry(after[i], (*before)[i]);
      Check(same, "the copy kept reads as the file read afresh");
      return;
    }
    CheckOthersKept(*before, after, ini, touched);
    if (!end) return;
    brsm::IniFile fresh(port, kPath);
    brsm::IniReadPass pass(fresh);
    const std::vector<brsm::IniSectionRef> names = brsm::EntrySections(fresh);
    bool same = names.size() == after.size();
    for (size_t i = 0; same && i < names.size(); ++i)
      same = names[i].name == after[i].section && names[i].occurrence == after[i].occurrence &&
             SameEntry(brsm::ReadEntry(fresh, names[i]), after[i]);
    Check(same, "the copy kept reads as the file read afresh");
  };
  for (int steps = 0; steps < 8 && in.remaining_bytes() > 0; ++steps) {
    const uint8_t op = in.ConsumeIntegralInRange<uint8_t>(0, 3);
    // The entries are read before the first step that writes (a change by another program as
    // the first step would make that read worthless).
    if (op <= 2 && !before) before = ReadAll(ini);
    const Content start = port.Get(kPath);
    // The write to fail, counted from the port's next write (0: none), in half of the steps. A
    // step writes the file once: at most six writes of the port (create a temporary file, write
    // it in up to three pieces, commit it, replace the file with it); a number past them fails
    // nothing.
    const uint64_t fail = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(1, 6) : 0;
    port.fail_at = fail ? port.writes + fail : 0;
    port.sticky = in.ConsumeBool();
    port.failed = false;

    if (op <= 1) {
      // Add Song.
      // The locale's time text is a C string: it holds no NUL byte.
      clock.time = in.ConsumeBool() ? in.ConsumeRandomLengthString(12) : "21:07:35";
      clock.time.resize(std::strlen(clock.time.c_str()));
      clock.ms = in.ConsumeIntegral<uint32_t>();
      brsm::NewEntry e;
      e.title = in.ConsumeRandomLengthString(24);
      e.pln = in.ConsumeIntegral<int32_t>();
      e.file = in.ConsumeBool() ? "C:\\music\\" + in.ConsumeRandomLengthString(16) + ".mp3"
                                : in.ConsumeRandomLengthString(16);
      e.size = in.ConsumeIntegral<int32_t>();
      e.time = in.ConsumeIntegral<int32_t>();

      // The name the rules draw for the list as it is (from the same clock, with a generator of
      // its own): drawing it reads the list and changes nothing.
      brsm::LcgRandomPort draw;
      const std::string drawn = brsm::NewEntrySection(ini, clock, draw);
      bool ok = true;
      std::string section;
      written = true;
      try {
        section = brsm::AddEntry(ini, clock, random, e);
      } catch (const brsm::IniWriteError& err) {
        ok = false;
        Check(err.Path() == kPath, "the error names the play list");
      }
      port.fail_at = 0;
      if (ok) {
        Check(section == drawn, "the section name is the one the rules give");
        Check(Holds(port, AddedFile(start, section, e)), "the entry is appended as written");
        const brsm::PlaylistEntry got = brsm::ReadEntry(ini, {section});
        if (Plain(section) && Plain(e.title)) Check(got.title == e.title, "the title reads back");
        if (Plain(section) && Plain(e.file)) Check(got.file == e.file, "the file reads back");
        if (Plain(section))
          Check(got.pln == e.pln && got.size == e.size && got.time == e.time,
                "the numbers read back");
        touched.insert(MatchName(section));
        changed = true;
      } else {
        CheckFailure(port, start);
      }
    } else if (op == 2) {
      // Delete Song: an entry of the list as it was listed, or a name that may not be there.
      std::vector<brsm::IniSectionRef> names = brsm::EntrySections(ini);
      brsm::EntryRef ref;
      if (names.empty() || in.ConsumeBool()) {
        ref.section = in.ConsumeRandomLengthString(10);
        ref.occurrence = in.ConsumeIntegralInRange<uint32_t>(0, 2);
        ref.file = in.ConsumeRandomLengthString(8);
      } else {
        const brsm::IniSectionRef& at = names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
        ref = brsm::RefOf(brsm::ReadEntry(ini, at));
      }
      ref.section.resize(std::strlen(ref.section.c_str()));  // a name from the program is a C string
      const std::string& section = ref.section;
      bool ok = true;
      const bool kept_written = written;
      written = true;
      try {
        brsm::EraseEntries(ini, {ref});
      } catch (const brsm::IniWriteError&) {
        ok = false;
      }
      port.fail_at = 0;
      if (ok) {
        // Until its first write (or failed one), the IniFile erases from a copy parsed afresh
        // from the same bytes as the mirror's, with the same code: the mirror has something to
        // say only once that copy went through a write.
        if (kept_written) {
          if (!mirror) mirror.emplace();
          mirror->Start(start);
          brsm::EraseEntries(mirror->ini, {ref});
          Check(mirror->SameAs(port), "an erase that succeeds writes what a sound port gets");
        }
        touched.insert(MatchName(section));
        changed = true;
      } else {
        CheckFailure(port, start);
      }
    } else {
      // Another program replaces the file between steps: the next step must see it.
      port.fail_at = 0;
      settle(false);
      std::string bytes = in.ConsumeRandomLengthString(48);
      port.Put(kPath, bytes);
      const std::vector<brsm::IniSectionRef> names = brsm::EntrySections(ini);
      brsm::IniFile fresh(port, kPath);
      const std::vector<brsm::IniSectionRef> seen = brsm::EntrySections(fresh);
      bool same = names.size() == seen.size();
      for (size_t i = 0; same && i < names.size(); ++i)
        same = names[i].name == seen[i].name && names[i].occurrence == seen[i].occurrence;
      Check(same, "a change by another program is seen");
      before.reset();
      touched.clear();
      written = changed = false;
    }
  }
  settle(true);
  return 0;
}

// brasmolt copy PLAYLIST [options]: the copy manager's run in a terminal, over the same core as
// the copy window. Rows become lines, message boxes become text, Ctrl+C is the close request.
// The options are the tool's own: a play list of the copies (--m3u), numbered names (--number),
// a look at the free space first (--check-space), a read-back of every copy (--verify), songs
// whose copies are there already left alone (--skip-identical), a run that only says what it
// would do (--dry-run), and the copies' modification times (kept unless --no-times).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "brasmolt/copy.h"
#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "brasmolt/winpath.h"
#include "args.h"
#include "commands.h"
#include "platform.h"
#include "session.h"

namespace brsm::cli {
namespace {

volatile std::sig_atomic_t Interrupted = 0;

void OnInterruptSignal(int) { Interrupted = 1; }

std::string PlainText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// The words for why an entry was not copied. A write error with (almost) no free space left is
// the disk being full.
std::string FailureText(CopyFailure why, bool diskFull) {
  switch (why) {
    case CopyFailure::kSourceMissing:
      return "source missing";
    case CopyFailure::kNotRegularFile:
      return kNotRegularFile;
    case CopyFailure::kReadError:
      return "read error";
    case CopyFailure::kSourceChanged:
      return "the source changed while it was copied";
    case CopyFailure::kWriteError:
      return diskFull ? "disk full" : "write error";
    case CopyFailure::kTargetIsFolder:
      return "target name taken by a folder";
    case CopyFailure::kNoFreeName:
      return "the name and every numbered name are taken";
    case CopyFailure::kBadName:
      return "not a name a file may have";
    case CopyFailure::kStopped:
      return "stopped";
    case CopyFailure::kDiffers:
      return "the copy read back differs from the source";
    case CopyFailure::kEntryChanged:
      return "another program changed or erased its entry in the play list meanwhile";
    case CopyFailure::kNone:
      break;
  }
  return "not copied";
}

// "12.3 MB" and the like.
std::string Amount(uint64_t bytes) {
  char buf[32];
  if (bytes < 1000) {
    std::snprintf(buf, sizeof buf, "%u B", static_cast<unsigned>(bytes));
  } else if (bytes < 1000000) {
    std::snprintf(buf, sizeof buf, "%.1f kB", bytes / 1e3);
  } else if (bytes < 1000000000) {
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / 1e6);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f GB", bytes / 1e9);
  }
  return buf;
}

// "1:05" or "1:02:03".
std::string Duration(uint64_t seconds) {
  char buf[32];
  if (seconds >= 3600)
    std::snprintf(buf, sizeof buf, "%u:%02u:%02u", static_cast<unsigned>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  else
    std::snprintf(buf, sizeof buf, "%u:%02u", static_cast<unsigned>(seconds / 60),
                  static_cast<unsigned>(seconds % 60));
  return buf;
}

// What the window would show, as terminal output: on a terminal one progress line redrawn in
// place (bytes done of the total, the time left); one line per entry on stdout, and each entry
// not copied named on stderr with its reason.
class TerminalView : public CopyView {
 public:
  TerminalView(ClockPort& clock, bool terminal, const TextCodec& codec, FilePort& files)
      : clock_(clock), terminal_(terminal), codec_(codec), files_(files) {}

  // Per row of the run: whether its copy is in the folder and where.
  struct Row {
    bool copied = false;
    std::string target;
  };
  std::vector<Row> rows;
  // The entries' sources and sizes, in play-list order (known before the first copy).
  std::vector<std::string> sources;
  std::vector<uint64_t> sizes;
  uint64_t totalBytes = 0, copiedBytes = 0, skippedBytes = 0;  // skipped: found there already

  void Show() override {}
  void Hide() override {}
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::string Caption() override { return caption_; }
  void ClearRows() override {}
  int AddRow() override {
    rows.emplace_back();
    return row_++;
  }
  void SetRowPicture(int row, int picture) override {
    copied_ = picture == 1;
    if (row >= 0 && row < static_cast<int>(rows.size())) rows[row].copied = copied_;
  }
  void SetRowDetails(int row, const CopyRowDetails& d) override {
    if (row >= 0 && row < static_cast<int>(rows.size())) rows[row].target = d.target;
    ClearLine();
    const char* what = skipped_ ? "skipped" : copied_ ? "copied" : "NOT copied";
    std::printf("%s %d/%d %s -> %s%s\n", what, index_, count_, Shown(d.file, codec_).c_str(),
                Shown(d.target, codec_).c_str(), skipped_ ? " (already there)" : "");
    std::fflush(stdout);
    EntryDone();
  }
  void CopyDiffers(const std::string& source, const std::string& target) override {
    ClearLine();
    std::fprintf(stderr, "brasmolt copy: %s: the copy read back differs from %s; removed\n",
                 Shown(target, codec_).c_str(), Shown(source, codec_).c_str());
  }
  void EntryNotCopied(const std::string& source, const std::string&, CopyFailure why) override {
    if (why == CopyFailure::kDiffers) return;  // said already
    bool diskFull = false;
    uint64_t free = 0;
    if (why == CopyFailure::kWriteError && !folder.empty() && files_.FreeSpace(folder, &free))
      diskFull = free < kCopyBlockSize || (index_ >= 1 && index_ <= static_cast<int>(sizes.size()) &&
                                           free < sizes[index_ - 1]);
    ClearLine();
    std::fprintf(stderr, "brasmolt copy: %s: %s; not copied\n", Shown(source, codec_).c_str(),
                 FailureText(why, diskFull).c_str());
  }
  bool FirstSelectedRow(CopyRowDetails*) override { return false; }
  void EnableList(bool) override {}
  void SetCountdown(bool) override {}

  void EntryStarted(int index, int count, const std::string& source) override {
    index_ = index;
    count_ = count;
    source_ = source;
    copied_ = skipped_ = false;
    entryBytes_ = 0;
    if (startMs_ == 0) startMs_ = clock_.TickMs() | 1;
    Draw(true);
  }
  void BytesCopied(uint64_t done, uint64_t) override {
    entryBytes_ = done;
    Draw(false);
  }
  // The entry under way was found copied already.
  void Skipped() {
    skipped_ = true;
    if (index_ >= 1 && index_ <= static_cast<int>(sizes.size())) skippedBytes += sizes[index_ - 1];
  }

  // Ends the progress line before other output.
  void ClearLine() {
    if (terminal_ && drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

  std::string folder;  // the target folder, once known

 private:
  void EntryDone() {
    if (!skipped_ && copied_) copiedBytes += entryBytes_;
    if (index_ >= 1 && index_ <= static_cast<int>(sizes.size())) finishedBytes_ += sizes[index_ - 1];
    entryBytes_ = 0;
  }
  void Draw(bool force) {
    if (!terminal_) return;
    uint64_t now = clock_.TickMs();
    if (!force && now - lastDraw_ < 100) return;
    lastDraw_ = now;
    const uint64_t done = finishedBytes_ + entryBytes_;
    int percent = 0;
    if (totalBytes > 0)
      percent = static_cast<int>(std::min<uint64_t>(done, totalBytes) * 100 / totalBytes);
    else if (count_ > 0)
      percent = (index_ - 1) * 100 / count_;
    // The time left from the rate of the bytes copied so far (the skipped ones cost a read only).
    const double seconds = (now - startMs_) / 1000.0;
    const uint64_t moved = copiedBytes + entryBytes_;
    std::string left = "--:--";
    if (seconds >= 1 && moved > 0) {
      const uint64_t rest = totalBytes - std::min(totalBytes, done);
      left = Duration(static_cast<uint64_t>(rest / (moved / seconds) + 0.5));
    }
    std::string name = Shown(CopyFileNamePart(source_), codec_);
    if (name.size() > 30) name = "..." + name.substr(name.size() - 27);
    std::fprintf(stderr, "\r\033[K%3d%%  %d of %d  %s of %s  %s left  %s", percent, index_, count_,
                 Amount(done).c_str(), Amount(totalBytes).c_str(), left.c_str(), name.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  ClockPort& clock_;
  bool terminal_;
  const TextCodec& codec_;
  FilePort& files_;
  std::string caption_, source_;
  int row_ = 0, index_ = 0, count_ = 0;
  bool copied_ = false, skipped_ = false, drawn_ = false;
  uint64_t startMs_ = 0, lastDraw_ = 0, entryBytes_ = 0, finishedBytes_ = 0;
};

// Message boxes as text; a question is answered by --yes or on the terminal.
class TerminalBoxes : public MessageBoxPort {
 public:
  TerminalBoxes(TerminalView& view, bool yes, const TextCodec& codec)
      : view_(view), yes_(yes), codec_(codec) {}
  BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons buttons,
                 bool) override {
    view_.ClearLine();
    // The box's own line breaks stay; a path in it is shown as any other.
    const std::string plain = PlainText(text);
    std::string shown;
    for (size_t start = 0; start <= plain.size();) {
      size_t end = plain.find('\n', start);
      if (end == std::string::npos) end = plain.size();
      if (start > 0) shown += '\n';
      shown += Shown(plain.substr(start, end - start), codec_);
      start = end + 1;
    }
    std::printf("%s\n", shown.c_str());
    std::fflush(stdout);
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    if (yes_) {
      std::printf("yes (--yes)\n");
      return BoxAnswer::Yes;
    }
    std::printf("[y/N] ");
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer)) {
      // Ctrl+C ends the read; on Windows its handler runs on another thread, a moment later.
      for (int i = 0; i < 20 && !Interrupted && IsTerminal(stdin); ++i) WaitMs(10);
      if (Interrupted) interrupted = true;
      std::printf("\n");
      std::fflush(stdout);
      return BoxAnswer::No;
    }
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return answer == "y" || answer == "Y" || answer == "yes" ? BoxAnswer::Yes : BoxAnswer::No;
  }
  bool interrupted = false;  // Ctrl+C at the question

 private:
  TerminalView& view_;
  bool yes_;
  const TextCodec& codec_;
};

// Ctrl+C acts as the window's close request at the next look at the messages. There are no
// windows: nothing to wait for, and a job simply runs.
class SignalPump : public WaitingPumpPort {
 public:
  void ProcessMessages() override {
    if (Interrupted && engine) {
      Interrupted = 0;
      engine->FormCloseQuery();
    }
  }
  bool HandleNextMessage() override {
    ProcessMessages();
    return false;
  }
  bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>&,
                       const std::function<void()>& beside) override {
    if (beside) beside();
    return job();
  }
  CopyEngine* engine = nullptr;
};

void Usage(FILE* out) {
  std::fprintf(
      out,
      "usage: brasmolt copy DIR|PLAYLIST [--yes] [--skip-identical] [--dry-run] [--m3u] [--number]\n"
      "                     [--check-space] [--verify] [--no-times] [--codepage NAME]\n"
      "  copies every song of a compilation play list into the play list's folder. Give the\n"
      "  compilation folder or its play list; a relative path is taken from the working folder.\n"
      "  A play list that is not on a local drive is copied into the fallback folder\n"
      "  %s<date> instead, after a question (--yes answers it). Nothing there is replaced:\n"
      "  a taken name gets a number, name(R).ext. Each entry not copied is named on stderr with\n"
      "  its reason; the last line counts the entries copied, not copied, already there and not\n"
      "  tried. Ctrl+C stops after the current block, removes the partial copy and exits 130.\n"
      "  --skip-identical  a song whose copy is in the folder already (the same name, or with\n"
      "                    --number the numbered name, the same size and the same CRC-32) is\n"
      "                    not copied again and counts as already there\n"
      "  --dry-run         says what would be copied, renamed, skipped or not copied, and the\n"
      "                    bytes, and writes nothing (no question: it names the folder)\n"
      "  --m3u             then writes an M3U8 play list (UTF-8) of the copied files, in\n"
      "                    play-list order with names relative to the folder: mp3pl.m3u8, or\n"
      "                    mp3pl(N).m3u8 when that name is taken\n"
      "  --number          names the copies by their position: \"01 - name.mp3\" (\"001 - \"\n"
      "                    from 100 entries on), so the folder sorts in play-list order\n"
      "  --check-space     before copying, refuses when the sources do not fit in the free\n"
      "                    space of the target's drive, and says by how many MB\n"
      "  --verify          reads every copy back and compares its CRC-32 with the source's; a\n"
      "                    copy that differs is removed and counts as not copied\n"
      "  --no-times        leaves each copy with the time it was written (by default a copy\n"
      "                    keeps its source's modification time)\n"
      "  --codepage NAME   the code page of the play list's text (Linux; by default the one its\n"
      "                    header records, else windows-1252)\n"
      "  exit 0: every entry copied or already there; 1: not everything copied, or nothing\n"
      "  could start; 2: wrong usage; 130: stopped by Ctrl+C\n",
      CopyRules().fallbackRoot.c_str());
}

const CommandSpec kCopy{kProgram,
                        "copy",
                        {{"--yes", false},
                         {"--m3u", false},
                         {"--number", false},
                         {"--check-space", false},
                         {"--verify", false},
                         {"--skip-identical", false},
                         {"--dry-run", false},
                         {"--no-times", false},
                         {"--codepage", true}}};

constexpr int kInterruptedExit = 130;

double Megabytes(uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// The free space of the target's drive against the sum of the sources' sizes.
bool EnoughSpace(FilePort& files, const TextCodec& codec, const std::string& folder,
                 const std::vector<std::string>& sources) {
  uint64_t need = 0;
  for (const std::string& s : sources) {
    FileStat st;
    if (files.Stat(s, &st) && st.exists && !st.directory && !st.special) need += st.size;
  }
  uint64_t free = 0;
  if (!files.FreeSpace(folder, &free)) {
    std::fprintf(stderr, "brasmolt copy: %s: cannot tell the free space; nothing copied\n",
                 Shown(folder, codec).c_str());
    return false;
  }
  if (need <= free) return true;
  std::fprintf(stderr,
               "brasmolt copy: %s: not enough free space: the songs need %.2f MB, %.2f MB are "
               "free, %.2f MB short; nothing copied\n",
               Shown(folder, codec).c_str(), Megabytes(need), Megabytes(free),
               Megabytes(need - free));
  return false;
}

// A copy in the folder and the entry it was made of, as the run read it.
struct CopyOf {
  PlaylistEntry entry;
  std::string target;
};

// Writes the M3U8 play list of the copies into the target folder; never over a file.
bool WriteCopiesList(FilePort& files, const TextCodec& codec, const std::vector<CopyOf>& copies,
                     std::string* written) {
  std::string text = "#EXTM3U\r\n";
  std::string folder;
  for (const CopyOf& c : copies) {
    folder = FolderPart(c.target, PathSeparators::kBackslashOrSlash);
    text += "#EXTINF:" + std::to_string(c.entry.time) + "," + codec.ToUtf8(c.entry.title) +
            "\r\n" + codec.ToUtf8(FileNamePart(c.target, PathSeparators::kBackslashOrSlash)) +
            "\r\n";
  }
  if (folder.empty()) return true;  // nothing copied: no list
  for (uint32_t n = 0; n < 1000; ++n) {
    const std::string name = n == 0 ? "mp3pl.m3u8" : NumberedName("mp3pl.m3u8", n);
    std::unique_ptr<OutFile> out = files.CreateNew(folder + name);
    if (!out) {
      FileStat st;
      if (files.Stat(folder + name, &st) && st.exists) continue;
      break;
    }
    if (out->Write(text.data(), text.size()) && out->Commit()) {
      *written = folder + name;
      return true;
    }
    out.reset();
    files.Remove(folder + name);
    break;
  }
  std::fprintf(stderr, "brasmolt copy: %s: cannot write the M3U8 play list\n",
               Shown(folder, codec).c_str());
  return false;
}

// Whether `target` is a copy of `source` already: a regular file of the same size and the same
// CRC-32 (`files` holds the target's folder: a link there is no regular file, wherever it
// leads). Costs a look at both and, when the sizes agree, one read of each.
bool SameCopy(FilePort& files, const std::string& source, const std::string& target) {
  FileStat t, s;
  if (!files.Stat(target, &t) || !t.exists || t.directory || t.special) return false;
  if (!files.Stat(source, &s) || !s.exists || s.directory || s.special || s.size != t.size)
    return false;
  uint32_t a = 0, b = 0;
  return FileCrc(files, source, &a) && FileCrc(files, target, &b) && a == b;
}

// How a taken name changes: "a(R).mp3", R a number the run draws.
std::string ChangedNamePattern(const std::string& name) {
  std::string numbered = NumberedName(name, 0);
  return numbered.replace(numbered.rfind("(0)"), 3, "(R)");
}

struct CopyFlags {
  bool yes = false, m3u = false, number = false, checkSpace = false, verify = false,
       skipIdentical = false, dryRun = false, noTimes = false;
};

// The folder a run on `path` copies into, with its separator; *fallback when it is not the play
// list's own folder.
std::string PlannedFolder(const std::string& path, bool* fallback) {
  const CopyPathRules rules = CopyRules();
  *fallback = !(rules.onLocalDrive && rules.onLocalDrive(path));
  if (*fallback) return rules.fallbackRoot + DateFolderName(Clock().ShortDateText()) + rules.separator;
  std::string folder = FolderPart(path, rules.folderSeparators);
  if (folder.empty() || folder.back() != rules.separator) folder += rules.separator;
  return folder;
}

// --dry-run: what a run would do with each entry, and the bytes it would copy; writes nothing.
int DryRun(FilePort& files, const TextCodec& codec, const std::string& path, const CopyFlags& f) {
  FileStat st;
  if (!files.Stat(path, &st) || !st.exists || st.directory) {
    std::fprintf(stderr, "brasmolt copy: %s: File not found!\n", Shown(path, codec).c_str());
    return 1;
  }
  bool fallback = false;
  const std::string folder = PlannedFolder(path, &fallback);
  std::printf("dry run: into %s%s\n", Shown(folder, codec).c_str(),
              fallback ? " (the fallback folder: a copy asks first)" : "");
  IniFile ini(files, path);
  IniReadPass pass(ini);
  const std::vector<IniSectionRef> sections = EntrySections(ini);
  const int count = static_cast<int>(sections.size());
  // The folder as a run holds it: a link in it is no copy of anything.
  std::unique_ptr<FilePort> held = files.HoldFolder(folder);
  FilePort& there = held ? *held : files;
  int copy = 0, renamed = 0, skipped = 0, notCopied = 0;
  uint64_t bytes = 0;
  std::set<std::string> planned;  // names this run would give, in order
  for (int i = 1; i <= count; ++i) {
    static const IniKey kFile(kKeyFile);
    std::string source;
    ini.ReadStrings(sections[i - 1], {{kFile, kCopySourceDefault, &source}});
    const std::string shown = Shown(source, codec);
    std::string name = CopyFileNamePart(source);
    auto notCopy = [&](const std::string& why) {
      ++notCopied;
      std::printf("would NOT copy %d/%d %s\n", i, count, shown.c_str());
      std::fprintf(stderr, "brasmolt copy: %s: %s; would not be copied\n", shown.c_str(),
                   why.c_str());
    };
    if (!IsCopyableName(name, &codec)) {
      notCopy(FailureText(CopyFailure::kBadName, false));
      continue;
    }
    if (f.number) name = NumberedTargetName(name, i, count);
    FileStat src;
    if (!files.Stat(source, &src)) {
      notCopy(FailureText(CopyFailure::kReadError, false));
      continue;
    }
    if (!src.exists || src.directory) {
      notCopy(FailureText(CopyFailure::kSourceMissing, false));
      continue;
    }
    if (src.special) {
      notCopy(kNotRegularFile);
      continue;
    }
    const std::string target = folder + name;
    FileStat at;
    const bool taken = there.Stat(target, &at) && at.exists;
    if (taken && at.directory) {
      notCopy(FailureText(CopyFailure::kTargetIsFolder, false));
      continue;
    }
    if (taken && f.skipIdentical && SameCopy(there, source, target)) {
      ++skipped;
      std::printf("would skip %d/%d %s -> %s (already there)\n", i, count, shown.c_str(),
                  Shown(target, codec).c_str());
      continue;
    }
    ++copy;
    bytes += src.size;
    if (taken || !planned.insert(name).second) {
      ++renamed;
      std::printf("would copy %d/%d %s -> %s (%s) (name taken: renamed %s)\n", i, count,
                  shown.c_str(), Shown(target, codec).c_str(), Amount(src.size).c_str(),
                  Shown(ChangedNamePattern(name), codec).c_str());
    } else {
      std::printf("would copy %d/%d %s -> %s (%s)\n", i, count, shown.c_str(),
                  Shown(target, codec).c_str(), Amount(src.size).c_str());
    }
  }
  std::printf(
      "dry run: %d of %d would be copied (%llu bytes, %s), %d renamed, %d already there, %d not "
      "copied; nothing written\n",
      copy, count, static_cast<unsigned long long>(bytes), Amount(bytes).c_str(), renamed,
      skipped, notCopied);
  return std::fflush(stdout) == 0 && notCopied == 0 ? 0 : 1;
}

}  // namespace

int RunCopy(int argc, char** argv) {
  ParsedArgs a;
  if (!ParseOrSay(kCopy, argc, argv, &a)) return 2;
  if (a.help) {
    Usage(stdout);
    return 0;
  }
  if (a.operands.size() != 1 || a.operands[0].empty()) {
    Usage(stderr);
    return 2;
  }
  const std::string arg = a.operands[0], codepage = a.Value("--codepage");
  CopyFlags f;
  f.yes = a.Has("--yes");
  f.m3u = a.Has("--m3u");
  f.number = a.Has("--number");
  f.checkSpace = a.Has("--check-space");
  f.verify = a.Has("--verify");
  f.skipIdentical = a.Has("--skip-identical");
  f.dryRun = a.Has("--dry-run");
  f.noTimes = a.Has("--no-times");
  std::string error;
  // The play list's names are in the code page its header records, unless the user says otherwise.
  std::string page = codepage;
  const uint32_t recorded = page.empty() ? RecordedCodePageOf(arg) : 0;
  if (recorded != 0 && recorded != kUnknownCodePage &&
      PlaylistCodec(std::to_string(recorded), &error))
    page = std::to_string(recorded);
  std::unique_ptr<TextCodec> codec = PlaylistCodec(page, &error);
  if (!codec) {
    std::fprintf(stderr, "brasmolt copy: %s\n", error.c_str());
    return 2;
  }
  // The compilation folder or its play list, relative to the working folder.
  std::string path;
  if (!ArgPath(arg, *codec, &path)) {
    std::fprintf(stderr, "brasmolt copy: %s: the code page %s cannot hold this name\n",
                 arg.c_str(), codec->Name().c_str());
    return 1;
  }
  FilePort& files = TextFiles(*codec);
  if (IsDir(files, path)) path = PlaylistIn(WithoutTrailingSeparators(path, PathSeparator()));

  OnInterrupt(OnInterruptSignal);
  FileStat listStat;
  if (files.Stat(path, &listStat) && listStat.exists && listStat.special) {
    std::fprintf(stderr, "brasmolt copy: %s: %s\n", Shown(path, *codec).c_str(), kNotRegularFile);
    return 1;
  }
  if (f.dryRun) {
    try {
      return DryRun(files, *codec, path, f);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brasmolt copy: %s\n", Shown(e.what(), *codec).c_str());
      return 1;
    }
  }
  ClockPort& clock = Clock();
  TerminalView view(clock, IsTerminal(stderr), *codec, files);
  TerminalBoxes boxes(view, f.yes, *codec);
  SignalPump pump;
  CopyPorts ports{.files = files, .pump = pump, .clock = clock, .random = Random(), .boxes = boxes,
                  .view = view, .rules = CopyRules()};
  ports.rules.codePage = codec.get();
  if (f.number) ports.options.targetName = NumberedTargetName;
  // Before the first copy: the sources and the bytes to go, and the free space when asked.
  ports.options.beforeCopy = [&](const std::string& folder, const std::vector<std::string>& s) {
    view.folder = folder;
    view.sources = s;
    for (const std::string& source : s) {
      FileStat st;
      const bool file = files.Stat(source, &st) && st.exists && !st.directory && !st.special;
      view.sizes.push_back(file ? st.size : 0);
      view.totalBytes += file ? st.size : 0;
    }
    return !f.checkSpace || EnoughSpace(files, *codec, folder, s);
  };
  ports.options.verify = f.verify;
  // The copies in the folder, with their entries as the run read them: the M3U lists these.
  std::vector<CopyOf> copies;
  if (f.skipIdentical)
    ports.options.alreadyCopied = [&](FilePort& there, const PlaylistEntry& entry,
                                      const std::string& target) {
      if (!SameCopy(there, entry.file, target)) return false;
      view.Skipped();
      copies.push_back({entry, target});
      return true;
    };
  ports.options.copied = [&](const PlaylistEntry& entry, const std::string& target) {
    copies.push_back({entry, target});
    if (!f.noTimes && !KeepModificationTime(entry.file, target, *codec)) {
      view.ClearLine();
      std::fprintf(stderr, "brasmolt copy: %s: cannot keep the modification time of %s\n",
                   Shown(target, *codec).c_str(), Shown(entry.file, *codec).c_str());
    }
  };
  CopyEngine engine(ports);
  pump.engine = &engine;
  CopyAborted = false;
  InPlugin = false;
  CopyRunEnd end = engine.CopyCompilation(path);
  view.ClearLine();
  const CopyRunReport& r = engine.LastReport();
  if (boxes.interrupted) return kInterruptedExit;
  if (end == CopyRunEnd::EndProcess || !r.started || r.refused) return 1;
  // The entries a stop left untried, each by name.
  for (int i = r.attempted; i < r.entries && i < static_cast<int>(view.sources.size()); ++i)
    std::fprintf(stderr, "brasmolt copy: %s: stopped before its turn; not copied\n",
                 Shown(view.sources[i], *codec).c_str());
  const int copied = r.attempted - r.notCopied - r.skipped, untried = r.entries - r.attempted;
  std::printf("%d of %d copied (%s), %d not copied, %d already there, %d not tried, %d name(s) "
              "changed%s\n",
              copied, r.entries, Amount(view.copiedBytes).c_str(), r.notCopied, r.skipped,
              untried, r.changedNames, CopyAborted ? ", stopped" : "");
  bool listed = true;
  if (f.m3u) {
    std::string written;
    try {
      listed = WriteCopiesList(files, *codec, copies, &written);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brasmolt copy: %s\n", e.what());
      listed = false;
    }
    if (!written.empty()) std::printf("play list of the copies: %s\n", Shown(written, *codec).c_str());
  }
  std::fflush(stdout);
  if (CopyAborted) return kInterruptedExit;
  return r.notCopied == 0 && listed ? 0 : 1;
}

}  // namespace brsm::cli

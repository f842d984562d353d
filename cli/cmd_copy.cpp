// brasmolt copy PLAYLIST [options]: the copy manager's run in a terminal, over the same core as
// the copy window. Rows become lines, message boxes become text, Ctrl+C is the close request.
// The options are the tool's own: a play list of the copies (--m3u), numbered names (--number),
// a look at the free space first (--check-space) and a read-back of every copy (--verify).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "brasmolt/copy.h"
#include "brasmolt/ini.h"
#include "brasmolt/playlist.h"
#include "brasmolt/winpath.h"
#include "args.h"
#include "commands.h"
#include "platform.h"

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

// What the window would show, as terminal output: on a terminal one progress line redrawn in
// place; otherwise one line per entry.
class TerminalView : public CopyView {
 public:
  TerminalView(ClockPort& clock, bool terminal, const TextCodec& codec, FilePort& files)
      : clock_(clock), terminal_(terminal), codec_(codec), files_(files) {}

  // Per row of the run: whether it was copied and where to.
  struct Row {
    bool copied = false;
    std::string target;
  };
  std::vector<Row> rows;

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
    std::printf("%s %d/%d %s -> %s\n", copied_ ? "copied" : "NOT copied", index_, count_,
                Shown(d.file, codec_).c_str(), Shown(d.target, codec_).c_str());
    std::fflush(stdout);
    FileStat st;
    if (!copied_ && files_.Stat(source_, &st) && st.exists && st.special)
      std::fprintf(stderr, "brasmolt copy: %s: %s; not copied\n", Shown(source_, codec_).c_str(),
                   kNotRegularFile);
  }
  void CopyDiffers(const std::string& source, const std::string& target) override {
    ClearLine();
    std::fprintf(stderr, "brasmolt copy: %s: the copy read back differs from %s; removed\n",
                 Shown(target, codec_).c_str(), Shown(source, codec_).c_str());
  }
  bool FirstSelectedRow(CopyRowDetails*) override { return false; }
  void EnableList(bool) override {}
  void SetCountdown(bool) override {}

  void EntryStarted(int index, int count, const std::string& source) override {
    index_ = index;
    count_ = count;
    source_ = source;
    copied_ = false;
    startMs_ = clock_.TickMs();
    lastDraw_ = 0;
    Draw(0, 0, true);
  }
  void BytesCopied(uint64_t done, uint64_t total) override { Draw(done, total, false); }

  // Ends the progress line before other output.
  void ClearLine() {
    if (terminal_ && drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

 private:
  void Draw(uint64_t done, uint64_t total, bool force) {
    if (!terminal_) return;
    uint64_t now = clock_.TickMs();
    if (!force && now - lastDraw_ < 100) return;
    lastDraw_ = now;
    double part = total ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    int percent = count_ ? static_cast<int>(((index_ - 1) + part) * 100.0 / count_) : 0;
    double seconds = (now - startMs_) / 1000.0;
    double rate = seconds > 0 ? done / seconds : 0;
    const char* unit = "B/s";
    if (rate >= 1e6) {
      rate /= 1e6;
      unit = "MB/s";
    } else if (rate >= 1e3) {
      rate /= 1e3;
      unit = "kB/s";
    }
    std::string name = Shown(CopyFileNamePart(source_), codec_);
    if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
    std::fprintf(stderr, "\r\033[K%3d%%  %d of %d  %s  %.1f %s", percent, index_, count_,
                 name.c_str(), rate, unit);
    std::fflush(stderr);
    drawn_ = true;
  }

  ClockPort& clock_;
  bool terminal_;
  const TextCodec& codec_;
  FilePort& files_;
  std::string caption_, source_;
  int row_ = 0, index_ = 0, count_ = 0;
  bool copied_ = false, drawn_ = false;
  uint64_t startMs_ = 0, lastDraw_ = 0;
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
    if (!std::getline(std::cin, answer)) return BoxAnswer::No;
    return answer == "y" || answer == "Y" || answer == "yes" ? BoxAnswer::Yes : BoxAnswer::No;
  }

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
  bool RunWhileLooking(const std::function<bool()>& job) override { return job(); }
  CopyEngine* engine = nullptr;
};

void Usage(FILE* out) {
  std::fprintf(
      out,
      "usage: brasmolt copy PLAYLIST [--yes] [--m3u] [--number] [--check-space] [--verify]\n"
      "                     [--codepage NAME]\n"
      "  copies every song of a compilation play list into the play list's folder (a path on a\n"
      "  local drive) or into the fallback folder %s<date> (any other path; --yes answers\n"
      "  that question). Nothing there is replaced: a taken name gets a number, name(R).ext.\n"
      "  Ctrl+C stops after the current block and removes the partial copy.\n"
      "  --m3u          then writes an M3U8 play list (UTF-8) of the copied files, in play-list\n"
      "                 order with names relative to the folder: mp3pl.m3u8, or mp3pl(N).m3u8\n"
      "                 when that name is taken\n"
      "  --number       names the copies by their position: \"01 - name.mp3\" (\"001 - \" from\n"
      "                 100 entries on), so the folder sorts in play-list order\n"
      "  --check-space  before copying, refuses when the sources do not fit in the free space\n"
      "                 of the target's drive, and says by how many MB\n"
      "  --verify       reads every copy back and compares its CRC-32 with the source's; a copy\n"
      "                 that differs is removed and counts as not copied\n"
      "  --codepage     the code page of the play list's text (Linux; default windows-1252)\n"
      "  exit 0: every entry copied; 1: not everything copied, or nothing could start;\n"
      "  2: wrong usage\n",
      CopyRules().fallbackRoot.c_str());
}

const CommandSpec kCopy{kProgram,
                        "copy",
                        {{"--yes", false},
                         {"--m3u", false},
                         {"--number", false},
                         {"--check-space", false},
                         {"--verify", false},
                         {"--codepage", true}}};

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

// Writes the M3U8 play list of the copies into the target folder; never over a file.
bool WriteCopiesList(FilePort& files, const TextCodec& codec, const std::string& playlist,
                     const std::vector<TerminalView::Row>& rows, std::string* written) {
  IniFile ini(files, playlist);
  IniReadPass pass(ini);
  const std::vector<std::string> sections = EntrySections(ini);
  std::string text = "#EXTM3U\r\n";
  std::string folder;
  for (size_t i = 0; i < rows.size() && i < sections.size(); ++i) {
    if (!rows[i].copied) continue;
    const std::string& target = rows[i].target;
    folder = FolderPart(target, PathSeparators::kBackslashOrSlash);
    PlaylistEntry e = ReadEntry(ini, sections[i]);
    text += "#EXTINF:" + std::to_string(e.time) + "," + codec.ToUtf8(e.title) + "\r\n" +
            codec.ToUtf8(FileNamePart(target, PathSeparators::kBackslashOrSlash)) + "\r\n";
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
  const std::string playlist = a.operands[0], codepage = a.Value("--codepage");
  const bool yes = a.Has("--yes"), m3u = a.Has("--m3u"), number = a.Has("--number"),
             checkSpace = a.Has("--check-space"), verify = a.Has("--verify");
  std::string error;
  std::unique_ptr<TextCodec> codec = PlaylistCodec(codepage, &error);
  if (!codec) {
    std::fprintf(stderr, "brasmolt copy: %s\n", error.c_str());
    return 2;
  }
  std::string path;
  if (!ArgText(playlist, *codec, &path)) {
    std::fprintf(stderr, "brasmolt copy: %s: the code page %s cannot hold this name\n",
                 playlist.c_str(), codec->Name().c_str());
    return 1;
  }

  OnInterrupt(OnInterruptSignal);
  FilePort& files = TextFiles(*codec);
  FileStat listStat;
  if (files.Stat(path, &listStat) && listStat.exists && listStat.special) {
    std::fprintf(stderr, "brasmolt copy: %s: %s\n", Shown(path, *codec).c_str(), kNotRegularFile);
    return 1;
  }
  ClockPort& clock = Clock();
  TerminalView view(clock, IsTerminal(stderr), *codec, files);
  TerminalBoxes boxes(view, yes, *codec);
  SignalPump pump;
  CopyPorts ports{.files = files, .pump = pump, .clock = clock, .random = Random(), .boxes = boxes,
                  .view = view, .rules = CopyRules()};
  ports.rules.codePage = codec.get();
  if (number) ports.options.targetName = NumberedTargetName;
  if (checkSpace)
    ports.options.beforeCopy = [&](const std::string& folder, const std::vector<std::string>& s) {
      return EnoughSpace(files, *codec, folder, s);
    };
  ports.options.verify = verify;
  CopyEngine engine(ports);
  pump.engine = &engine;
  CopyAborted = false;
  InPlugin = false;
  CopyRunEnd end = engine.CopyCompilation(path);
  view.ClearLine();
  const CopyRunReport& r = engine.LastReport();
  if (end == CopyRunEnd::EndProcess || !r.started || r.refused) return 1;
  std::printf("%d of %d copied, %d not copied, %d name(s) changed%s\n", r.attempted - r.notCopied,
              r.entries, r.notCopied, r.changedNames, CopyAborted ? ", stopped" : "");
  bool listed = true;
  if (m3u) {
    std::string written;
    try {
      listed = WriteCopiesList(files, *codec, path, view.rows, &written);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "brasmolt copy: %s\n", e.what());
      listed = false;
    }
    if (!written.empty()) std::printf("play list of the copies: %s\n", Shown(written, *codec).c_str());
  }
  std::fflush(stdout);
  return r.notCopied == 0 && !CopyAborted && listed ? 0 : 1;
}

}  // namespace brsm::cli

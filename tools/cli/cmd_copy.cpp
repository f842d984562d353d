// brasmolt copy PLAYLIST [--yes]: the copy manager's run in a terminal, over the same core as the
// copy window. Rows become lines, message boxes become text, Ctrl+C is the close request.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "brasmolt/copy.h"
#include "brasmolt/posix_ports.h"
#include "commands.h"

namespace brsm::cli {
namespace {

// Shared by the signal handler and SignalPump. Setting a flag of this type is among the few things
// a handler may do, so the real work waits for the pump.
volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) { Interrupted = 1; }

// Drops the CR of each CRLF pair and keeps a lone one: "a\r\nb" becomes "a\nb".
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
  TerminalView(ClockPort& clock, bool terminal) : clock_(clock), terminal_(terminal) {}

  void Show() override {}
  void Hide() override {}
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::string Caption() override { return caption_; }
  void ClearRows() override {}
  int AddRow() override { return row_++; }
  // SetRowDetails prints the verdict kept here, so a row's picture has to be set before its
  // details. EntryStarted resets it, and an entry that never gets picture 1 reads "NOT copied".
  void SetRowPicture(int, int picture) override { copied_ = picture == 1; }
  // Results go to stdout and progress to stderr, so a redirected stdout holds no redrawn lines.
  // The progress line is wiped first, or the result would be appended to it.
  void SetRowDetails(int, const CopyRowDetails& d) override {
    ClearLine();
    std::printf("%s %d/%d %s -> %s\n", copied_ ? "copied" : "NOT copied", index_, count_,
                d.file.c_str(), d.target.c_str());
    std::fflush(stdout);
  }
  bool FirstSelectedRow(CopyRowDetails*) override { return false; }
  void EnableList(bool) override {}
  void SetCountdown(bool) override {}

  // The index counts from 1: Draw subtracts one to get the entries already behind it.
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
    // The carriage return goes back to the first column and ESC[K erases from there to the end of
    // the line.
    if (terminal_ && drawn_) std::fprintf(stderr, "\r\033[K");
    drawn_ = false;
  }

 private:
  void Draw(uint64_t done, uint64_t total, bool force) {
    if (!terminal_) return;
    uint64_t now = clock_.TickMs();
    // Redraws come at least 100 ms apart, however small the blocks are; force lets the first line
    // of an entry through at once.
    if (!force && now - lastDraw_ < 100) return;
    lastDraw_ = now;
    double part = total ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    // Entries before this one count whole, the current one by its share of bytes. Entry 3 of 4,
    // half copied, gives (2 + 0.5) * 100 / 4 = 62.5, shown as 62. An entry with total 0 adds
    // nothing.
    int percent = count_ ? static_cast<int>(((index_ - 1) + part) * 100.0 / count_) : 0;
    double seconds = (now - startMs_) / 1000.0;
    // Average since the entry started, not the speed of the moment; with no time elapsed it stays
    // 0 instead of dividing by zero.
    double rate = seconds > 0 ? done / seconds : 0;
    const char* unit = "B/s";
    if (rate >= 1e6) {
      rate /= 1e6;
      unit = "MB/s";
    } else if (rate >= 1e3) {
      rate /= 1e3;
      unit = "kB/s";
    }
    std::string name = CopyFileNamePart(source_);
    // A long name keeps its last 37 bytes behind "...", 40 in all, so the extension stays visible.
    if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
    std::fprintf(stderr, "\r\033[K%3d%%  %d of %d  %s  %.1f %s", percent, index_, count_,
                 name.c_str(), rate, unit);
    std::fflush(stderr);
    drawn_ = true;
  }

  ClockPort& clock_;
  bool terminal_;
  std::string caption_, source_;
  int row_ = 0, index_ = 0, count_ = 0;
  bool copied_ = false, drawn_ = false;
  uint64_t startMs_ = 0, lastDraw_ = 0;
};

// Message boxes as text; a question is answered by --yes or on the terminal.
class TerminalBoxes : public MessageBoxPort {
 public:
  TerminalBoxes(TerminalView& view, bool yes) : view_(view), yes_(yes) {}
  BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons buttons,
                 bool) override {
    // Without this the text would start at the end of the progress line.
    view_.ClearLine();
    std::printf("%s\n", PlainText(text).c_str());
    std::fflush(stdout);
    // A plain notice needs no reply, so neither --yes nor stdin is consulted for it.
    if (buttons == BoxButtons::Ok) return BoxAnswer::Ok;
    if (yes_) {
      std::printf("yes (--yes)\n");
      return BoxAnswer::Yes;
    }
    std::printf("[y/N] ");
    std::fflush(stdout);
    std::string answer;
    // End of input counts as No, so a run without anyone at the terminal does not agree by
    // accident.
    if (!std::getline(std::cin, answer)) return BoxAnswer::No;
    return answer == "y" || answer == "Y" || answer == "yes" ? BoxAnswer::Yes : BoxAnswer::No;
  }

 private:
  TerminalView& view_;
  bool yes_;
};

// Ctrl+C acts as the window's close request at the next look at the messages.
class SignalPump : public PumpPort {
 public:
  void ProcessMessages() override {
    if (Interrupted && engine) {
      // Cleared before the call, so one Ctrl+C makes one close request and another that arrives
      // during the call is kept for the next look.
      Interrupted = 0;
      engine->FormCloseQuery();
    }
  }
  // Null until RunCopy sets it: the engine needs the pump to be constructed, so the link back can
  // only follow afterwards.
  CopyEngine* engine = nullptr;
};

CopyPathRules PosixCopyPathRules() {
  CopyPathRules rules;
  const char* home = std::getenv("HOME");
  // HOME=/home/u gives "/home/u/brasmolt/"; an unset or empty HOME gives "/brasmolt/".
  rules.fallbackRoot = std::string(home && *home ? home : "") + "/brasmolt/";
  rules.separator = '/';
  rules.folderSeparators = "/";
  // Only absolute paths with a single leading slash count: "/music/a" does, while "music/a",
  // "//srv/a" and an empty path do not.
  rules.onLocalDrive = [](const std::string& p) {
    return !p.empty() && p[0] == '/' && p.compare(0, 2, "//") != 0;
  };
  return rules;
}

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: brasmolt copy PLAYLIST [--yes]\n"
               "  copies every song of a compilation play list into the play list's folder (an\n"
               "  absolute path) or into ~/brasmolt/<date>/ (any other path; --yes answers that\n"
               "  question). Ctrl+C stops after the current block and removes the partial copy.\n"
               "  exit 0: every entry copied; 1: not everything copied; 2: wrong usage\n");
}

}  // namespace

int RunCopy(int argc, char** argv) {
  std::string playlist;
  bool yes = false;
  // The first argument without a leading '-' is the play list; a second one, or an unknown option,
  // ends in the usage text and 2.
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--yes")) {
      yes = true;
    } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      Usage(stdout);
      return 0;
    } else if (playlist.empty() && argv[i][0] != '-') {
      playlist = argv[i];
    } else {
      Usage(stderr);
      return 2;
    }
  }
  if (playlist.empty()) {
    Usage(stderr);
    return 2;
  }

  // The zeroed flags leave out SA_RESTART, so a blocking system call that Ctrl+C interrupts may
  // return early instead of being resumed.
  struct sigaction sa = {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);

  PosixFilePort files;
  PosixClockPort clock;
  LcgRandomPort random;
  TerminalView view(clock, ::isatty(STDERR_FILENO) != 0);
  TerminalBoxes boxes(view, yes);
  SignalPump pump;
  // Declared after the objects its ports refer to, so it is destroyed before them.
  CopyEngine engine(CopyPorts{files, pump, clock, random, boxes, view, nullptr,
                              PosixCopyPathRules()});
  pump.engine = &engine;
  // These are globals, set before the run; CopyAborted is read again below for the summary and the
  // exit code.
  CopyAborted = false;
  InPlugin = false;
  CopyRunEnd end = engine.CopyCompilation(playlist);
  view.ClearLine();
  const CopyRunReport& r = engine.LastReport();
  // There is nothing to sum up when the run never started or asked for the process to end.
  if (end == CopyRunEnd::EndProcess || !r.started) return 1;
  // A run of 10 entries stopped after 4 attempts, one of them failed, prints "3 of 10 copied, 1
  // not copied".
  std::printf("%d of %d copied, %d not copied, %d name(s) changed%s\n", r.attempted - r.notCopied,
              r.entries, r.notCopied, r.changedNames, CopyAborted ? ", stopped" : "");
  // A stopped run is 1 even when no attempted entry failed, since later entries may not have been
  // reached.
  return r.notCopied == 0 && !CopyAborted ? 0 : 1;
}

}  // namespace brsm::cli

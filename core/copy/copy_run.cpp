// The copy run, the countdown, the close request and the details of a row.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "brasmolt/copy.h"
#include "brasmolt/ini.h"
#include "brasmolt/mp3info.h"
#include "brasmolt/playlist.h"
#include "brasmolt/winpath.h"

namespace brsm {

bool CopyAborted = false;
bool InPlugin = true;
int CloseCount = 0;

const char kCopyEngineBoxCaption[] = "brasmolt[engine]";
const char kDuplicatedNamesText[] = "Dublicated file names!\r\nAdded extra symbols!";

namespace {

const char kCaptionStart[] = "brasmolt - Copy Engine (";
constexpr uint32_t kNumberRange = 1000;

// Creates a folder with every missing parent ("C:\brasmolt\" before "C:\brasmolt\<date>\").
void MakeFolders(FilePort& files, const std::string& folder) {
  const PathSeparators set = PathSeparators::kBackslashOrSlash;
  for (size_t i = 1; i < folder.size(); ++i) {
    if (!IsPathSeparator(folder[i], set) || folder[i - 1] == ':' ||
        IsPathSeparator(folder[i - 1], set))
      continue;
    std::string part = folder.substr(0, i);
    FileStat st;
    if (files.Stat(part, &st) && !st.exists) files.MakeDir(part);
  }
}

// Draws the numbers of changed names: the first one freely, later ones among those not drawn yet
// for this entry, so that a full set of 1000 taken names ends the search.
class NumberDraw {
 public:
  explicit NumberDraw(RandomPort& random) : random_(random) {}
  bool Next(uint32_t* number) {
    if (untried_.empty() && !started_) {
      started_ = true;
      for (uint32_t n = 0; n < kNumberRange; ++n) untried_.push_back(n);
    }
    if (untried_.empty()) return false;
    uint32_t pick = random_.Next(static_cast<uint32_t>(untried_.size()));
    if (pick >= untried_.size()) pick = static_cast<uint32_t>(untried_.size() - 1);
    *number = untried_[pick];
    untried_[pick] = untried_.back();
    untried_.pop_back();
    return true;
  }

 private:
  RandomPort& random_;
  std::vector<uint32_t> untried_;
  bool started_ = false;
};

// The looks at the window messages during a run. The list is disabled while an entry looks at
// the messages and enabled when the run looks between two entries and when it ends. Only a look
// lets anybody see or click the list, so its state is set as a look comes, and only when it
// changes: each change costs the window system a round of messages, as much as a small copy.
// Between two entries there is one look (the end of one entry and the start of the next come
// one after the other), with the list enabled; a small song's copy and flush end before a look
// of their own is due, so a run of small songs leaves the list enabled throughout.
class RowPump : public PumpPort {
 public:
  RowPump(PumpPort& inner, CopyView& view, ClockPort& clock)
      : inner_(inner), view_(view), clock_(clock) {}
  // A stopped run leaves the list disabled.
  void ListOff() {
    wanted_ = false;
    Apply();
  }
  // The run is over: the list as the last entry left it.
  void Settle() { Apply(); }
  // Rows go by faster than a person can click: the looks between entries come at most every
  // kLookIntervalMs; the copy's looks are the copy's.
  void BetweenEntries() {
    wanted_ = true;
    const uint64_t now = clock_.TickMs();
    if (looked_ && now - lastLook_ < kLookIntervalMs) return;
    looked_ = true;
    lastLook_ = now;
    Look();
  }
  void ProcessMessages() override {
    wanted_ = false;
    Look();
  }
  using PumpPort::RunWhileLooking;
  bool RunWhileLooking(const std::function<bool()>& job, const std::function<void()>& look,
                       const std::function<void()>& beside) override {
    return inner_.RunWhileLooking(
        job,
        [this, &look] {
          wanted_ = false;
          Apply();
          look();
        },
        beside);
  }

 private:
  void Apply() {
    if (set_ && enabled_ == wanted_) return;
    view_.EnableList(wanted_);
    enabled_ = wanted_;
    set_ = true;
  }
  void Look() {
    Apply();
    inner_.ProcessMessages();
  }

  PumpPort& inner_;
  CopyView& view_;
  ClockPort& clock_;
  // The list's state is the run's own once it has set it (a stopped run before left it disabled).
  bool set_ = false, enabled_ = true, wanted_ = true, looked_ = false;
  uint64_t lastLook_ = 0;
};

// The run reads each entry from the play list before and after its copy; the file is looked at
// again (for a change by another program) at most every kPlayListLookMs. The looks at an entry
// again are made under the play list's lock (no writer is then between its read and its
// replace), waited for with the window answering; where it cannot be had, the file is read as it
// stands, which every writer replaces whole. The run's first read of the list takes no lock.
constexpr uint64_t kPlayListLookMs = 100;
class PlayListLooks {
 public:
  PlayListLooks(IniFile& ini, ClockPort& clock, FilePort& files, PumpPort& pump)
      : ini_(ini), clock_(clock), files_(files), pump_(pump) {}
  IniFile& Fresh(bool locked) {
    const uint64_t now = clock_.TickMs();
    if (!pass_ || now - since_ >= kPlayListLookMs) {
      pass_.reset();
      std::unique_ptr<PlaylistLock> lock;
      if (locked) {
        try {
          lock = std::make_unique<PlaylistLock>(files_, pump_, ini_, kPlaylistLockWaitMs);
        } catch (const PlaylistLockError&) {
        }
      }
      pass_ = std::make_unique<IniReadPass>(ini_);
      ini_.FileExists();  // the pass's look at the file, while the lock is held
      since_ = clock_.TickMs();
    }
    return ini_;
  }

 private:
  IniFile& ini_;
  ClockPort& clock_;
  FilePort& files_;
  PumpPort& pump_;
  std::unique_ptr<IniReadPass> pass_;
  uint64_t since_ = 0;
};

}  // namespace

CopyPathRules WindowsCopyPathRules() {
  CopyPathRules rules;
  rules.fallbackRoot = "C:\\brasmolt\\";
  rules.separator = '\\';
  rules.onLocalDrive = [](const std::string& path) { return HasDriveColon(path); };
  return rules;
}

std::string CopyFileNamePart(const std::string& path) {
  return FileNamePart(path, PathSeparators::kAnySeparator);
}

bool IsCopyableName(const std::string& name, const TextCodec* codePage) {
  if (name.empty()) return false;
  if (name.find_first_not_of(". ") == std::string::npos) return false;  // ".", "..", "..."
  for (char c : name) {
    if (IsPathSeparator(c, PathSeparators::kAnySeparator) || c == '\0') return false;
  }
  // Windows opens a device for these base names, whatever the extension ("nul.mp3").
  std::string base = UpperAscii(name.substr(0, name.find('.')));
  while (!base.empty() && (base.back() == ' ')) base.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* d : kDevices) {
    if (base == d) return false;
  }
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0))
    return true;
  if (base.size() == 4 && base[3] >= '0' && base[3] <= '9') return false;
  // "COM¹" to "COM³" and "LPT¹" to "LPT³" are devices too: the superscript digits, as
  // the play list's code page writes them (in windows-1251 the same bytes are other letters).
  static const std::unique_ptr<TextCodec> kDefault = FindCodePage("1252");
  const std::string tail = (codePage ? *codePage : *kDefault).ToUtf8(base.substr(3));
  return tail != "\xc2\xb9" && tail != "\xc2\xb2" && tail != "\xc2\xb3";
}

std::string NumberedName(const std::string& name, uint32_t number) {
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  return stem + "(" + std::to_string(number) + ")" + ext;
}

std::string DateFolderName(const std::string& shortDate) {
  std::string out = shortDate;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|')
      c = '-';
  }
  if (out.find_first_not_of(". ") == std::string::npos) out = "-";
  return out;
}

std::string NumberedTargetName(const std::string& name, int index, int count) {
  const int width = std::max<int>(2, static_cast<int>(std::to_string(count).size()));
  std::string number = std::to_string(index);
  if (static_cast<int>(number.size()) < width) number.insert(0, width - number.size(), '0');
  return number + " - " + name;
}

bool FileCrc(FileReadPort& files, const std::string& path, uint32_t* crc) {
  std::unique_ptr<InFile> in = files.OpenRead(path);
  if (!in) return false;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBlockSize]);
  if (!buffer) return false;
  uint32_t reg = 0xFFFFFFFFu;
  for (;;) {
    size_t got = 0;
    if (!in->Read(buffer.get(), kCopyBlockSize, &got)) return false;
    if (got == 0) break;
    reg = UpdateCrc(reg, buffer.get(), got);
  }
  *crc = reg;
  return true;
}

int CopyPercent(int done, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(done) / count * 100.0));
}

uint32_t ListDrawDelayMs(double lastDrawMs) {
  if (!(lastDrawMs * kListDrawShare > kListDrawMinMs)) return kListDrawMinMs;  // NaN too
  if (lastDrawMs * kListDrawShare >= kListDrawMaxMs) return kListDrawMaxMs;
  return static_cast<uint32_t>(std::ceil(lastDrawMs * kListDrawShare));
}

std::string CopyDetailsText(const CopyRowDetails& d) {
  return "Title:" + d.title + "\r\nFile:" + d.file + "\r\nCopied File:" + d.target;
}

std::string NotCopiedText(int count) {
  return std::to_string(count) +
         " file(s) are not copied!\r\nCause's of the problem:\r\n1.The file is not found;\r\n"
         "2.Stream Copy Error;\r\n3.NOT Enough Memory;\r\n4.Progress Stoped by user;";
}

std::string CopyEngine::TargetFolder(const std::string& path, bool* declined) {
  *declined = false;
  const char sep = p_.rules.separator;
  if (p_.rules.onLocalDrive && p_.rules.onLocalDrive(path)) {
    std::string folder = FolderPart(path, p_.rules.folderSeparators);
    if (folder.empty() || folder.back() != sep) {
      if (!folder.empty() && IsPathSeparator(folder.back(), PathSeparators::kBackslashOrSlash))
        folder.pop_back();
      folder += sep;
    }
    return folder;
  }
  std::string folder = p_.rules.fallbackRoot + DateFolderName(p_.clock.ShortDateText());
  BoxAnswer a = p_.boxes.Show("NetWork Protection!\r\nNew Location:" + folder +
                                  "\r\nDo you want to continue?",
                              kCopyEngineBoxCaption, BoxIcon::Warning, BoxButtons::YesNo,
                              /*topmost=*/false);
  if (a != BoxAnswer::Yes) *declined = true;
  return folder + sep;
}

// What one run works through: the play list, the target folder (held open), the entries as the
// run listed them, the record of its temporary files, and the looks at the window messages and
// at the play list.
struct CopyEngine::RunState {
  RunState(const CopyPorts& p, std::string path)
      : clock(p.clock), path(std::move(path)), pump(p.pump, p.view, p.clock), files(&p.files) {}
  // The play list, read through the held folder when it is a file of that folder (no link): the
  // list of the folder that gets the copies.
  void OpenPlaylist(FilePort& own) {
    const bool inFolder = held && own.FinalPath(path) == path &&
                          EqualsNoCase(FolderPart(path, PathSeparators::kAnySeparator), folder);
    ini = std::make_unique<IniFile>(inFolder ? *files : own, path);
    looks = std::make_unique<PlayListLooks>(*ini, clock, inFolder ? *files : own, pump);
  }
  ClockPort& clock;
  std::string path;
  std::string folder;  // ends with the separator
  std::vector<EntryRef> entries;
  RowPump pump;
  std::unique_ptr<FilePort> held;  // the target folder, held for the run
  FilePort* files;                 // the held folder's port, or the caller's while none is held
  std::unique_ptr<IniFile> ini;
  std::unique_ptr<PlayListLooks> looks;
  std::unique_ptr<TemporaryRecord> record;
};

CopyRunEnd CopyEngine::CopyCompilation(std::string path) {
  // The countdown of the previous run may still be on (a close request ends it only at its next
  // tick): its ticks would write over this run's caption and hide the window under it.
  p_.view.SetCountdown(false);
  CloseCount = 0;
  report_ = CopyRunReport{};
  p_.view.ClearRows();
  p_.view.Show();
  p_.view.SetCaption(std::string(kCaptionStart) + "0%)");
  // The window draws itself and answers before the play list is read: a long one takes a while.
  p_.pump.ProcessMessages();

  FileStat st;
  if (!p_.files.Stat(path, &st) || !st.exists || st.directory) {
    p_.boxes.Show(path + ": File not found!", kCopyEngineBoxCaption, BoxIcon::Warning,
                  BoxButtons::Ok);
    return StopBeforeStart();
  }
  RunState run(p_, path);
  bool declined = false;
  run.folder = TargetFolder(path, &declined);
  if (declined) return StopBeforeStart();
  report_.started = true;

  FileStat fst;
  if (p_.files.Stat(run.folder, &fst) && !fst.exists) MakeFolders(p_.files, run.folder);
  // The folder as its path leads to it now: every copy of the run goes there. Where it cannot be
  // opened (it could not be made), each copy fails as it did before.
  run.held = p_.files.HoldFolder(run.folder);
  if (run.held) run.files = run.held.get();
  run.record = std::make_unique<TemporaryRecord>(*run.files, run.folder);
  RemoveLeftTemporaries(*run.files, run.folder);
  run.OpenPlaylist(p_.files);
  p_.random.Seed(p_.clock.MillisecondsOfDay());

  {
    // The entries with the files they name, from one look at the list; the first entry reads
    // from the same look.
    IniFile& ini = run.looks->Fresh(false);
    static const IniKey kFile(kKeyFile);
    for (const IniSectionRef& section : EntrySections(ini)) {
      EntryRef ref{section.name, section.occurrence, std::string()};
      ini.ReadStrings(section, {{kFile, kCopySourceDefault, &ref.file}});
      run.entries.push_back(std::move(ref));
    }
  }
  report_.entries = static_cast<int>(run.entries.size());
  if (!MayStart(run)) return CopyRunEnd::Finished;
  // A stop leaves the loop after the copy of an entry, as the entry that saw it ends; one that
  // came as the window showed starts none.
  for (int i = 1; i <= report_.entries && !CopyAborted; ++i) CopyEntry(run, i);
  run.pump.Settle();
  // The record and the folder go before the report's boxes, which wait for the user.
  run.record.reset();
  run.files = &p_.files;
  run.held.reset();
  EndRun();
  return CopyRunEnd::Finished;
}

// The two stops before anything is copied end the process in standalone mode; inside the host
// they end only the run.
CopyRunEnd CopyEngine::StopBeforeStart() {
  if (!InPlugin) return CopyRunEnd::EndProcess;
  p_.view.Hide();
  if (p_.button) p_.button->SetCopyButtonEnabled(true);
  return CopyRunEnd::Finished;
}

// The caller's last word on the run (the terminal tool's space check); true to go on.
bool CopyEngine::MayStart(RunState& run) {
  if (!p_.options.beforeCopy) return true;
  std::vector<std::string> sources;
  for (const EntryRef& entry : run.entries) sources.push_back(entry.file);
  if (p_.options.beforeCopy(run.folder, sources)) return true;
  report_.refused = true;
  p_.view.Hide();
  if (InPlugin && p_.button) p_.button->SetCopyButtonEnabled(true);
  return false;
}

// Entry i of the run (from 1): its row, its copy, its picture, its sub items, the percentage.
void CopyEngine::CopyEntry(RunState& run, int i) {
  const EntryRef& listed = run.entries[i - 1];
  const IniSectionRef section = SectionOf(listed);
  const int row = p_.view.AddRow();
  // Read again as its turn comes: an entry that another program changed or erased meanwhile is
  // not the one listed, and is not copied.
  IniFile& before = run.looks->Fresh(true);
  PlaylistEntry entry =
      ReadEntry(before, section, {kCopyTitleDefault, -1, kCopySourceDefault, 0, 0});
  const bool still = StillListed(before, listed, kCopySourceDefault);
  const std::string& source = entry.file;
  p_.view.EntryStarted(i, report_.entries, source);

  std::string target;
  CopyFailure why = CopyFailure::kNone;
  int result = kNotCopied;
  if (still) {
    result = CopyToTarget(run, entry, i, &target, &why);
  } else {
    why = CopyFailure::kEntryChanged;
    target = run.folder + CopyFileNamePart(source);
  }
  ++report_.attempted;
  if (result == kCopied) {
    p_.view.SetRowPicture(row, 1);
  } else {
    ++report_.notCopied;
    p_.view.EntryNotCopied(source, target, why);
  }
  if (CopyAborted) {
    run.pump.ListOff();  // a stopped run leaves the list disabled, the row without sub items
    return;
  }
  IniFile& after = run.looks->Fresh(true);  // read again after the copy
  static const IniKey kTitle(kKeyTitle), kFile(kKeyFile);
  CopyRowDetails details;
  details.target = target;
  after.ReadStrings(section, {{kTitle, kCopyTitleDefault, &details.title},
                              {kFile, kCopyShownFileDefault, &details.file}});
  p_.view.SetRowDetails(row, details);
  p_.view.SetCaption(std::string(kCaptionStart) +
                     std::to_string(CopyPercent(i, report_.entries)) + "%)");
  run.pump.BetweenEntries();
}

// Copies one source into the target folder under its own name, or under a changed one when a
// file has that name; the result, and in *target the path the copy got (or would have got).
int CopyEngine::CopyToTarget(RunState& run, const PlaylistEntry& entry, int i,
                             std::string* target, CopyFailure* why) {
  const CopyRunOptions& opt = p_.options;
  const std::string& source = entry.file;
  FilePort& files = *run.files;
  std::string name = CopyFileNamePart(source);
  const bool copyable = IsCopyableName(name, p_.rules.codePage);
  if (copyable && opt.targetName) name = opt.targetName(name, i, report_.entries);
  *target = run.folder + name;
  if (!copyable) {
    *why = CopyFailure::kBadName;
    return kNotCopied;
  }
  // Found copied already: counted as skipped (the caller counts it as neither copied nor not).
  if (opt.alreadyCopied && opt.alreadyCopied(files, entry, *target)) {
    ++report_.skipped;
    return kCopied;
  }

  NumberDraw draw(p_.random);
  // A changed name that is taken too draws another number; when all are taken, the entry is not
  // copied (and its name counts as unchanged: it got none).
  auto nextTarget = [&]() -> std::string {
    uint32_t n;
    while (draw.Next(&n)) {
      std::string candidate = run.folder + NumberedName(name, n);
      FileStat cst;
      if (files.Stat(candidate, &cst) && !cst.exists) return candidate;
    }
    return std::string();
  };
  // A file at the name changes the name; a folder there means the copy fails. The copy is
  // published without replacing anything, so a taken name is found as the copy gets its name
  // (one look at the folder fewer for each song); a copy that failed before that looks here.
  StreamCopyContext ctx(files, run.pump);
  ctx.nextTarget = nextTarget;
  ctx.record = run.record.get();
  // A name of the tool's own choosing (numbered) stays as it is.
  if (!opt.targetName) ctx.publishUnderLongName = p_.rules.publishUnderLongName;
  ctx.clock = &p_.clock;
  ctx.progress = [this](uint64_t done, uint64_t total) { p_.view.BytesCopied(done, total); };
  uint32_t crc = 0xFFFFFFFFu;
  if (opt.verify) ctx.data = [&crc](const void* data, size_t n) { crc = UpdateCrc(crc, data, n); };
  int result = StreamCopyFile(source, *target, ctx);
  bool changed = false;
  if (result == kCopied) {
    changed = ctx.published != *target && !ctx.publishedLong;
    *target = ctx.published;
    uint32_t back = 0;
    if (opt.verify && !(FileCrc(files, *target, &back) && back == crc)) {
      files.Remove(*target);
      result = kNotCopied;
      *why = CopyFailure::kDiffers;
      ++report_.differed;
      p_.view.CopyDiffers(source, *target);
    } else if (opt.copied) {
      opt.copied(entry, *target);
    }
  } else {
    *why = ctx.failure;
    FileStat tst;
    if (files.Stat(*target, &tst) && tst.exists && !tst.directory) {
      const std::string other = nextTarget();
      changed = !other.empty();
      if (changed) *target = other;
    }
  }
  if (changed) ++report_.changedNames;
  return result;
}

// After the last entry or a stop: the countdown or the hidden window, then the report's boxes.
void CopyEngine::EndRun() {
  if (CopyAborted) {
    p_.view.Hide();
  } else {
    p_.view.SetCountdown(true);
  }
  if (report_.changedNames > 0) {
    p_.boxes.Show(kDuplicatedNamesText, p_.view.Caption(), BoxIcon::Information, BoxButtons::Ok);
  }
  if (InPlugin && p_.button) p_.button->SetCopyButtonEnabled(true);
  if (report_.notCopied > 0) {
    p_.boxes.Show(NotCopiedText(report_.notCopied), p_.view.Caption(), BoxIcon::Warning,
                  BoxButtons::Ok);
  }
  p_.pump.ProcessMessages();
}

void CopyEngine::xCloseTT() {
  ++CloseCount;
  if (CloseCount < kCountdownSeconds) {
    p_.view.SetCaption(std::string(kCaptionStart) + "Self Close after " +
                       std::to_string(kCountdownSeconds - CloseCount) + ")");
    if (InPlugin && p_.button) p_.button->SetCopyButtonEnabled(false);
    return;
  }
  p_.view.SetCountdown(false);
  p_.view.Hide();
  // The main window keeps its button off while the copy window shows: hidden first, so that the
  // button is on as the window goes.
  if (InPlugin && p_.button) p_.button->SetCopyButtonEnabled(true);
  if (!InPlugin) CopyAborted = true;
}

bool CopyEngine::FormCloseQuery() {
  CopyAborted = true;
  CloseCount = kCountdownSeconds;
  p_.view.Hide();
  return false;
}

void CopyEngine::lv1DblClick() {
  CopyRowDetails d;
  if (!p_.view.FirstSelectedRow(&d)) return;
  p_.boxes.Show(CopyDetailsText(d), p_.view.Caption(), BoxIcon::Information, BoxButtons::Ok);
}

CopyRunEnd RunCopyManager(CopyEngine& engine, WaitingPumpPort& pump, const std::string& path) {
  CopyAborted = false;
  pump.ProcessMessages();
  InPlugin = false;
  if (engine.CopyCompilation(path) == CopyRunEnd::EndProcess) return CopyRunEnd::EndProcess;
  pump.ProcessMessages();
  while (!CopyAborted) {
    if (!pump.HandleNextMessage()) break;
  }
  return CopyRunEnd::Finished;
}

}  // namespace brsm

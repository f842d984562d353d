#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brasmolt/compilation.h"
#include "brasmolt/copy.h"
#include "brasmolt/ini.h"
#include "brasmolt/mp3info.h"
#include "brasmolt/playlist.h"

namespace brsm {

Tbrasmolt_opt MainOpt;
bool WindowClosed = false;

const char kMainCaption[] = "brasmolt v2.0 - Play List";
const char kChooseFolderTitle[] = "Select Directory for Compilation:";
const char kMsgDirNotExists[] = "OoOoOops!\r\nSorry but the selected directory NOT EXISTS!";
const char kMsgAlreadyAdded[] = "File Allready added to the compilation!";
const char kMsgAddedOtherPln[] =
    "File Allready added with another PL Number\r\nMay be new Winamp PlayList Created?!?";
const char kMsgNotMp3[] =
    "This file is not an mp3 format!\r\nThe size is calculated but the Length of The Song is set "
    "to 0";
const char kMsgFilesNotFound[] = "Some of the files not found!\r\nAutomatic removed from the list";
const char kStatusTotalsReset[] = "0m0s/0,00MB";

std::string UnstorablePathText(const std::string& file, const std::string& why) {
  return "This file was not added: the play list cannot hold its path (" + why + ").\r\n" + file;
}

std::string ForeignCodePageText(uint32_t recorded, uint32_t ours) {
  const std::string page =
      recorded == kUnknownCodePage ? std::string("an unknown one") : std::to_string(recorded);
  return "This play list holds its names in code page " + page + ", this system in code page " +
         std::to_string(ours) + ".\r\nNothing is added to it here, and no entry is removed "
         "from it because its file looks gone.";
}

namespace {

const size_t kTitleShown = 20;
const uint64_t kLookEveryMs = 10;
const size_t kDirectoryShown = 50;

std::string Text(const char* answer) { return answer ? std::string(answer) : std::string(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Rules

std::string TrackCaption(const std::string& title) { return title.substr(0, kTitleShown) + "..."; }

std::string DirectoryCaption(const std::string& dir) {
  if (dir.size() <= kDirectoryShown) return dir;
  return dir.substr(0, kDirectoryShown) + "...";
}

std::string TotalsText(int64_t seconds, int64_t bytes, char decimalSeparator) {
  char mb[64];
  std::snprintf(mb, sizeof mb, "%.2f", static_cast<double>(bytes) / 1048576.0);
  std::string size = mb;
  for (char& c : size)
    if (c == '.') c = decimalSeparator;
  return std::to_string(seconds / 60) + "m" + std::to_string(seconds % 60) + "s/" + size + "MB";
}

bool DirExists(FilePort& files, const std::string& path) {
  if (path.empty()) return false;
  FileStat st;
  return files.Probe(path, &st) && st.exists && st.directory;
}

bool FileExists(FilePort& files, const std::string& path) {
  if (path.empty()) return false;
  FileStat st;
  return files.Probe(path, &st) && st.exists && !st.directory;
}

uint32_t FindFileSize(FilePort& files, const std::string& path) {
  FileStat st;
  if (path.empty() || !files.Probe(path, &st) || !st.exists) return 0;
  return static_cast<uint32_t>(st.size);
}

EntryCheck CheckEntryFile(FilePort& files, const std::string& file) {
  const FileLook look = files.Look(file);
  switch (look.result) {
    case LookResult::Found:
      if (!look.stat.directory) return {EntryState::Present, std::string()};
      return {EntryState::Unavailable, "a folder stands at its path"};
    case LookResult::NotFound:
      return {EntryState::Gone, "not found"};
    case LookResult::NotAPath:
      return {EntryState::NoFile, "not a full path"};
    case LookResult::NoFolder:
      return {EntryState::Unavailable, "its folder cannot be found"};
    case LookResult::Failed:
      break;
  }
  return {EntryState::Unavailable, look.reason.empty() ? "cannot be looked at" : look.reason};
}

// ---------------------------------------------------------------------------------------------
// The window's boxes

void MainBoxes::DirectoryMissing(const std::string&) {
  boxes_.Show(kMsgDirNotExists, kMainCaption, BoxIcon::Warning, BoxButtons::Ok);
}

void MainBoxes::AlreadyAdded(const Duplicate& entry) {
  if (entry.samePln)
    boxes_.Show(kMsgAlreadyAdded, kMainCaption, BoxIcon::Information, BoxButtons::Ok);
  else
    boxes_.Show(kMsgAddedOtherPln, kMainCaption, BoxIcon::Warning, BoxButtons::Ok);
}

void MainBoxes::NotMp3(const std::string&) {
  boxes_.Show(kMsgNotMp3, kMainCaption, BoxIcon::Warning, BoxButtons::Ok);
}

void MainBoxes::EntriesErased(const std::vector<ListedEntry>&) {
  boxes_.Show(kMsgFilesNotFound, kMainCaption, BoxIcon::Information, BoxButtons::Ok);
}

void MainBoxes::WriteFailed(const std::string& message) {
  boxes_.Show(message + ".", kMainCaption, BoxIcon::Stop, BoxButtons::Ok);
}

void MainBoxes::Unstorable(const std::string& file, const std::string& why) {
  boxes_.Show(UnstorablePathText(file, why), kMainCaption, BoxIcon::Warning, BoxButtons::Ok);
}

void MainBoxes::ForeignCodePage(uint32_t recorded, uint32_t ours) {
  boxes_.Show(ForeignCodePageText(recorded, ours), kMainCaption, BoxIcon::Warning,
              BoxButtons::Ok);
}

// ---------------------------------------------------------------------------------------------
// The window's logic

template <typename Body>
CommandResult MainLogic::Command(Body&& body) {
  CommandResult result;
  try {
    body(result);
  } catch (const IniWriteError& e) {
    result.outcome = Outcome::WriteFailed;
    result.reason = e.what();
    if (const auto* lock = dynamic_cast<const PlaylistLockError*>(&e)) {
      result.lockFile = lock->LockFile();
      result.lockBusy = lock->Busy();
    }
    p_.notices.WriteFailed(result.reason);
  }
  return result;
}

template <typename EditBody>
auto MainLogic::Edit(IniFile& ini, EditBody&& edit) {
  return EditPlaylist(p_.files, p_.pump, ini, p_.lockWaitMs, std::forward<EditBody>(edit));
}

bool DiskLooks::Due(const std::string& file, const std::string& dir, uint64_t now,
                    bool tick) const {
  if (!looked_ || file != file_ || dir != dir_) return true;
  if (now >= at_ && now - at_ < kLookEveryMs) return false;
  return tick || !slow_;
}

void DiskLooks::Looked(const std::string& file, const std::string& dir, bool fileExists,
                       bool dirExists, uint64_t start, uint64_t end) {
  looked_ = true;
  file_ = file;
  dir_ = dir;
  fileExists_ = fileExists;
  dirExists_ = dirExists;
  at_ = end;
  slow_ = end >= start && end - start >= kSlowLookMs;
}

bool ShownLabel::Change(const std::string& newCaption, const std::string& newHint) {
  if (set && caption == newCaption && hint == newHint) return false;
  set = true;
  caption = newCaption;
  hint = newHint;
  return true;
}

void MainLogic::Click(MainButton button) {
  if (running_) {
    waiting_.push_back(button);
    return;
  }
  Run(button);
  while (!running_ && !waiting_.empty()) {
    const MainButton next = waiting_.front();
    waiting_.erase(waiting_.begin());
    // A held click runs only when its button's rule allows it now, as the refresh that follows
    // would set it: the command before may have changed the list, the selection or the folder.
    // The state the button shows does not count: a refresh switches Add Song off while it runs.
    if (Allows(next, FileExists(p_.files, MainOpt.TrackFile),
               DirExists(p_.files, MainOpt.CompilationDir)))
      Run(next);
  }
}

bool MainLogic::Allows(MainButton button, bool trackFile, bool dir) {
  EntryRef entry;
  switch (button) {
    case MainButton::NewPlayList:
      return true;
    case MainButton::AddSong:
      return trackFile && dir;
    case MainButton::DeleteSong:
      return p_.view.SelectedEntry(&entry) && dir;
    case MainButton::OpenFolder:
      return dir;
    case MainButton::CopyMp3z:
      return CopyAllowed();
  }
  return false;
}

void MainLogic::Run(MainButton button) {
  if (button == MainButton::CopyMp3z) {
    CopyMp3z();
    return;
  }
  struct Running {
    MainLogic& logic;
    explicit Running(MainLogic& l) : logic(l) { logic.running_ = true; }
    ~Running() { logic.running_ = false; }
  } running(*this);
  switch (button) {
    case MainButton::NewPlayList:
      NewPlayList();
      break;
    case MainButton::AddSong:
      AddSong();
      break;
    case MainButton::DeleteSong:
      DeleteSong();
      break;
    case MainButton::OpenFolder:
      OpenFolder();
      break;
    case MainButton::CopyMp3z:
      break;
  }
}

int MainLogic::RefreshCurrentTrack(bool tick) {
  Tbrasmolt_opt& o = MainOpt;
  o.TrackPos = p_.host.GetListPos();
  const std::string given = Text(p_.host.GetPlaylistFile(o.TrackPos));
  o.TrackTitle = Text(p_.host.GetPlaylistTitle(o.TrackPos));

  // The looks follow the path the host gives; another entry under the same text (two names
  // outside the code page read alike) is looked at again too.
  const uint64_t start = p_.clock.TickMs();
  if (looks_.Due(given, o.CompilationDir, start, tick) || o.TrackPos != lookedPos_) {
    const bool dirThere = DirExists(p_.files, o.CompilationDir);
    trackFile_ = given;
    lookedPos_ = o.TrackPos;
    bool fileThere = FileExists(p_.files, given);
    if (!fileThere) {
      const std::string other = WideTrackFile(o.TrackPos);
      if (!other.empty() && other != given && FileExists(p_.files, other)) {
        trackFile_ = other;
        fileThere = true;
      }
    }
    looks_.Looked(given, o.CompilationDir, fileThere, dirThere, start, p_.clock.TickMs());
  }
  o.TrackFile = trackFile_;

  // A label is set only when its text changes: setting one costs a measure, a move, a repaint
  // and a hint update, 100 times a second.
  const std::string caption = TrackCaption(o.TrackTitle);
  if (trackLabel_.Change(caption, o.TrackFile)) p_.view.SetTrackLabel(caption, o.TrackFile);
  const std::string number = std::to_string(static_cast<int64_t>(o.TrackPos) + 1);
  if (positionLabel_.Change(number, number)) p_.view.SetPositionLabel(number, number);
  for (MainButton b :
       {MainButton::AddSong, MainButton::DeleteSong, MainButton::OpenFolder, MainButton::CopyMp3z})
    p_.view.EnableButton(b, Allows(b, looks_.FileExists(), looks_.DirExists()));
  return WindowClosed ? 1 : 0;
}

std::string MainLogic::WideTrackFile(int32_t pos) {
  // The play list holds 8-bit paths: the host gives '?' for each character its code page lacks,
  // and such a path names no file. The entry's wide path does, and the file's short name may fit.
  // The version is asked each time: a look comes at most every 250 ms.
  if (!HasWideRequests(p_.host.GetVersion())) return std::string();
  return AnsiPathOf(p_.widePaths, p_.host.GetPlaylistFileWide(pos));
}

bool HasWideRequests(uint32_t version) { return version >= 0x5013 && version <= 0xFFFF; }

void MainLogic::TimerTick() {
  RefreshCurrentTrack(true);
  for (MainButton b :
       {MainButton::AddSong, MainButton::DeleteSong, MainButton::OpenFolder, MainButton::CopyMp3z})
    p_.view.RepaintButton(b);
  p_.pump.ProcessMessages();
}

ListResult MainLogic::RefreshList() {
  return Refresh({MainOpt.CompilationDir, MainOpt.PlayListFile}, GoneEntries::Erase, nullptr);
}

ListResult MainLogic::Refresh(const CompilationPlace& place, GoneEntries gone,
                              const std::vector<EntryRef>* only, IniFile* shared) {
  ListResult r;
  if (!DirExists(p_.files, place.dir)) return r;
  r.ran = true;
  p_.view.SetStatusPanel(1, "0");
  p_.view.SetStatusPanel(3, kStatusTotalsReset);

  std::unique_ptr<IniFile> own;
  if (!shared) own.reset(new IniFile(p_.files, place.playlist));
  IniFile& ini = shared ? *shared : *own;
  FileStat st;
  if (!p_.files.Probe(place.playlist, &st) || !st.exists)
    Edit(ini, [&] { return CreatePlaylistIfMissing(ini, p_.clock, p_.codec.Number()); });

  p_.view.EnableButton(MainButton::AddSong, false);
  p_.view.RepaintButton(MainButton::AddSong);
  p_.pump.ProcessMessages();

  std::vector<ListedEntry> erased;
  {
    // The list draws once, at the end of the fill (or when a write error ends it).
    struct Rows {
      MainViewPort& view;
      explicit Rows(MainViewPort& v) : view(v) { view.BeginRows(); }
      ~Rows() { view.EndRows(); }
    } rows(p_.view);
    p_.view.ClearRows();
    uint64_t lastLook = p_.clock.TickMs();
    std::vector<IniSectionRef> sections;
    {
      IniReadPass pass(ini);  // one look at the file for the whole list, not one per key
      // Reading and parsing a long play list takes a while: it runs beside the window, which
      // keeps answering meanwhile (nothing else touches this play list until the command has
      // returned).
      p_.pump.RunWhileLooking([&] {
        sections = EntrySections(ini);
        r.codePage = RecordedCodePage(ini);
        return true;
      });
      // Names in another code page are other names: their files look gone, and are not.
      r.foreignCodePage = ForeignCodePage(r.codePage, p_.codec.Number());
      r.entries.reserve(sections.size());
      for (const IniSectionRef& section : sections) {
        ListedEntry e;
        e.entry = ReadEntry(ini, section);
        r.entries.push_back(std::move(e));
      }
    }
    // The songs are looked at without the lock: a look may wait for a sleeping drive.
    std::vector<EntryRef> toErase;
    for (ListedEntry& e : r.entries) {
      const EntryCheck check = CheckEntryFile(p_.files, e.entry.file);
      e.state = check.state;
      e.reason = check.reason;
      // Only a file known to be gone is erased: one that could not be looked at (a folder that
      // is not there, a drive or share out of reach, a refused look) may well come back.
      const EntryRef ref = RefOf(e.entry);
      const bool chosen =
          !only || std::any_of(only->begin(), only->end(), [&](const EntryRef& o) {
            return o.occurrence == ref.occurrence && o.file == ref.file &&
                   EqualsNoCase(o.section, ref.section);
          });
      if (gone == GoneEntries::Erase && Erasable(e.state) && chosen) {
        if (r.foreignCodePage) {
          e.kept = true;
        } else {
          toErase.push_back(ref);
          e.erased = true;
        }
      }
      // The waiting messages run every few milliseconds: often enough for the window to answer
      // at once, rarely enough that a long list does not spend its time looking at the queue.
      const uint64_t now = p_.clock.TickMs();
      if (now - lastLook >= kLookEveryMs) {
        p_.pump.ProcessMessages();
        lastLook = now;
      }
    }
    // The rows of the entries that stay: all of them when the erase fails.
    auto addRows = [&] {
      for (const ListedEntry& e : r.entries) {
        if (e.erased) {
          erased.push_back(e);
          continue;
        }
        p_.view.AddRow(std::to_string(static_cast<int64_t>(e.entry.pln) + 1), e.entry.title,
                       RefOf(e.entry));
        r.bytes += e.entry.size;
        r.seconds += e.entry.time;
        ++r.listed;
      }
    };
    // The entries gone go in one write, under the lock, each only while it still names the file
    // that was looked at: a failed write leaves every one of them in the file.
    if (!toErase.empty()) {
      std::vector<EntryRef> changed;
      try {
        changed = Edit(ini, [&] {
          std::vector<EntryRef> kept;
          p_.pump.RunWhileLooking([&] {
            kept = EraseEntries(ini, toErase);
            return true;
          });
          return kept;
        });
      } catch (const IniWriteError&) {
        addRows();
        throw;
      }
      for (ListedEntry& e : r.entries) {
        if (!e.erased) continue;
        const EntryRef ref = RefOf(e.entry);
        for (const EntryRef& c : changed) {
          if (c.occurrence == ref.occurrence && c.section == ref.section && c.file == ref.file) {
            e.erased = false;
            e.kept = true;
            e.reason = "changed by another program meanwhile";
          }
        }
      }
    }
    addRows();
  }
  // The rows are drawn before the box shows.
  if (!erased.empty()) p_.notices.EntriesErased(erased);
  p_.view.SetStatusPanel(1, std::to_string(r.listed));
  p_.view.SetStatusPanel(3, TotalsText(r.seconds, r.bytes, p_.clock.DecimalSeparator()));
  p_.pump.ProcessMessages();
  return r;
}

std::vector<Duplicate> MainLogic::Duplicates(IniFile& ini, const Track& song) {
  if (!FileExists(p_.files, song.file)) return {};
  return ListedAlready(ini, song);
}

std::vector<Duplicate> MainLogic::ListedAlready(IniFile& ini, const Track& song) {
  std::vector<Duplicate> found;
  IniReadPass pass(ini);
  for (const IniSectionRef& section : EntrySections(ini)) {
    // Byte for byte, letter case counting: "C:\A.mp3" does not stop "c:\a.mp3" from being added.
    static const IniKey kFile(kKeyFile), kPln(kKeyPln);
    std::string file, pln;
    ini.ReadStrings(section, {{kFile, kRefreshDefaults.file, &file}, {kPln, "", &pln}});
    if (file != song.file) continue;
    Duplicate d;
    d.section = section.name;
    d.samePln = ParseIniInteger(pln, kRefreshDefaults.pln) == song.pos;
    found.push_back(d);
  }
  return found;
}

bool MainLogic::IsAlreadyAdded() {
  const Tbrasmolt_opt& o = MainOpt;
  IniFile ini(p_.files, o.PlayListFile);
  const std::vector<Duplicate> found = Duplicates(ini, {o.TrackPos, o.TrackFile, o.TrackTitle});
  for (const Duplicate& d : found) p_.notices.AlreadyAdded(d);
  return !found.empty();
}

CommandResult MainLogic::NewPlayList() {
  CommandResult result = Command([&](CommandResult& r) {
    Tbrasmolt_opt& o = MainOpt;
    o.PlayListFile.clear();
    p_.view.ClearRows();
    o.CompilationDir = p_.chooser.ChooseFolder(kChooseFolderTitle);
    r.file = o.CompilationDir;
    if (DirExists(p_.files, o.CompilationDir)) {
      o.PlayListFile = PlaylistPath(o.CompilationDir);
      r.outcome = Outcome::Done;
    } else {
      r.outcome = Outcome::NoDirectory;
      p_.notices.DirectoryMissing(o.CompilationDir);
    }
    p_.view.SetPlaylistLabel(DirectoryCaption(o.CompilationDir), o.CompilationDir);
    r.list = RefreshList();
  });
  p_.pump.ProcessMessages();
  return result;
}

CommandResult MainLogic::AddSong() {
  p_.view.EnableButton(MainButton::AddSong, false);
  p_.view.RepaintButton(MainButton::AddSong);
  p_.pump.ProcessMessages();
  // The values as they stand now: a tick may have run meanwhile.
  const Tbrasmolt_opt o = MainOpt;
  return Add({o.CompilationDir, o.PlayListFile}, {o.TrackPos, o.TrackFile, o.TrackTitle},
             GoneEntries::Erase);
}

CommandResult MainLogic::Add(const CompilationPlace& place, const Track& song,
                             GoneEntries gone) {
  return Command([&](CommandResult& r) {
    r.file = song.file;
    if (!DirExists(p_.files, place.dir) || !FileExists(p_.files, song.file)) return;
    // A path that would not read back whole names another file, or none, once it is stored.
    std::string why;
    if (!IniValueReadsBack(song.file, &why)) {
      r.outcome = Outcome::Unstorable;
      r.reason = why;
      p_.notices.Unstorable(song.file, why);
      return;
    }
    // One view of the play list for the whole command: read once for the duplicate check, then
    // kept through the write and the refresh.
    IniFile ini(p_.files, place.playlist);
    const uint32_t ours = p_.codec.Number();
    auto foreign = [&](CommandResult& res) {
      res.outcome = Outcome::ForeignCodePage;
      p_.notices.ForeignCodePage(res.codePage, ours);
    };
    r.codePage = RecordedCodePage(ini);
    if (ForeignCodePage(r.codePage, ours)) return foreign(r);
    auto duplicates = [&](CommandResult& res) {
      res.outcome = Outcome::AlreadyAdded;
      for (const Duplicate& d : res.duplicates) p_.notices.AlreadyAdded(d);
    };
    r.duplicates = Duplicates(ini, song);
    if (!r.duplicates.empty()) return duplicates(r);

    // The song is read first and its entry written in one step: the file is written once, and
    // a failed write leaves no half entry behind.
    NewEntry entry;
    entry.title = song.title;
    entry.pln = song.pos;
    entry.file = song.file;
    ReadMp3Info(p_.files, song.file);
    const bool valid = FileInfo.Valid;
    if (valid) {
      entry.size = static_cast<int32_t>(FileInfo.FileSize);
      entry.time = static_cast<int32_t>(FileInfo.Duration);
    } else {
      entry.size = static_cast<int32_t>(FindFileSize(p_.files, song.file));
      entry.time = 0;
    }
    // Under the lock the list is read again: another program may have added the song, or made
    // the list anew, since it was read. What the user is told comes after the lock.
    r.section = Edit(ini, [&] {
      r.codePage = RecordedCodePage(ini);
      if (ForeignCodePage(r.codePage, ours)) return std::string();
      r.duplicates = ListedAlready(ini, song);
      if (!r.duplicates.empty()) return std::string();
      return AddEntry(ini, p_.clock, p_.random, entry);
    });
    if (ForeignCodePage(r.codePage, ours)) return foreign(r);
    if (!r.duplicates.empty()) return duplicates(r);
    r.outcome = valid ? Outcome::Added : Outcome::AddedNotMp3;
    if (!valid) p_.notices.NotMp3(song.file);
    r.list = Refresh(place, gone, nullptr, &ini);
  });
}

CommandResult MainLogic::DeleteSong() {
  const Tbrasmolt_opt& o = MainOpt;
  if (!DirExists(p_.files, o.CompilationDir)) {
    p_.view.ClearRows();
    return CommandResult();
  }
  EntryRef entry;
  if (!p_.view.SelectedEntry(&entry)) return CommandResult();
  return Erase({o.CompilationDir, o.PlayListFile}, {entry}, GoneEntries::Erase);
}

CommandResult MainLogic::Erase(const CompilationPlace& place, const std::vector<EntryRef>& entries,
                               GoneEntries gone) {
  return Command([&](CommandResult& r) {
    if (!DirExists(p_.files, place.dir)) return;
    IniFile ini(p_.files, place.playlist);
    r.changed = Edit(ini, [&] { return EraseEntries(ini, entries); });
    r.outcome = !entries.empty() && r.changed.size() == entries.size() ? Outcome::Changed
                                                                       : Outcome::Done;
    if (!entries.empty()) r.section = entries.front().section;
    r.list = Refresh(place, gone, nullptr, &ini);
  });
}

CommandResult MainLogic::List(const CompilationPlace& place, GoneEntries gone) {
  return Command([&](CommandResult& r) {
    r.list = Refresh(place, gone, nullptr);
    r.outcome = r.list.ran ? Outcome::Done : Outcome::NothingDone;
  });
}

CommandResult MainLogic::EraseGone(const CompilationPlace& place,
                                   const std::vector<EntryRef>& entries) {
  return Command([&](CommandResult& r) {
    r.list = Refresh(place, GoneEntries::Erase, &entries);
    r.outcome = r.list.ran ? Outcome::Done : Outcome::NothingDone;
  });
}

void MainLogic::OpenFolder() {
  if (!DirExists(p_.files, MainOpt.CompilationDir)) return;
  p_.shell.OpenFolder(MainOpt.CompilationDir);
  p_.pump.ProcessMessages();
}

bool MainLogic::CopyAllowed() {
  return !copyRunning_ && p_.view.RowCount() >= 2 && !p_.copier.CopyWindowVisible();
}

void MainLogic::CopyMp3z() {
  // The run lets messages through, and its final boxes have message loops of their own: the
  // window may be hidden by then, but the run is not over until it has returned.
  if (copyRunning_) return;
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(copyRunning_);
  CopyAborted = false;
  p_.view.EnableButton(MainButton::CopyMp3z, false);
  // The run copies the compilation chosen now: a New PlayList handled while it runs (its window
  // lets messages through from its start) chooses the next one.
  const std::string playlist = MainOpt.PlayListFile;
  p_.pump.ProcessMessages();
  p_.copier.RunCopy(playlist);
  p_.pump.ProcessMessages();
}

void MainLogic::SetCopyButton(bool enabled) {
  p_.view.EnableButton(MainButton::CopyMp3z,
                       enabled && !copyRunning_ && !p_.copier.CopyWindowVisible());
}

int RenderResult(MainLogic* logic) {
  if (logic) return logic->RefreshCurrentTrack();
  return WindowClosed ? 1 : 0;
}

}  // namespace brsm

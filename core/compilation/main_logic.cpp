#include <cinttypes>
#include <cstdio>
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

bool RootUnreachable(FilePort& files, const std::string& path) {
  std::string root;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && isLetter(path[0]) && path[1] == ':') {
    root = path.substr(0, 2) + "\\";
  } else if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server\share: both parts must be there to name a root.
    const size_t server = path.find('\\', 2);
    if (server == std::string::npos || server == 2) return false;
    size_t share = path.find('\\', server + 1);
    if (share == server + 1) return false;
    if (share == std::string::npos) share = path.size();
    root = path.substr(0, share) + "\\";
  } else {
    return false;  // no root to look at: the file is simply gone
  }
  FileStat st;
  // A root the platform cannot even be asked about is out of reach as well.
  return !files.Probe(root, &st) || !st.exists;
}

// ---------------------------------------------------------------------------------------------
// The window's logic

template <typename Body>
void MainLogic::Command(Body&& body) {
  try {
    body();
  } catch (const IniWriteError& e) {
    p_.boxes.Show(std::string(e.what()) + ".", kMainCaption, BoxIcon::Stop, BoxButtons::Ok);
  }
}

int MainLogic::RefreshCurrentTrack() {
  Tbrasmolt_opt& o = MainOpt;
  o.TrackPos = p_.host.GetListPos();
  o.TrackFile = Text(p_.host.GetPlaylistFile(o.TrackPos));
  o.TrackTitle = Text(p_.host.GetPlaylistTitle(o.TrackPos));

  p_.view.SetTrackLabel(TrackCaption(o.TrackTitle), o.TrackFile);
  const std::string number = std::to_string(static_cast<int64_t>(o.TrackPos) + 1);
  p_.view.SetPositionLabel(number, number);

  const bool dir = DirExists(p_.files, o.CompilationDir);
  std::string section;
  p_.view.EnableButton(MainButton::AddSong, FileExists(p_.files, o.TrackFile) && dir);
  p_.view.EnableButton(MainButton::DeleteSong, p_.view.SelectedSection(&section) && dir);
  p_.view.EnableButton(MainButton::OpenFolder, dir);
  p_.view.EnableButton(MainButton::CopyMp3z, CopyAllowed());
  return WindowClosed ? 1 : 0;
}

void MainLogic::TimerTick() {
  RefreshCurrentTrack();
  for (MainButton b :
       {MainButton::AddSong, MainButton::DeleteSong, MainButton::OpenFolder, MainButton::CopyMp3z})
    p_.view.RepaintButton(b);
  p_.pump.ProcessMessages();
}

void MainLogic::RefreshList() {
  Tbrasmolt_opt& o = MainOpt;
  if (!DirExists(p_.files, o.CompilationDir)) return;
  p_.view.SetStatusPanel(1, "0");
  p_.view.SetStatusPanel(3, kStatusTotalsReset);

  IniFile ini(p_.files, o.PlayListFile);
  FileStat st;
  if (!p_.files.Probe(o.PlayListFile, &st) || !st.exists) CreatePlaylist(ini, p_.clock);

  p_.view.EnableButton(MainButton::AddSong, false);
  p_.view.RepaintButton(MainButton::AddSong);
  p_.pump.ProcessMessages();

  p_.view.ClearRows();
  uint64_t lastLook = p_.clock.TickMs();
  IniReadPass pass(ini);  // one look at the file for the whole list, not one per key
  const std::vector<std::string> sections = EntrySections(ini);
  uint32_t listed = 0, missing = 0;
  int64_t seconds = 0, bytes = 0;
  for (const std::string& section : sections) {
    const PlaylistEntry e = ReadEntry(ini, section);
    // A file on a drive or share that is out of reach right now is kept: it may well come back.
    if (FileExists(p_.files, e.file) || RootUnreachable(p_.files, e.file)) {
      p_.view.AddRow(std::to_string(static_cast<int64_t>(e.pln) + 1), e.title, section);
      bytes += e.size;
      seconds += e.time;
      ++listed;
    } else {
      ++missing;
      EraseEntry(ini, section);
    }
    // The waiting messages run every few milliseconds: often enough for the window to answer
    // at once, rarely enough that a long list does not spend its time looking at the queue.
    const uint64_t now = p_.clock.TickMs();
    if (now - lastLook >= kLookEveryMs) {
      p_.pump.ProcessMessages();
      lastLook = now;
    }
  }
  if (missing > 0)
    p_.boxes.Show(kMsgFilesNotFound, kMainCaption, BoxIcon::Information, BoxButtons::Ok);
  p_.view.SetStatusPanel(1, std::to_string(listed));
  p_.view.SetStatusPanel(3, TotalsText(seconds, bytes, p_.clock.DecimalSeparator()));
  p_.pump.ProcessMessages();
}

bool MainLogic::IsAlreadyAdded() {
  const Tbrasmolt_opt& o = MainOpt;
  if (!FileExists(p_.files, o.TrackFile)) return false;
  IniFile ini(p_.files, o.PlayListFile);
  IniReadPass pass(ini);
  bool found = false;
  for (const std::string& section : EntrySections(ini)) {
    if (ini.ReadString(section, kKeyFile, kRefreshDefaults.file) != o.TrackFile) continue;
    if (ini.ReadInteger(section, kKeyPln, kRefreshDefaults.pln) == o.TrackPos)
      p_.boxes.Show(kMsgAlreadyAdded, kMainCaption, BoxIcon::Information, BoxButtons::Ok);
    else
      p_.boxes.Show(kMsgAddedOtherPln, kMainCaption, BoxIcon::Warning, BoxButtons::Ok);
    found = true;
  }
  return found;
}

void MainLogic::NewPlayList() {
  Command([&] {
    Tbrasmolt_opt& o = MainOpt;
    o.PlayListFile.clear();
    p_.view.ClearRows();
    o.CompilationDir = p_.chooser.ChooseFolder(kChooseFolderTitle);
    if (DirExists(p_.files, o.CompilationDir))
      o.PlayListFile = PlaylistPath(o.CompilationDir);
    else
      p_.boxes.Show(kMsgDirNotExists, kMainCaption, BoxIcon::Warning, BoxButtons::Ok);
    p_.view.SetPlaylistLabel(DirectoryCaption(o.CompilationDir), o.CompilationDir);
    RefreshList();
  });
  p_.pump.ProcessMessages();
}

void MainLogic::AddSong() {
  p_.view.EnableButton(MainButton::AddSong, false);
  p_.view.RepaintButton(MainButton::AddSong);
  p_.pump.ProcessMessages();
  Command([&] {
    // The values as they stand now: a tick may have run meanwhile.
    const Tbrasmolt_opt o = MainOpt;
    if (!DirExists(p_.files, o.CompilationDir) || !FileExists(p_.files, o.TrackFile)) return;
    if (IsAlreadyAdded()) return;

    // The song is read first and its entry written in one step: the file is written once, and
    // a failed write leaves no half entry behind.
    NewEntry entry;
    entry.title = o.TrackTitle;
    entry.pln = o.TrackPos;
    entry.file = o.TrackFile;
    ReadMp3Info(p_.files, o.TrackFile);
    const bool valid = FileInfo.Valid;
    if (valid) {
      entry.size = static_cast<int32_t>(FileInfo.FileSize);
      entry.time = static_cast<int32_t>(FileInfo.Duration);
    } else {
      entry.size = static_cast<int32_t>(FindFileSize(p_.files, o.TrackFile));
      entry.time = 0;
    }
    IniFile ini(p_.files, o.PlayListFile);
    AddEntry(ini, p_.clock, p_.random, entry);
    if (!valid) p_.boxes.Show(kMsgNotMp3, kMainCaption, BoxIcon::Warning, BoxButtons::Ok);
    RefreshList();
  });
}

void MainLogic::DeleteSong() {
  Command([&] {
    const Tbrasmolt_opt& o = MainOpt;
    if (!DirExists(p_.files, o.CompilationDir)) {
      p_.view.ClearRows();
      return;
    }
    std::string section;
    if (!p_.view.SelectedSection(&section)) return;
    IniFile ini(p_.files, o.PlayListFile);
    EraseEntry(ini, section);
    RefreshList();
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
  p_.pump.ProcessMessages();
  p_.copier.RunCopy(MainOpt.PlayListFile);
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

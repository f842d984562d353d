// Files in memory, for the fuzz targets: a map from path to bytes, with faults at a chosen write.
//
// Every CreateNew gives a new identity and every change a new time, so a reader that keeps a
// parsed copy sees each change. Writes are counted from 1 over the port's life: CreateNew, Write,
// Commit, Flush, Replace and a file's RenameNoReplace; the one numbered fail_at fails (a Write
// stores half of its bytes first, as on a full disk), and with sticky set every later one fails
// too. Locks (OpenLocked) are held in memory: a lock that is held makes another OpenLocked busy
// at once. There are no links.
//
// The clock that stamps the files moves on by a step longer than any file system's time
// granularity at each change and at each reading of Now: a file written before a reading is
// older than it by more than the granularity, as when a person is at work.
// With stamp_lag set, every file is stamped that much before the clock's time, as on a file server
// whose clock is behind: a lag beyond the granularity makes a file look old the moment it is
// written, so a reader that keeps its copy after its own write need not read the file again.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brasmolt/ports.h"

namespace brsm::test {

class MemFilePort : public FilePort {
 public:
  using Content = std::optional<std::string>;  // a file's bytes; nothing when it does not exist
  struct File {
    std::string bytes;
    uint64_t identity = 0;
    int64_t mtime = 0;
  };
  static constexpr int64_t kClockStep = int64_t{3} * 1000000000;  // 3 s

  std::map<std::string, File> files;
  uint64_t next_identity = 1;
  int64_t clock = kClockStep;
  int64_t stamp_lag = 0;
  uint64_t writes = 0;
  uint64_t fail_at = 0;  // 0: none
  bool sticky = false;
  // The watched file's content just before the write that failed first.
  std::string watched;
  bool failed = false;
  Content before_failure;

  Content Get(const std::string& p) const {
    auto it = files.find(p);
    if (it == files.end()) return std::nullopt;
    return it->second.bytes;
  }
  void Put(const std::string& p, const Content& c) {
    if (c) {
      files[p] = File{*c, next_identity++, Stamp()};
    } else {
      files.erase(p);
    }
  }

  // Counts a write; false when it is to fail.
  bool Allow() {
    ++writes;
    const bool fail = fail_at && (writes == fail_at || (sticky && writes > fail_at));
    if (fail && !failed) {
      failed = true;
      before_failure = Get(watched);
    }
    return !fail;
  }

  std::unique_ptr<InFile> OpenRead(const std::string& p) override {
    auto it = files.find(p);
    if (it == files.end()) return nullptr;
    return std::make_unique<In>(it->second.bytes, it->second.identity);
  }
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& p) override { return OpenRead(p); }
  std::unique_ptr<OutFile> CreateNew(const std::string& p) override {
    if (files.count(p)) return nullptr;
    if (!Allow()) return nullptr;
    files[p] = File{"", next_identity++, Stamp()};
    return std::make_unique<Out>(this, p);
  }
  bool Stat(const std::string& p, FileStat* st) override {
    *st = FileStat{};
    auto it = files.find(p);
    if (it == files.end()) return true;
    st->exists = true;
    st->size = it->second.bytes.size();
    st->mtime = it->second.mtime;
    st->identity = it->second.identity;
    return true;
  }
  bool Probe(const std::string& p, FileStat* st) override {
    if (!Stat(p, st)) return false;
    st->identity = 0;
    return true;
  }
  FileLook Look(const std::string& p) override { return LookByProbing(*this, p); }
  bool Replace(const std::string& from, const std::string& to) override {
    if (!Allow()) return false;
    return Move(from, to);
  }
  // A file's rename (OutFile::RenameNoReplace): one write of the port.
  RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
    if (!Allow()) return RenameResult::Failed;
    if (files.count(to)) return RenameResult::Exists;
    return Move(from, to) ? RenameResult::Done : RenameResult::Failed;
  }
  bool Remove(const std::string& p) override { return files.erase(p) > 0; }
  // There are no folders: every path is in one that exists.
  bool MakeDir(const std::string&) override { return true; }
  int64_t Now() override { return Tick(); }
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& prefix) override {
    std::string start = folder;
    if (!start.empty() && start.back() != '\\') start += '\\';
    start += prefix;
    std::vector<FoundFile> out;
    for (auto it = files.lower_bound(start);
         it != files.end() && it->first.compare(0, start.size(), start) == 0; ++it) {
      const std::string name = it->first.substr(start.size() - prefix.size());
      if (name.find('\\') == std::string::npos) out.push_back({name, it->second.mtime});
    }
    return out;
  }
  bool FreeSpace(const std::string&, uint64_t* bytes) override {
    *bytes = uint64_t{1} << 40;
    return true;
  }
  std::unique_ptr<LockedFile> OpenLocked(const std::string& p, LockOpen how, uint32_t,
                                         LockOutcome* outcome) override {
    *outcome = LockOutcome::Failed;
    const bool there = files.count(p) != 0;
    if ((how == LockOpen::New && there) || (how == LockOpen::Existing && !there)) return nullptr;
    if (locked.count(p)) {
      *outcome = LockOutcome::Busy;
      return nullptr;
    }
    if (!there) files[p] = File{"", next_identity++, Stamp()};
    locked.insert(p);
    *outcome = LockOutcome::Locked;
    return std::make_unique<Locked>(this, p);
  }
  RemoveOutcome RemoveUnheld(const std::string& p, uint64_t identity) override {
    auto it = files.find(p);
    if (it == files.end()) return RemoveOutcome::Gone;
    if (it->second.identity != identity) return RemoveOutcome::NotThatFile;
    if (writing.count(p)) return RemoveOutcome::Held;
    files.erase(it);
    return RemoveOutcome::Removed;
  }
  std::string FinalPath(const std::string& p) override { return p; }
  std::unique_ptr<FilePort> HoldFolder(const std::string&) override {
    return std::make_unique<Held>(*this);
  }

  std::set<std::string> locked;   // paths whose lock is held
  std::multiset<std::string> writing;  // paths of files open for writing

 private:
  int64_t Tick() { return clock += kClockStep; }
  int64_t Stamp() { return Tick() - stamp_lag; }

  bool Move(const std::string& from, const std::string& to) {
    auto it = files.find(from);
    if (it == files.end()) return false;
    File f = std::move(it->second);
    files.erase(it);
    f.mtime = Stamp();
    files[to] = std::move(f);
    return true;
  }

  class In : public InFile {
   public:
    In(std::string b, uint64_t identity) : b_(std::move(b)), identity_(identity) {}
    bool Size(uint64_t* s) override { return *s = b_.size(), true; }
    bool Seek(uint64_t p) override { return pos_ = p, true; }
    bool Read(void* buf, size_t n, size_t* got) override {
      const size_t left = pos_ < b_.size() ? b_.size() - static_cast<size_t>(pos_) : 0;
      *got = n < left ? n : left;
      if (*got) std::memcpy(buf, b_.data() + pos_, *got);
      pos_ += *got;
      return true;
    }
    bool Identity(uint64_t* id) override { return *id = identity_, true; }
    bool HoldsItsPath() override { return false; }

   private:
    std::string b_;
    uint64_t identity_;
    uint64_t pos_ = 0;
  };
  // A held folder: the same files, nothing held.
  class Held : public FilePort {
   public:
    explicit Held(MemFilePort& p) : p_(p) {}
    std::unique_ptr<InFile> OpenRead(const std::string& a) override { return p_.OpenRead(a); }
    std::unique_ptr<InFile> OpenReadReplaceable(const std::string& a) override {
      return p_.OpenReadReplaceable(a);
    }
    bool Stat(const std::string& a, FileStat* st) override { return p_.Stat(a, st); }
    bool Probe(const std::string& a, FileStat* st) override { return p_.Probe(a, st); }
    FileLook Look(const std::string& a) override { return p_.Look(a); }
    bool Replace(const std::string& a, const std::string& b) override { return p_.Replace(a, b); }
    bool Remove(const std::string& a) override { return p_.Remove(a); }
    bool MakeDir(const std::string& a) override { return p_.MakeDir(a); }
    int64_t Now() override { return p_.Now(); }
    std::vector<FoundFile> FindFiles(const std::string& f, const std::string& x) override {
      return p_.FindFiles(f, x);
    }
    std::unique_ptr<OutFile> CreateNew(const std::string& a) override { return p_.CreateNew(a); }
    bool FreeSpace(const std::string& f, uint64_t* b) override { return p_.FreeSpace(f, b); }
    std::unique_ptr<LockedFile> OpenLocked(const std::string& a, LockOpen h, uint32_t w,
                                           LockOutcome* o) override {
      return p_.OpenLocked(a, h, w, o);
    }
    RemoveOutcome RemoveUnheld(const std::string& a, uint64_t i) override {
      return p_.RemoveUnheld(a, i);
    }
    std::string FinalPath(const std::string& a) override { return p_.FinalPath(a); }
    std::unique_ptr<FilePort> HoldFolder(const std::string& f) override { return p_.HoldFolder(f); }

   private:
    MemFilePort& p_;
  };
  class Locked : public LockedFile {
   public:
    Locked(MemFilePort* p, std::string path) : p_(p), path_(std::move(path)) {}
    ~Locked() override { p_->locked.erase(path_); }
    bool Identity(uint64_t* id) override {
      auto it = p_->files.find(path_);
      return it != p_->files.end() && (*id = it->second.identity, true);
    }
    bool ReadAll(std::string* bytes) override {
      auto it = p_->files.find(path_);
      if (it == p_->files.end()) return false;
      *bytes = it->second.bytes;
      return true;
    }
    bool Rewrite(std::string_view bytes) override {
      auto it = p_->files.find(path_);
      if (it == p_->files.end()) return false;
      it->second.bytes.assign(bytes.data(), bytes.size());
      return true;
    }
    bool Append(std::string_view bytes) override {
      auto it = p_->files.find(path_);
      if (it == p_->files.end()) return false;
      it->second.bytes.append(bytes.data(), bytes.size());
      return true;
    }
    bool Remove() override { return p_->files.erase(path_) > 0; }

   private:
    MemFilePort* p_;
    std::string path_;
  };
  class Out : public OutFile {
   public:
    Out(MemFilePort* p, std::string path) : p_(p), path_(std::move(path)) {
      p_->writing.insert(path_);
    }
    ~Out() override { Release(); }
    bool Write(const void* buf, size_t n) override {
      const bool ok = p_->Allow();
      auto it = p_->files.find(path_);
      if (it == p_->files.end()) return false;  // removed meanwhile
      it->second.bytes.append(static_cast<const char*>(buf), ok ? n : n / 2);
      it->second.mtime = p_->Stamp();
      return ok;
    }
    bool Commit() override {
      Release();
      return p_->Allow();
    }
    bool Flush() override { return p_->Allow(); }
    RenameResult RenameNoReplace(const std::string& to) override {
      const RenameResult r = p_->RenameNoReplace(path_, to);
      if (r == RenameResult::Done) {
        Release();
        path_ = to;
        p_->writing.insert(path_);
        open_ = true;
      }
      return r;
    }
    void WriteBack() override {}
    bool Identity(uint64_t* id) override {
      auto it = p_->files.find(path_);
      return it != p_->files.end() && (*id = it->second.identity, true);
    }

   private:
    void Release() {
      if (!open_) return;
      open_ = false;
      auto it = p_->writing.find(path_);
      if (it != p_->writing.end()) p_->writing.erase(it);
    }
    bool open_ = true;
    MemFilePort* p_;
    std::string path_;
  };
};

}  // namespace brsm::test

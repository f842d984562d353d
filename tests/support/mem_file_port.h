// Files in memory, for the fuzz targets: a map from path to bytes, with faults at a chosen write.
//
// Every Create gives a new identity and every change a new time, so a reader that keeps a parsed
// copy sees each change. Writes are counted from 1 over the port's life: Create, CreateNew, Write,
// Commit, Flush, Replace and a file's RenameNoReplace; the one numbered fail_at fails (a Write
// stores half of its bytes first, as on a full disk), and with sticky set every later one fails
// too.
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
#include <string>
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
  std::unique_ptr<OutFile> Create(const std::string& p) override {
    if (!Allow()) return nullptr;
    files[p] = File{"", next_identity++, Stamp()};
    return std::make_unique<Out>(this, p);
  }
  std::unique_ptr<OutFile> CreateNew(const std::string& p) override {
    if (files.count(p)) return nullptr;
    return Create(p);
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
  class Out : public OutFile {
   public:
    Out(MemFilePort* p, std::string path) : p_(p), path_(std::move(path)) {}
    bool Write(const void* buf, size_t n) override {
      const bool ok = p_->Allow();
      auto it = p_->files.find(path_);
      if (it == p_->files.end()) return false;  // removed meanwhile
      it->second.bytes.append(static_cast<const char*>(buf), ok ? n : n / 2);
      it->second.mtime = p_->Stamp();
      return ok;
    }
    bool Commit() override { return p_->Allow(); }
    bool Flush() override { return p_->Allow(); }
    RenameResult RenameNoReplace(const std::string& to) override {
      const RenameResult r = p_->RenameNoReplace(path_, to);
      if (r == RenameResult::Done) path_ = to;
      return r;
    }
    void WriteBack() override {}

   private:
    MemFilePort* p_;
    std::string path_;
  };
};

}  // namespace brsm::test

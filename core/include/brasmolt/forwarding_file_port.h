// A file port that hands every call to another one: the base of a port that changes a few calls
// of a real one (a fault, a count, other names) and keeps the rest as they are.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brasmolt/ports.h"

namespace brsm {

class ForwardingFilePort : public FilePort {
 public:
  explicit ForwardingFilePort(FilePort& inner) : inner_(&inner) {}
  // Owns the port it forwards to.
  explicit ForwardingFilePort(std::unique_ptr<FilePort> inner)
      : owned_(std::move(inner)), inner_(owned_.get()) {}

  std::unique_ptr<InFile> OpenRead(const std::string& path) override {
    return inner_->OpenRead(path);
  }
  std::unique_ptr<InFile> OpenReadReplaceable(const std::string& path) override {
    return inner_->OpenReadReplaceable(path);
  }
  bool Stat(const std::string& path, FileStat* st) override { return inner_->Stat(path, st); }
  bool Probe(const std::string& path, FileStat* st) override { return inner_->Probe(path, st); }
  FileLook Look(const std::string& path) override { return inner_->Look(path); }
  bool Replace(const std::string& from, const std::string& to) override {
    return inner_->Replace(from, to);
  }
  bool Remove(const std::string& path) override { return inner_->Remove(path); }
  bool MakeDir(const std::string& path) override { return inner_->MakeDir(path); }
  int64_t Now() override { return inner_->Now(); }
  std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& prefix) override {
    return inner_->FindFiles(folder, prefix);
  }
  std::unique_ptr<OutFile> CreateNew(const std::string& path) override {
    return inner_->CreateNew(path);
  }
  bool FreeSpace(const std::string& folder, uint64_t* bytes) override {
    return inner_->FreeSpace(folder, bytes);
  }
  std::unique_ptr<LockedFile> OpenLocked(const std::string& path, LockOpen how, uint32_t waitMs,
                                         LockOutcome* outcome) override {
    return inner_->OpenLocked(path, how, waitMs, outcome);
  }
  RemoveOutcome RemoveUnheld(const std::string& path, uint64_t identity) override {
    return inner_->RemoveUnheld(path, identity);
  }
  std::string FinalPath(const std::string& path) override { return inner_->FinalPath(path); }
  // A port that changes calls holds no folder: its held folder is itself, with its calls as it
  // changes them (one that must hold the folder says how).
  std::unique_ptr<FilePort> HoldFolder(const std::string&) override {
    return std::make_unique<ForwardingFilePort>(static_cast<FilePort&>(*this));
  }

 protected:
  FilePort& Inner() { return *inner_; }

 private:
  std::unique_ptr<FilePort> owned_;
  FilePort* inner_;
};

// A file read through another one, for a port that changes a few of its calls.
class ForwardingInFile : public InFile {
 public:
  explicit ForwardingInFile(std::unique_ptr<InFile> inner) : inner_(std::move(inner)) {}
  bool Size(uint64_t* size) override { return inner_->Size(size); }
  bool Seek(uint64_t pos) override { return inner_->Seek(pos); }
  bool Read(void* buf, size_t n, size_t* got) override { return inner_->Read(buf, n, got); }
  bool Identity(uint64_t* identity) override { return inner_->Identity(identity); }
  bool HoldsItsPath() override { return inner_->HoldsItsPath(); }

 protected:
  InFile& Inner() { return *inner_; }

 private:
  std::unique_ptr<InFile> inner_;
};

// A file written through another one, for a port that changes a few of its calls.
class ForwardingOutFile : public OutFile {
 public:
  explicit ForwardingOutFile(std::unique_ptr<OutFile> inner) : inner_(std::move(inner)) {}
  bool Write(const void* buf, size_t n) override { return inner_->Write(buf, n); }
  bool Commit() override { return inner_->Commit(); }
  bool Flush() override { return inner_->Flush(); }
  RenameResult RenameNoReplace(const std::string& to) override {
    return inner_->RenameNoReplace(to);
  }
  void WriteBack() override { inner_->WriteBack(); }
  bool Identity(uint64_t* identity) override { return inner_->Identity(identity); }

 protected:
  OutFile& Inner() { return *inner_; }

 private:
  std::unique_ptr<OutFile> inner_;
};

}  // namespace brsm

// Fuzz target: the INI parser and the six operations on a file made from the input.
// The input is the file's bytes; its last bytes also steer a few operations whose names are
// taken from the file itself or from the input. A write of a plain value must read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "brasmolt/ini.h"

namespace {

// Files in memory: every Replace gives a new identity, every write a new time.
class MemFilePort : public brsm::FilePort {
 public:
  struct File {
    std::string bytes;
    uint64_t identity;
    int64_t mtime;
  };
  std::map<std::string, File> files;
  uint64_t next_identity = 1;
  int64_t clock = 1;

  class In : public brsm::InFile {
   public:
    explicit In(std::string b) : b_(std::move(b)) {}
    bool Size(uint64_t* s) override { return *s = b_.size(), true; }
    bool Seek(uint64_t p) override { return pos_ = p, true; }
    bool Read(void* buf, size_t n, size_t* got) override {
      size_t left = pos_ < b_.size() ? b_.size() - static_cast<size_t>(pos_) : 0;
      *got = n < left ? n : left;
      if (*got) std::memcpy(buf, b_.data() + pos_, *got);
      pos_ += *got;
      return true;
    }

   private:
    std::string b_;
    uint64_t pos_ = 0;
  };
  class Out : public brsm::OutFile {
   public:
    Out(MemFilePort* p, std::string path) : p_(p), path_(std::move(path)) {}
    bool Write(const void* buf, size_t n) override {
      File& f = p_->files[path_];
      f.bytes.append(static_cast<const char*>(buf), n);
      f.mtime = p_->clock++;
      return true;
    }
    bool Commit() override { return true; }

   private:
    MemFilePort* p_;
    std::string path_;
  };

  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    auto it = files.find(p);
    if (it == files.end()) return nullptr;
    return std::make_unique<In>(it->second.bytes);
  }
  std::unique_ptr<brsm::OutFile> Create(const std::string& p) override {
    files[p] = File{"", next_identity++, clock++};
    return std::make_unique<Out>(this, p);
  }
  bool Stat(const std::string& p, brsm::FileStat* st) override {
    *st = brsm::FileStat{};
    auto it = files.find(p);
    if (it == files.end()) return true;
    st->exists = true;
    st->size = it->second.bytes.size();
    st->mtime = it->second.mtime;
    st->identity = it->second.identity;
    return true;
  }
  bool Replace(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(from);
    return true;
  }
  bool Remove(const std::string& p) override { return files.erase(p) > 0; }
  bool MakeDir(const std::string&) override { return true; }
};

bool Plain(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char kPath[] = "C:\\c\\mp3pl.qsl";
  MemFilePort port;
  size_t steer = size < 64 ? size / 4 : 16;
  port.files[kPath] = MemFilePort::File{
      std::string(reinterpret_cast<const char*>(data), size - steer), port.next_identity++, 0};
  FuzzedDataProvider in(data + size - steer, steer);

  brsm::IniFile ini(port, kPath);
  std::vector<std::string> sections = ini.ReadSections();
  for (const std::string& s : sections) {
    for (const char* key : {"title", "pln", "file", "size", "time"}) {
      std::string v = ini.ReadString(s, key, "Unknown");
      if (v.size() > brsm::kIniMaxValue) std::abort();
      ini.ReadInteger(s, key, -1);
    }
  }
  while (in.remaining_bytes() > 0) {
    std::string section = sections.empty() || in.ConsumeBool()
                              ? in.ConsumeRandomLengthString(8)
                              : sections[in.ConsumeIntegralInRange<size_t>(0, sections.size() - 1)];
    std::string key = in.ConsumeRandomLengthString(6);
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0: {
        std::string value = in.ConsumeRandomLengthString(8);
        ini.WriteString(section, key, value);
        if (Plain(section) && Plain(key) && Plain(value) &&
            ini.ReadString(section, key, "-") != value) {
          std::abort();  // a plain value written must read back
        }
        break;
      }
      case 1:
        ini.WriteInteger(section, key, in.ConsumeIntegral<int32_t>());
        break;
      case 2: {
        size_t before = ini.ReadSections().size();
        bool existed = ini.SectionExists(section);
        ini.EraseSection(section);
        size_t after = ini.ReadSections().size();
        if (existed && Plain(section) && after + 1 != before) std::abort();
        if (!existed && after != before) std::abort();
        break;
      }
      case 3:
        ini.ReadString(section, key, in.ConsumeRandomLengthString(4));
        break;
      default:
        ini.ReadInteger(section, key, 7);
        break;
    }
    sections = ini.ReadSections();
  }
  return 0;
}

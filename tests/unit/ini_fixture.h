// Shared by the INI and play-list tests: a scratch folder and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "brasmolt/posix_ports.h"
#include "fault_file_port.h"

namespace brsm_test {

namespace fs = std::filesystem;

// A string literal with its NUL bytes.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  // N counts the literal's closing NUL, so N - 1 drops that one and keeps the inner ones: "a\0b"
  // gives three bytes, where a plain const char* conversion would stop after "a".
  return std::string(s, N - 1);
}

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    root_ = fs::temp_directory_path() /
            ("brsm_ini_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run skips TearDown, and its process id can come round again; its leftovers would
    // spoil the counts of FilesIn.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  static void Put(const std::string& path, const std::string& bytes) {
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // the caller goes on. Binary mode keeps "\r\n" as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Counts direct entries only: a subfolder is one, whatever it holds.
  size_t FilesIn() const {
    size_t n = 0;
    for (auto it = fs::directory_iterator(root_); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }

  fs::path root_;
  brsm::PosixFilePort files_;
};

using brsm::test::FaultFilePort;
using brsm::test::TimedFilePort;

constexpr int64_t kSecond = 1000000000;

}  // namespace brsm_test

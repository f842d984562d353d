// What the command-line tool adds to the copy run: numbered names, a check before copying and a
// read-back of every copy.
#include "brasmolt/mp3info.h"
#include "copy_fixture.h"

namespace brsm_copy_test {
namespace {

using brsm::test::FakeBoxes;

// Reads of copies in the compilation folder come back with one byte changed.
class CorruptingFiles : public FaultFilePort {
 public:
  using FaultFilePort::FaultFilePort;
  std::string corrupt;  // a path part that marks the files to corrupt
  // Null from the base and paths without the marker pass through untouched. While `corrupt` is
  // empty the port behaves like its base, so one fixture serves the intact and the damaged runs.
  std::unique_ptr<brsm::InFile> OpenRead(const std::string& p) override {
    auto f = FaultFilePort::OpenRead(p);
    if (!f || corrupt.empty() || p.find(corrupt) == std::string::npos) return f;
    return std::make_unique<Flipped>(std::move(f));
  }

 private:
  // Wraps one open file. Since each OpenRead makes a new wrapper, a marked file is damaged again
  // every time it is opened.
  class Flipped : public brsm::ForwardingInFile {
   public:
    using ForwardingInFile::ForwardingInFile;
    bool Read(void* buf, size_t n, size_t* got) override {
      bool ok = Inner().Read(buf, n, got);
      // XOR with a nonzero mask changes the byte whatever its value, and the length stays right,
      // so only a comparison of content can notice. A first read of 65536 bytes has byte 32768
      // changed.
      if (ok && *got > 0 && first_) static_cast<char*>(buf)[*got / 2] ^= 0x20;
      first_ = false;
      return ok;
    }

   private:
    bool first_ = true;
  };
};

// The engine is built in Run and not in SetUp, because the options are part of the ports it is
// constructed with.
class CopyOptions : public CopyScratch {
 protected:
  void SetUp() override {
    CopyScratch::SetUp();
    // Drives() is made from `root_`, which the base SetUp fills in, so that call has to come
    // first.
    files_ = std::make_unique<CorruptingFiles>(Drives());
  }
  // n songs E:\music\songK.mp3 of K * 70000 bytes in D:\comp\mp3pl.qsl.
  void Songs(int n) {
    std::string text = "[Main]\r\nTimeCreation=1:00:00\r\n";
    for (int k = 1; k <= n; ++k) {
      const std::string file = "E:\\music\\song" + std::to_string(k) + ".mp3";
      // Size and seed both depend on k, so a copy holding the wrong song's bytes cannot pass a
      // comparison.
      Put(file, Pattern(70000 * k, k));
      text += "[s" + std::to_string(k) + "]\r\ntitle=Song\r\nfile=" + file + "\r\n";
    }
    Put("D:\\comp\\mp3pl.qsl", text);
  }
  // Read the report before the next call: each Run replaces the engine that made it.
  const brsm::CopyRunReport& Run(const brsm::CopyRunOptions& options) {
    brsm::CopyPorts ports{.files = *files_, .pump = pump_, .clock = clock_, .random = random_,
                          .boxes = boxes_, .view = view_, .options = options};
    engine_ = std::make_unique<brsm::CopyEngine>(ports);
    engine_->CopyCompilation("D:\\comp\\mp3pl.qsl");
    return engine_->LastReport();
  }

  std::unique_ptr<CorruptingFiles> files_;
  FakePump pump_;
  FakeClock clock_;
  FakeRandom random_;
  FakeBoxes boxes_;
  FakeView view_;
  // Declared last so that it is destroyed before the ports it works with.
  std::unique_ptr<brsm::CopyEngine> engine_;
};

// The width is the count's digits but at least two: count 9 gives "01", count 100 gives "001".
TEST(NumberedTargetName, PadsToTwoDigitsAndToTheCount) {
  const struct {
    int index, count;
    const char* want;
  } cases[] = {
      {1, 1, "01 - a.mp3"},   {9, 9, "09 - a.mp3"},     {10, 99, "10 - a.mp3"},
      {1, 100, "001 - a.mp3"}, {100, 100, "100 - a.mp3"}, {7, 1000, "0007 - a.mp3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(brsm::NumberedTargetName("a.mp3", c.index, c.count), c.want) << c.index;
}

TEST_F(CopyOptions, NumberedNamesKeepTheChangedNameRule) {
  Songs(2);
  // Takes the second song's numbered name. With no scripted draws the random port gives 0, hence
  // "02 - song2(0).mp3".
  Put("D:\\comp\\02 - song2.mp3", "mine");
  brsm::CopyRunOptions o;
  o.targetName = brsm::NumberedTargetName;
  const auto& r = Run(o);
  EXPECT_EQ(r.notCopied, 0);
  EXPECT_EQ(r.changedNames, 1);
  EXPECT_EQ(Get("D:\\comp\\01 - song1.mp3"), Pattern(70000, 1));
  EXPECT_EQ(Get("D:\\comp\\02 - song2.mp3"), "mine");
  EXPECT_EQ(Get("D:\\comp\\02 - song2(0).mp3"), Pattern(140000, 2));
  EXPECT_EQ(view_.rows.at(1).details.target, "D:\\comp\\02 - song2(0).mp3");
}

TEST_F(CopyOptions, BeforeCopySeesTheFolderAndSourcesAndMayRefuse) {
  Songs(2);
  // The refused run goes first: it must leave no copies, so the allowed run finds the plain names
  // free.
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    std::string folder;
    std::vector<std::string> sources;
    brsm::CopyRunOptions o;
    o.beforeCopy = [&](const std::string& f, const std::vector<std::string>& s) {
      folder = f;
      sources = s;
      return allow;
    };
    const auto& r = Run(o);
    EXPECT_EQ(folder, "D:\\comp\\");
    EXPECT_EQ(sources, (std::vector<std::string>{"E:\\music\\song1.mp3", "E:\\music\\song2.mp3"}));
    EXPECT_EQ(r.refused, !allow);
    EXPECT_EQ(Exists("D:\\comp\\song1.mp3"), allow);
    // A refusal shows in the report alone; the user gets no box.
    EXPECT_TRUE(boxes_.shown.empty());
  }
}

TEST_F(CopyOptions, VerifyRemovesACopyThatReadsBackDifferent) {
  Songs(2);
  brsm::CopyRunOptions o;
  o.verify = true;
  // Intact copies pass.
  const auto& ok = Run(o);
  EXPECT_EQ(ok.notCopied, 0);
  EXPECT_EQ(ok.differed, 0);
  EXPECT_EQ(Get("D:\\comp\\song2.mp3"), Pattern(140000, 2));
  // Frees the plain names, so the second run writes to them again instead of drawing changed ones.
  // The marker set below matches neither the play list nor the sources on E:, only the copies.
  fs::remove(N("D:\\comp\\song1.mp3"));
  fs::remove(N("D:\\comp\\song2.mp3"));
  // A copy that reads back different is removed and counted.
  files_->corrupt = "D:\\comp\\song";
  const auto& bad = Run(o);
  EXPECT_EQ(bad.notCopied, 2);
  EXPECT_EQ(bad.differed, 2);
  EXPECT_EQ(Names("D:\\comp"), std::vector<std::string>{"mp3pl.qsl"});
  EXPECT_EQ(view_.rows.at(0).picture, 0);
  EXPECT_TRUE(Partials().empty());
}

TEST(FileCrc, MatchesTheCrcOfTheBytes) {
  const std::string path = (fs::temp_directory_path() / ("brsm_crc_" + std::to_string(::getpid()))).string();
  // Covers an empty file, a tiny one and one spanning several blocks with an odd remainder.
  for (size_t n : {size_t(0), size_t(9), size_t(65536), size_t(200001)}) {
    std::string data = CopyScratch::Pattern(n, 3);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
    brsm::PosixFilePort files;
    uint32_t crc = 0;
    ASSERT_TRUE(brsm::FileCrc(files, path, &crc));
    // The expected value is the running CRC from an all-ones start, with no final inversion.
    EXPECT_EQ(crc, brsm::UpdateCrc(0xFFFFFFFFu, data.data(), data.size())) << n;
  }
  fs::remove(path);
  // The file is gone by now, so opening it fails; only the result is checked, not what `crc` holds
  // afterwards.
  brsm::PosixFilePort files;
  uint32_t crc = 7;
  EXPECT_FALSE(brsm::FileCrc(files, path, &crc));
}

}  // namespace
}  // namespace brsm_copy_test

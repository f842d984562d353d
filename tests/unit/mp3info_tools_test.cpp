// Cross-check of the MP3 reader with tools written elsewhere: files are made here with lame
// (CBR, VBR with its Xing header, MPEG-2, mono), tagged with id3v2 (ID3v2.3) and ID3v1, or
// rewritten by ffmpeg with its ID3v2.4 tag (UTF-8 title) or its ID3v2.3 tag (UTF-16 title), and
// our record is compared field by field with mediainfo and ffprobe, the terminal tool's title
// with mediainfo's. Where our rules differ from those tools by design, the test states the
// expected difference.
//
// With BRSM_MP3TOOLS_KEEP set to a folder, the files are made there and left in place: the
// end-to-end test of the 32-bit tool reads the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "brasmolt/codepage.h"
#include "brasmolt/mp3info.h"
#include "brasmolt/posix_ports.h"
#include "tag_title.h"

namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string item;
  while (std::getline(ss, item, sep)) out.push_back(item);
  if (!s.empty() && s.back() == sep) out.push_back("");
  return out;
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Six seconds of a tone with a gliding second tone and a little noise, 16-bit PCM.
void WriteWav(const std::string& path, int rate, int channels) {
  const int seconds = 6;
  const uint32_t frames = static_cast<uint32_t>(rate * seconds);
  const uint32_t dataBytes = frames * channels * 2;
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  u32(36 + dataBytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  f.write("data", 4);
  u32(dataBytes);
  uint32_t noise = 1;
  for (uint32_t i = 0; i < frames; ++i) {
    noise = noise * 1103515245u + 12345u;
    const double t = static_cast<double>(i) / rate;
    const double v = 8000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * (200 + 50 * t) * t) +
                     static_cast<int>((noise >> 16) % 4001) - 2000;
    for (int c = 0; c < channels; ++c) u16(static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
}

struct Made {
  const char* name;
  int rate, channels;
  const char* lame;    // encoder options
  const char* id3v2;   // tagging options ("" for none), run through id3v2
  bool vbr;
  uint32_t samplesPerFrame;
  const char* ffmpeg = "";  // options of a copy through ffmpeg, which writes its own tag
};

}  // namespace

TEST(Mp3InfoTools, AgreesWithMediainfoAndFfprobe) {
  for (const char* tool : {"lame", "id3v2", "mediainfo", "ffprobe", "ffmpeg"})
    if (!Have(tool)) GTEST_SKIP() << tool << " is not installed";

  const char* keep = std::getenv("BRSM_MP3TOOLS_KEEP");
  const fs::path dir = keep && *keep ? fs::path(keep)
                                     : fs::temp_directory_path() / ("brsm_mp3tools_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string big(100000, 'c');  // a long comment: an ID3v2 tag of about 100 KB
  const Made made[] = {
      {"cbr128", 44100, 2, "-b 128", "", false, 1152},
      {"cbr320", 44100, 2, "-b 320", "", false, 1152},
      {"vbr", 44100, 2, "-V2", "", true, 1152},
      {"vbr22", 22050, 2, "-V2", "", true, 576},
      {"cbr24mono", 24000, 1, "-b 64 -m m", "", false, 576},
      {"vbr24mono", 24000, 1, "-V2 -m m", "", true, 576},
      {"vbr_tagged", 44100, 2, "-V2", "-2 -t 'T\xEFtle' -a Artist -A Album -y 2001 -T 3/9 -g 17", true, 1152},
      {"vbr_bigtag", 44100, 2, "-V2", "BIG", true, 1152},
      {"vbr22_bigtag", 22050, 2, "-V2", "BIG", true, 576},
      {"cbr_v1", 44100, 2, "-b 128", "-1 -t 'Caf\xE9' -a Someone -A Record -y 1999 -T 7 -g 13", false, 1152},
      // ffmpeg's tags: ID3v2.4 by default, with UTF-8 text; ID3v2.3 with UTF-16 text.
      {"v24_cbr", 44100, 2, "-b 128", "", false, 1152, "-metadata title='Caf\xC3\xA9 v4'"},
      {"v24_vbr", 44100, 2, "-V2", "", true, 1152, "-metadata title='Caf\xC3\xA9 v4'"},
      {"v24_vbr22", 22050, 2, "-V2", "", true, 576, "-metadata title='Caf\xC3\xA9 v4'"},
      {"v23_utf16", 44100, 2, "-b 128", "", false, 1152, "-id3v2_version 3 -metadata title='Caf\xC3\xA9 v3'"},
  };
  brsm::PosixFilePort files;
  brsm::CreateV3Tag();
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    const std::string wav = (dir / (std::to_string(m.rate) + "_" + std::to_string(m.channels) + ".wav")).string();
    if (!fs::exists(wav)) WriteWav(wav, m.rate, m.channels);
    const std::string mp3 = (dir / (std::string(m.name) + ".mp3")).string();
    ASSERT_EQ(std::system(("lame --quiet " + std::string(m.lame) + " '" + wav + "' '" + mp3 + "'").c_str()), 0);
    const std::string tagging = std::string(m.id3v2) == "BIG" ? "-2 -t Big -c '" + big + "'" : m.id3v2;
    if (!tagging.empty())
      ASSERT_EQ(std::system(("id3v2 " + tagging + " '" + mp3 + "' >/dev/null").c_str()), 0);
    if (*m.ffmpeg) {
      const std::string copy = mp3 + ".tmp.mp3";
      ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + mp3 + "' -c copy " + m.ffmpeg + " '" +
                             copy + "' && mv '" + copy + "' '" + mp3 + "'").c_str()), 0);
    }

    brsm::ReadMp3Info(files, mp3);
    const brsm::TFileInfo f = brsm::FileInfo;
    ASSERT_TRUE(f.Valid);
    EXPECT_EQ(f.FileSize, fs::file_size(mp3));

    const auto audio = Split(Shell("mediainfo --Inform='Audio;%SamplingRate%|%BitRate%|%FrameCount%|%Duration%|%BitRate_Mode%' '" + mp3 + "'"), '|');
    ASSERT_EQ(audio.size(), 5u);
    const uint32_t miRate = static_cast<uint32_t>(std::stoul(audio[0]));
    const double miKbps = std::stod(audio[1]) / 1000;
    const uint32_t miFrames = static_cast<uint32_t>(std::stoul(audio[2]));
    const double miSeconds = std::stod(audio[3]) / 1000;
    const double ffSeconds = std::stod(Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + mp3 + "'"));

    EXPECT_EQ(f.SampleRate, static_cast<uint32_t>(m.rate));
    EXPECT_EQ(f.SampleRate, miRate);
    EXPECT_EQ(f.Stereo, m.channels == 2);
    EXPECT_EQ(f.Vbr, m.vbr);
    EXPECT_EQ(audio[4], m.vbr ? "VBR" : "CBR");
    if (m.vbr) {
      // The frame count is the Xing header's, as mediainfo reads it.
      EXPECT_EQ(f.Frames, miFrames);
      // Our average bit rate counts the bytes of the Xing frame itself (and the last 10 bytes
      // of the ID3v2 tag): within a kbit/s and a half of mediainfo's, whatever the tag's size.
      EXPECT_NEAR(f.BitRate, miKbps, 1.5);
      // Play time: frames x samples per frame / rate, in whole seconds; the bit rate is rounded
      // to whole kbit/s first, which may move it by up to half a kbit/s's share.
      const double exact = static_cast<double>(f.Frames) * m.samplesPerFrame / f.SampleRate;
      EXPECT_LE(std::fabs(f.Duration - exact), 0.5 + exact * 0.5 / f.BitRate);
    } else {
      EXPECT_EQ(f.BitRate, static_cast<uint32_t>(std::lround(miKbps)));
      // Our CBR frame count is an estimate from the size, which also counts lame's "Info" frame
      // at the start (mediainfo does not): one more than mediainfo's count, give or take one.
      EXPECT_NEAR(static_cast<double>(f.Frames), miFrames + 1.0, 1.0);
    }
    // Whole seconds against the tools' milliseconds.
    EXPECT_LE(std::fabs(f.Duration - miSeconds), 1.0);
    EXPECT_LE(std::fabs(f.Duration - ffSeconds), 1.0);

    const auto general = Split(Shell("mediainfo --Inform='General;%Title%|%Performer%|%Album%|%Recorded_Date%|%Track/Position%|%Track/Position_Total%|%Genre%' '" + mp3 + "'"), '|');
    ASSERT_EQ(general.size(), 7u);
    const std::string name = m.name;
    if (name == "vbr_tagged") {
      EXPECT_TRUE(f.HasV2Tag);
      EXPECT_EQ(f.V2Title, "T\xEFtle");  // the byte as written, unconverted
      EXPECT_EQ(Latin1ToUtf8(f.V2Title), general[0]);
      EXPECT_EQ(f.V2Artist, general[1]);
      EXPECT_EQ(f.V2Album, general[2]);
      EXPECT_EQ(f.V2Year, general[3]);
      EXPECT_EQ(f.V2Track, general[4] + "/" + general[5]);  // mediainfo splits "3/9"
      EXPECT_EQ(f.V2Genre, general[6]);
      EXPECT_EQ(f.V2Genre, "Rock");
    } else if (name == "cbr_v1") {
      EXPECT_TRUE(f.HasV1Tag);
      EXPECT_FALSE(f.HasV2Tag);
      EXPECT_EQ(Latin1ToUtf8(f.V1Title), general[0]);
      EXPECT_EQ(f.V1Artist, general[1]);
      EXPECT_EQ(f.V1Album, general[2]);
      EXPECT_EQ(f.V1Year, general[3]);
      EXPECT_EQ(f.V1Track, general[4]);
      EXPECT_EQ(f.V1Genre, general[6]);
      EXPECT_EQ(f.V1Genre, "Pop");
    } else if (name.find("bigtag") != std::string::npos) {
      EXPECT_TRUE(f.HasV2Tag);
      EXPECT_GT(brsm::V3Tag->Size, 100000u);
      EXPECT_EQ(f.V2Title, general[0]);
    } else if (*m.ffmpeg) {
      // An ID3v2.4 tag is refused but the audio after it is found; the ID3v2.3 tag keeps its
      // UTF-16 title's bytes up to the first zero. The terminal tool decodes either title.
      const bool v4 = name.compare(0, 3, "v24") == 0;
      EXPECT_EQ(f.HasV2Tag, !v4);
      EXPECT_EQ(brsm::Id3Error, v4 ? "ID3 version not supported!" : "No Error");
      if (!v4) EXPECT_EQ(f.V2Title, "\xFF\xFE" "C");
      const auto utf8 = brsm::FindCodePage("utf-8");
      std::string title;
      EXPECT_TRUE(brsm::cli::ReadTagTitle(files, mp3, *utf8, &title));
      EXPECT_EQ(title, general[0]);
      EXPECT_EQ(title, v4 ? "Caf\xC3\xA9 v4" : "Caf\xC3\xA9 v3");
    }
  }
  brsm::FreeV3Tag();
  if (!keep || !*keep) fs::remove_all(dir);
}

// Built-in clips and WAV files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/detail/synth.hpp"
#include "support/process.hpp"

namespace audio_test {
namespace {

// Checks the built-in synthesised clips, then the WAV reader against files made in memory. The
// helpers write a file byte by byte from a WavFormat, whose defaults are valid, and tests change
// single fields or patch the bytes to get bad ones. Parsing and loading return a result whose text
// is empty on success. The byte positions in the expected errors come from the layout wav()
// writes, so changing its chunks means changing those too.
TEST(BuiltinClips, EveryNameIsDeterministicAudibleAndWithinRange) {
  // A fixed count, to be raised along with the list when a clip is added.
  ASSERT_EQ(hv::builtin_clip_names().size(), 11u);
  for (std::string_view name : hv::builtin_clip_names()) {
    const hv::AudioClip* clip = hv::builtin_clip(name);
    ASSERT_NE(clip, nullptr) << name;
    EXPECT_EQ(clip->name(), name);
    EXPECT_EQ(hv::builtin_clip(name), clip) << "made once";
    EXPECT_GT(clip->length(), 0.01f) << name;
    float peak = 0.0f;
    for (float s : clip->samples()) {
      ASSERT_TRUE(std::isfinite(s)) << name;
      peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.5f) << name << " is too quiet";
    EXPECT_LE(peak, 1.0f) << name;
    // Runs the synthesis again past the stored clip and compares the samples exactly, so any
    // unseeded randomness would show up. The comparison takes both ends of both ranges, so a
    // difference in length fails too.
    std::vector<float> again = hv::detail::synthesise_builtin(name);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), clip->samples().begin(), clip->samples().end()))
        << name << " came out different the second time";
  }
  EXPECT_EQ(hv::builtin_clip("Click"), nullptr) << "names compare exactly";
}

TEST(BuiltinClips, TheMenuTuneLoopsWithoutASeam) {
  const hv::AudioClip* music = hv::builtin_clip("menu_music");
  ASSERT_NE(music, nullptr);
  EXPECT_NEAR(music->length(), 8.0f, 0.01f);
  auto s = music->samples();
  EXPECT_LT(std::fabs(s.front()), 0.01f);
  EXPECT_LT(std::fabs(s.back()), 0.01f);
  // When looping, the last sample is followed by the first. Each being within 0.01 of zero still
  // allows a step of nearly 0.02 between them, so the step is limited as well.
  EXPECT_LT(std::fabs(s.back() - s.front()), 0.01f);
}

// ---------------------------------------------------------------- WAV

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  // WAV numbers are little-endian, so the low byte goes first: 0x1234 is written as 34 12.
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  // The low half goes first, so 0x11223344 comes out as 44 33 22 11.
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
// Always reads four characters, so the text needs at least three and its terminator. "abc" relies
// on this: its terminating zero becomes the pad byte.
void tag(std::vector<std::uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}

// The defaults describe 16-bit mono PCM at 8000 Hz. The values are written as given, even when
// they contradict each other, which is how the malformed headers are made.
struct WavFormat {
  std::uint16_t format = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 8000;
  std::uint16_t bits = 16;
  int block_align = -1;  // -1: the right value
  std::uint32_t fmt_size = 16;
};

/// A WAV file of `frames`, each frame `channels` values in [-1, 1].
std::vector<std::uint8_t> wav(const WavFormat& header, const std::vector<std::vector<float>>& frames) {
  std::vector<std::uint8_t> data;
  for (const auto& frame : frames)
    for (float v : frame) {
      // 8-bit samples are unsigned around 128, so -1, 0 and 1 become 1, 128 and 255. Other widths
      // are written as signed 16-bit, where 0.5 becomes 16384.
      if (header.bits == 8)
        data.push_back(static_cast<std::uint8_t>(std::lround(v * 127.0f) + 128));
      else
        put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))));
    }
  std::vector<std::uint8_t> b;
  tag(b, "RIFF");
  put32(b, static_cast<std::uint32_t>(4 + 8 + header.fmt_size + 8 + data.size()));
  tag(b, "WAVE");
  tag(b, "LIST");  // an unrelated chunk of odd size first: readers must skip it and its pad byte
  put32(b, 3);
  tag(b, "abc");  // three bytes and the pad
  tag(b, "fmt ");
  put32(b, header.fmt_size);
  put16(b, header.format);
  put16(b, header.channels);
  put32(b, header.rate);
  // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4. A value set by the test replaces it and
  // also goes into the byte rate below.
  int align = header.block_align >= 0 ? header.block_align : header.channels * header.bits / 8;
  put32(b, header.rate * static_cast<std::uint32_t>(align));
  put16(b, static_cast<std::uint32_t>(align));
  put16(b, header.bits);
  // Fills a longer fmt chunk with zeros. For a size below 16 nothing is added, but the sixteen
  // bytes above are still there, so only the claimed size is short.
  for (std::uint32_t i = 16; i < header.fmt_size; ++i) b.push_back(0);
  tag(b, "data");
  put32(b, static_cast<std::uint32_t>(data.size()));
  for (std::uint8_t byte : data) b.push_back(byte);
  return b;
}

TEST(Wav, RoundTripsMonoAndStereoAtEightAndSixteenBits) {
  const std::vector<std::vector<float>> mono = {{0.0f}, {0.5f}, {-0.5f}, {1.0f}, {-1.0f}};
  const std::vector<std::vector<float>> stereo = {{0.5f, -0.5f}, {1.0f, 0.0f}, {-0.25f, -0.75f}};
  struct Case {
    std::uint16_t channels;
    std::uint16_t bits;
    float tolerance;
  };
  // The tolerances follow the sample steps: 1/127 is about 0.008 at 8 bits, and 1/32767 about
  // 0.00003 at 16.
  for (const Case& c : {Case{1, 16, 1e-4f}, Case{1, 8, 1e-2f}, Case{2, 16, 1e-4f}, Case{2, 8, 1e-2f}}) {
    WavFormat header;
    header.channels = c.channels;
    header.bits = c.bits;
    header.rate = 11025;
    const auto& frames = c.channels == 1 ? mono : stereo;
    hv::AudioClip clip;
    std::string error;
    ASSERT_TRUE((error = hv::parse_wav(wav(header, frames), clip).text()).empty()) << error;
    EXPECT_EQ(clip.sample_rate(), 11025);
    // Counts frames, not single values: three stereo frames make three samples, because the
    // channels are merged.
    ASSERT_EQ(clip.sample_count(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      // Stereo is folded to the mean of its channels, so the frames above become 0, 0.5 and -0.5.
      float mean = 0.0f;
      for (float v : frames[i]) mean += v / static_cast<float>(frames[i].size());
      EXPECT_NEAR(clip.samples()[i], mean, c.tolerance) << c.channels << " ch " << c.bits << " bit, frame " << i;
    }
    EXPECT_FLOAT_EQ(clip.length(), static_cast<float>(frames.size()) / 11025.0f);
  }
}

TEST(Wav, LoadsFromAFile) {
  test_support::TempDir dir;
  auto bytes = wav(WavFormat{}, {{0.25f}, {-0.25f}});
  // The string is built from a range, so zero bytes inside the file are kept.
  test_support::write_file(dir / "sounds/bite.wav", std::string(bytes.begin(), bytes.end()));
  hv::AudioClip clip;
  std::string error;
  ASSERT_TRUE((error = hv::load_wav(dir / "sounds/bite.wav", clip).text()).empty()) << error;
  EXPECT_EQ(clip.sample_count(), 2u);
  EXPECT_FALSE((error = hv::load_wav(dir / "sounds/missing.wav", clip).text()).empty());
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST(Wav, RefusesMalformedFilesSayingWhatAndWhere) {
  // Three samples make a 62-byte file: LIST starts at byte 12, fmt at 24, data at 48, and the
  // samples at 56. The edits below count on these positions.
  auto good = wav(WavFormat{}, {{0.1f}, {0.2f}, {0.3f}});
  auto with = [](WavFormat header) { return wav(header, {{0.1f}, {0.2f}}); };
  auto truncated = good;
  // Leaves 59 bytes, so 3 of the 6 sample bytes the data chunk claims.
  truncated.resize(truncated.size() - 3);
  auto no_data = good;
  // Drops the 8-byte data header and its 6 sample bytes, leaving 48.
  no_data.resize(no_data.size() - 14);  // ends after the fmt chunk
  auto no_fmt = good;
  std::memcpy(no_fmt.data() + 24, "junk", 4);
  auto empty_data = wav(WavFormat{}, {});
  auto rifx = good;
  std::memcpy(rifx.data(), "RIFX", 4);
  auto huge_chunk = good;
  // Bytes 16 to 19 hold the LIST size. At its maximum, adding it to a position in 32 bits would
  // wrap round and seem to fit.
  huge_chunk[16] = 0xFF;  // the LIST chunk claims about 4 GB
  huge_chunk[17] = 0xFF;
  huge_chunk[18] = 0xFF;
  huge_chunk[19] = 0xFF;

  WavFormat float_format;
  float_format.format = 3;
  WavFormat three_channels;
  three_channels.channels = 3;
  WavFormat twenty_four_bits;
  twenty_four_bits.bits = 24;
  // Two bytes per frame would be right for 16-bit mono, so 3 contradicts the other fields.
  WavFormat bad_align;
  bad_align.block_align = 3;
  WavFormat zero_rate;
  zero_rate.rate = 0;
  WavFormat short_fmt;
  short_fmt.fmt_size = 12;

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  // Each text is a fragment that the message must contain, so a message may say more, but it must
  // name the chunk, position or value given here.
  const Case cases[] = {
      {"empty", {}, "not a WAV file"},
      {"big-endian RIFX", rifx, "not a WAV file"},
      {"truncated data", truncated, "chunk \"data\" at byte 48 claims 6 bytes but only 3 remain"},
      {"chunk larger than the file", huge_chunk, "chunk \"LIST\" at byte 12 claims 4294967295 bytes"},
      {"no data chunk", no_data, "no data chunk"},
      {"no fmt chunk", no_fmt, "no fmt chunk"},
      {"no samples", empty_data, "the data chunk holds no samples"},
      {"float samples", with(float_format), "fmt chunk at byte 24: format 3 is not supported"},
      {"three channels", with(three_channels), "fmt chunk at byte 24: 3 channels"},
      {"24-bit", with(twenty_four_bits), "fmt chunk at byte 24: 24-bit samples"},
      {"block align", with(bad_align), "fmt chunk at byte 24: block align 3 does not match"},
      {"zero rate", with(zero_rate), "fmt chunk at byte 24: sample rate 0 is out of range"},
      {"short fmt", with(short_fmt), "fmt chunk at byte 24 is shorter than 16 bytes"},
  };
  for (const Case& c : cases) {
    hv::AudioClip clip;
    std::string error;
    EXPECT_FALSE((error = hv::parse_wav(c.bytes, clip).text()).empty()) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace audio_test

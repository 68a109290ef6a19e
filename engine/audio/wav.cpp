// WAV reading. Every offset is checked against the bytes really present before it is read, so a
// truncated or hostile file gives an error, never a read past the buffer.

#include <cstring>
#include <fstream>

#include "engine/audio/audio_clip.hpp"

namespace hv {

namespace {

// The limit is inclusive: a file of exactly 67108864 bytes is still read.
constexpr std::uintmax_t k_max_wav_bytes = 64u << 20;
constexpr int k_max_sample_rate = 384000;

// Little-endian read, so bytes 0x44 0xAC give 44100. The caller must have checked that at + 1 is
// inside the span; the same goes for the longer reads below.
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Each byte is widened before its shift, because a plain uint8 becomes a signed int and a high top
// byte would reach its sign bit.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// The array type admits only four-character literals plus the terminator, so "fmt " needs its
// trailing space.
bool tag_is(std::span<const std::uint8_t> b, std::size_t at, const char (&tag)[5]) {
  return std::memcmp(b.data() + at, tag, 4) == 0;
}
// Makes a chunk tag printable for error messages; bytes outside printable ASCII become '?'.
std::string tag_text(std::span<const std::uint8_t> b, std::size_t at) {
  std::string text;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = static_cast<char>(b[at + i]);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}
std::string at_byte(std::size_t offset) { return " at byte " + std::to_string(offset); }

}  // namespace

// Walks the chunks first and decodes afterwards, so the fmt chunk may come before or after the
// data. `out` is written only at the very end, so a failed parse leaves the clip as it was.
Status parse_wav(std::span<const std::uint8_t> bytes, AudioClip& out) {
  if (bytes.size() < 12 || !tag_is(bytes, 0, "RIFF") || !tag_is(bytes, 8, "WAVE"))
    return Status::failure("not a WAV file (no RIFF/WAVE header)");

  bool have_format = false;
  std::uint16_t channels = 0, bits = 0, block_align = 0;
  std::uint32_t rate = 0;
  std::span<const std::uint8_t> data;
  bool have_data = false;

  // The RIFF size field is often wrong in files written by tools; the real length decides.
  std::size_t offset = 12;
  // Runs while a whole 8-byte chunk header fits; fewer trailing bytes are ignored.
  while (offset + 8 <= bytes.size()) {
    std::uint32_t size = u32(bytes, offset + 4);
    std::size_t body = offset + 8;
    // Compared by subtraction, which cannot wrap because the loop condition keeps body within the
    // buffer; body + size could wrap where size_t is 32 bits.
    if (size > bytes.size() - body)
      return Status::failure("chunk \"" + tag_text(bytes, offset) + "\"" + at_byte(offset) + " claims " + std::to_string(size) +
                     " bytes but only " + std::to_string(bytes.size() - body) + " remain");
    if (tag_is(bytes, offset, "fmt ")) {
      if (size < 16) return Status::failure("fmt chunk" + at_byte(offset) + " is shorter than 16 bytes");
      std::uint16_t format = u16(bytes, body);
      if (format != 1)
        return Status::failure("fmt chunk" + at_byte(offset) + ": format " + std::to_string(format) +
                       " is not supported (only plain PCM, format 1)");
      channels = u16(bytes, body + 2);
      rate = u32(bytes, body + 4);
      block_align = u16(bytes, body + 12);
      bits = u16(bytes, body + 14);
      if (channels != 1 && channels != 2)
        return Status::failure("fmt chunk" + at_byte(offset) + ": " + std::to_string(channels) +
                       " channels (only mono and stereo are supported)");
      if (bits != 8 && bits != 16)
        return Status::failure("fmt chunk" + at_byte(offset) + ": " + std::to_string(bits) +
                       "-bit samples (only 8 and 16 are supported)");
      if (rate < 1 || rate > static_cast<std::uint32_t>(k_max_sample_rate))
        return Status::failure("fmt chunk" + at_byte(offset) + ": sample rate " + std::to_string(rate) + " is out of range");
      // 16-bit stereo must give 2 x 2 = 4. The decoder depends on this match: it steps by
      // block_align, divides by it, and reads channels x bytes per sample within each frame.
      if (block_align != channels * (bits / 8))
        return Status::failure("fmt chunk" + at_byte(offset) + ": block align " + std::to_string(block_align) +
                       " does not match " + std::to_string(channels) + " channels of " + std::to_string(bits) + " bits");
      have_format = true;
    } else if (tag_is(bytes, offset, "data") && !have_data) {
      // A view into the caller's bytes, not a copy. Only the first data chunk is used, while a
      // later fmt chunk replaces an earlier one.
      data = bytes.subspan(body, size);
      have_data = true;
    }
    // Chunks are padded to an even size.
    std::size_t next = body + size + (size & 1u);
    // The offset must grow on every pass, or the loop would not end. A missing pad byte after the
    // last chunk is accepted: next then lies past the end and the walk stops.
    if (next <= offset) break;
    offset = next;
  }
  if (!have_format) return Status::failure("no fmt chunk");
  if (!have_data) return Status::failure("no data chunk");

  // 10 bytes at 4 per frame give 2 frames.
  std::size_t frames = data.size() / block_align;  // a partial last frame is dropped
  if (frames == 0) return Status::failure("the data chunk holds no samples");
  std::vector<float> samples(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < channels; ++c) {
      // In 16-bit stereo, frame 3's right channel starts at 3 x 4 + 1 x 2 = 14.
      std::size_t at = f * block_align + c * (bits / 8u);
      // 8-bit WAV samples are unsigned around 128, so 0 becomes -1 and 255 about 0.992; 16-bit
      // ones are signed, so -32768 becomes -1.
      if (bits == 8)
        sum += (static_cast<float>(data[at]) - 128.0f) / 128.0f;
      else
        sum += static_cast<float>(static_cast<std::int16_t>(u16(data, at))) / 32768.0f;
    }
    // Channels are averaged to mono, which keeps the result within [-1, 1]: 0.5 and -0.25 give
    // 0.125.
    samples[f] = sum / static_cast<float>(channels);
  }
  out.set_samples(static_cast<int>(rate), std::move(samples));
  return {};
}

Status load_wav(const std::filesystem::path& file, AudioClip& out) {
  std::error_code ec;
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Status::failure("cannot read the file: " + ec.message());
  if (size > k_max_wav_bytes) return Status::failure("file larger than 64 MiB");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Status::failure("cannot open the file");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Catches a file that became shorter after its size was taken. An empty file passes here and
  // fails parse_wav's header check.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return Status::failure("cannot read the whole file");
  return parse_wav(bytes, out);
}

Status load_audio_clip(const std::filesystem::path& file, Asset& asset) {
  // The asset arrives as its base class, so its real type is checked before anything is read.
  auto* clip = dynamic_cast<AudioClip*>(&asset);
  if (clip == nullptr) return Status::failure("not an AudioClip asset");
  return load_wav(file, *clip);
}

}  // namespace hv

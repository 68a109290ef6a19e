#pragma once
// A picture in memory (a screenshot) and its PNG file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/result.hpp"

namespace hv {

struct Pixels {
  int width = 0;
  int height = 0;
  /// RGBA, 8 bits each; rows from the top of the picture down (as PNG stores them).
  std::vector<std::uint8_t> rgba;

  /// The pixel at column x, row y counted from the bottom (the engine's screen space), each 0..1.
  /// [Limits: 0 <= x < width, 0 <= y < height]
  Vec4 at(int x, int y) const;
};

/// Writes `pixels` as a PNG file; a failure names the file and why.
Status write_png(const std::filesystem::path& file, const Pixels& pixels);
/// Reads a PNG (or any format stb_image knows) into `out`; a failure names the file and why.
Status read_image(const std::filesystem::path& file, Pixels& out);

}  // namespace hv

/*
 * Moves Pixels to and from picture files through stb, as four bytes per pixel with the top row
 * first on both sides. Failures come back as a Status naming the file.
 */
#include "engine/render/pixels.hpp"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cassert>
#include <cstring>
#include <memory>

namespace hv {

Vec4 Pixels::at(int x, int y) const {
  assert(x >= 0 && x < width && y >= 0 && y < height && "Pixels::at out of range");
  // y counts from the bottom but rows are stored from the top, so it is flipped: with height 4, y
  // = 0 reads stored row 3.
  const std::uint8_t* p = &rgba[static_cast<std::size_t>(((height - 1 - y) * width + x) * 4)];
  return Vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

Status write_png(const std::filesystem::path& file, const Pixels& pixels) {
  // stb gets no buffer length, so the size must match before it reads width * height * 4 bytes.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.rgba.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height) * 4)
    return Error("no picture to write", "", file.string());
  if (stbi_write_png(file.c_str(), pixels.width, pixels.height, 4, pixels.rgba.data(), pixels.width * 4) == 0)
    return Error("cannot write the PNG file", "", file.string());
  return {};
}

Status read_image(const std::filesystem::path& file, Pixels& out) {
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb deliver RGBA whatever the file holds, which the copy below relies
  // on.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(file.c_str(), &w, &h, &channels, 4), stbi_image_free);
  if (!data) return Error(stbi_failure_reason() ? stbi_failure_reason() : "cannot read the picture", "", file.string());
  out.width = w;
  out.height = h;
  out.rgba.assign(data.get(), data.get() + static_cast<std::ptrdiff_t>(w) * h * 4);
  return {};
}

}  // namespace hv

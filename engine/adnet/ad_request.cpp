/*
 * Names banner positions and turns a banner's size and position into a screen rectangle. The size
 * is settled first, because the edges are computed from the space it leaves free. Nothing is
 * stored between calls.
 */
#include "engine/adnet/ad_request.hpp"

namespace hv {

std::string_view to_string(AdPosition position) {
  switch (position) {
    case AdPosition::top: return "top";
    case AdPosition::bottom: return "bottom";
    case AdPosition::center: return "center";
    case AdPosition::top_left: return "top_left";
    case AdPosition::top_right: return "top_right";
    case AdPosition::bottom_left: return "bottom_left";
    case AdPosition::bottom_right: return "bottom_right";
  }
  return "top";
}

// For example, a 320×50 banner at bottom_right on a 1280×720 screen gets x = 1280 - 320 = 960 and
// y = 720 - 50 = 670.
ScreenRect banner_rect(AdSize size, AdPosition position, int screen_width, int screen_height) {
  int width = size.width;
  int height = size.height;
  if (size.full_width()) {
    width = screen_width;
    height = screen_height <= 400 ? 32 : (screen_height <= 720 ? 50 : 90);
  }
  const int left = 0;
  const int right = screen_width - width;
  // Nothing is clamped: 728 points on a 320-point screen give (320 - 728) / 2 = -204, so both ends
  // hang off the screen.
  const int middle_x = (screen_width - width) / 2;
  const int top = 0;
  const int bottom = screen_height - height;
  const int middle_y = (screen_height - height) / 2;
  switch (position) {
    case AdPosition::top: return {middle_x, top, width, height};
    case AdPosition::bottom: return {middle_x, bottom, width, height};
    case AdPosition::center: return {middle_x, middle_y, width, height};
    case AdPosition::top_left: return {left, top, width, height};
    case AdPosition::top_right: return {right, top, width, height};
    case AdPosition::bottom_left: return {left, bottom, width, height};
    case AdPosition::bottom_right: return {right, bottom, width, height};
  }
  return {middle_x, top, width, height};
}

}  // namespace hv

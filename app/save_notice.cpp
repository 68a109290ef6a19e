/*
 * Draws a warning box with its text over the frame while the store reports that saving fails.
 */
#include "app/save_notice.hpp"

#include <algorithm>

namespace hopvale {

void SaveNotice::on_render() {
  if (m_renderer == nullptr || !m_store.saving_fails()) return;
  const hv::Vec2 screen(static_cast<float>(m_renderer->width()), static_cast<float>(m_renderer->height()));
  const float unit = std::min(screen.x, screen.y) / 20.0f;
  // Top centre, clear of the HUD's corners.
  const hv::Vec2 size(unit * 11.0f, unit * 1.6f);
  // Y grows upwards: at 1280x720, unit is 36 and the box spans x 442 to 838, y 640.8 to 698.4.
  const hv::Vec2 min(screen.x * 0.5f - size.x * 0.5f, screen.y - unit * 0.6f - size.y);
  m_renderer->overlay_rect(min, min + size, hv::Vec4(0.55f, 0.10f, 0.08f, 0.92f), "rounded");
  m_renderer->overlay_text(min, min + size, k_save_notice_text, unit * 0.8f, hv::Vec4(1.0f));
}

}  // namespace hopvale

#include "app/ad_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/recorder.hpp"

namespace hopvale {
namespace {

const hv::Vec4 k_banner_color{0.16f, 0.42f, 0.22f, 0.96f};
const hv::Vec4 k_card_color{0.98f, 0.96f, 0.90f, 1.0f};
const hv::Vec4 k_ink{0.12f, 0.12f, 0.12f, 1.0f};
const hv::Vec4 k_white{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

void AdOverlay::poll(hv::Vec2 screen) {
  // The network places banners in points on its own screen. A window is k_points_high points
  // tall, the height the game's canvases are laid out for, so a banner keeps its share of the
  // screen (and of the buttons beside it) at any window size, as on a phone's screen.
  const float pixels_per_point = std::max(screen.y, 1.0f) / k_points_high;
  if (screen != m_screen) {
    hv::LocalAdNetworkSettings settings = m_network.settings();
    settings.screen_width = static_cast<int>(std::lround(screen.x / pixels_per_point));
    settings.screen_height = static_cast<int>(k_points_high);
    m_network.set_settings(settings);
    m_screen = screen;
  }
  m_banner_count = 0;
  for (const hv::BannerState& b : m_network.banners()) {
    if (!b.visible || m_banner_count == k_max_banners) continue;
    // Its rectangle has the origin at the top left, y down; ours at the bottom left, y up.
    const float x = static_cast<float>(b.rect.x) * pixels_per_point, w = static_cast<float>(b.rect.width) * pixels_per_point;
    const float h = static_cast<float>(b.rect.height) * pixels_per_point;
    const float top = screen.y - static_cast<float>(b.rect.y) * pixels_per_point;
    m_banners[m_banner_count++] = {hv::Vec2(x, top - h), hv::Vec2(x + w, top)};
  }
  const std::optional<hv::FullscreenCard> card = m_network.current_fullscreen();
  m_card = card.has_value();
  if (m_card) {
    m_card_rewarded = card->rewarded;
    m_card_skippable = card->skippable;
    m_card_seconds = card->seconds_left;
  }
}

void AdOverlay::update(const hv::Input& input, hv::Vec2 screen, float dt) {
  m_since_poll += dt;
  if (m_since_poll >= k_poll_seconds || screen != m_screen) {
    m_since_poll = 0.0f;
    poll(screen);
  } else if (m_card) {
    m_card_seconds = std::max(0.0f, m_card_seconds - dt);
  }

  if (m_card && input.get_mouse_button_down(0)) {
    hv::Vec2 min, max;
    control_rect(screen, min, max);
    const hv::Vec2 p = input.mouse_position();
    if (p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y) {
      // Closing needs the countdown over; skipping only the skip control. Re-read at once.
      if (m_recorder != nullptr) m_recorder->ad_control();
      if (!m_network.close_fullscreen()) m_network.skip_fullscreen();
      m_since_poll = k_poll_seconds;
    }
  }

  if (m_ui != nullptr) m_ui->set_pointers_blocked(m_card);
  for (int i = 0; i < m_banner_count; ++i) draw_banner(m_banners[i]);
  if (m_card) draw_card(screen);
}

void AdOverlay::draw_banner(const Banner& b) {
  m_renderer.overlay_rect(b.min, b.max, k_banner_color);
  const float w = b.max.x - b.min.x, h = b.max.y - b.min.y;
  // The badge and the line keep a flat banner's proportions on a tall one (the 300 × 250 rectangle).
  const float line = std::min(h, w * 0.16f);
  const hv::Vec2 badge_max = b.max - hv::Vec2(line * 0.08f);
  const hv::Vec2 badge_min = badge_max - hv::Vec2(line * 0.82f, line * 0.34f);
  if (h > line * 1.5f) {
    // A rectangle: a picture above the line of text.
    const float pic = std::min(w, h) * 0.42f;
    const hv::Vec2 centre((b.min.x + b.max.x) * 0.5f, b.min.y + h * 0.58f);
    m_renderer.overlay_rect(centre - hv::Vec2(pic * 0.5f), centre + hv::Vec2(pic * 0.5f), hv::Vec4(0.55f, 0.40f, 0.28f, 1.0f), "heart");
    m_renderer.overlay_text(b.min + hv::Vec2(line * 0.3f, line * 0.2f), hv::Vec2(b.max.x - line * 0.3f, b.min.y + h * 0.3f),
                            "Hopvale \xE2\x80\x94 new rabbits in the shop!", line * 0.4f, k_white);
  } else {
    m_renderer.overlay_text(b.min + hv::Vec2(line * 0.3f, 0.0f), hv::Vec2(badge_min.x, b.max.y), "Hopvale \xE2\x80\x94 new rabbits in the shop!",
                            line * 0.32f, k_white, hv::TextAnchor::middle_left);
  }
  m_renderer.overlay_rect(badge_min, badge_max, hv::Vec4(1.0f, 0.8f, 0.2f, 1.0f), "rounded");
  m_renderer.overlay_text(badge_min, badge_max, "AD", line * 0.24f, k_ink);
}

void AdOverlay::control_rect(hv::Vec2 screen, hv::Vec2& min, hv::Vec2& max) const {
  const float unit = std::min(screen.x, screen.y) / 20.0f;
  const hv::Vec2 card_max = screen * hv::Vec2(0.82f, 0.85f);
  max = card_max - hv::Vec2(unit * 0.5f);
  min = max - hv::Vec2(unit * 4.0f, unit * 1.6f);
}

void AdOverlay::draw_card(hv::Vec2 screen) {
  const float unit = std::min(screen.x, screen.y) / 20.0f;
  m_renderer.overlay_rect(hv::Vec2(0.0f), screen, hv::Vec4(0.0f, 0.0f, 0.0f, 0.78f));
  const hv::Vec2 card_min = screen * hv::Vec2(0.18f, 0.15f), card_max = screen * hv::Vec2(0.82f, 0.85f);
  // A plain card: a rounded sprite stretched this far blurs its corners.
  m_renderer.overlay_rect(card_min, card_max, k_card_color);
  m_renderer.overlay_text(card_min, card_max - hv::Vec2(0.0f, unit * 3.0f), m_card_rewarded ? "Rewarded video" : "Advertisement",
                          unit * 1.4f, k_ink, hv::TextAnchor::upper_center);
  m_renderer.overlay_rect(screen * 0.5f - hv::Vec2(unit * 3.0f), screen * 0.5f + hv::Vec2(unit * 3.0f), hv::Vec4(0.55f, 0.40f, 0.28f, 1.0f),
                          "heart");
  const int seconds = static_cast<int>(std::ceil(m_card_seconds));
  if (seconds > 0)
    std::snprintf(m_countdown, sizeof m_countdown, m_card_rewarded ? "Reward in %d s" : "Ends in %d s", seconds);
  else
    std::snprintf(m_countdown, sizeof m_countdown, m_card_rewarded ? "Reward earned" : "Thanks for watching");
  m_renderer.overlay_text(card_min + hv::Vec2(0.0f, unit), card_max, m_countdown, unit, k_ink, hv::TextAnchor::lower_center);

  if (seconds > 0 && !m_card_skippable) return;
  hv::Vec2 min, max;
  control_rect(screen, min, max);
  m_renderer.overlay_rect(min, max, hv::Vec4(0.2f, 0.2f, 0.2f, 0.9f), "rounded");
  m_renderer.overlay_text(min, max, seconds > 0 ? "Skip" : "Close \xC3\x97", unit * 0.8f, k_white);
}

}  // namespace hopvale

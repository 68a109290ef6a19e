#pragma once
// The local ad network's house ads drawn over the game in windowed play: banners at their
// rectangles, and a full-screen card with its countdown and a close or skip control that the
// player clicks (mouse or touch). Nothing here is a scene object, so it goes through the
// renderer's overlay.
//
// The network's queries copy their records, so the overlay reads them a few times a second rather
// than every frame and counts the card's seconds down itself in between.

#include "engine/adnet/local_ad_network.hpp"
#include "engine/input/input.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/ui_system.hpp"

namespace hopvale {

class Recorder;

class AdOverlay {
public:
  /// `ui`, when given, takes no pointers while a full-screen card is up (the card covers the
  /// game, as a real ad does) and gets them back the frame it closes.
  AdOverlay(hv::LocalAdNetwork& network, hv::Renderer& renderer, hv::UiSystem* ui = nullptr)
      : m_network(network), m_renderer(renderer), m_ui(ui) {}

  /// Once a frame, before the world steps: `screen` is the frame's size in pixels, `dt` the real
  /// seconds since the last call. Banners are placed for a screen of that shape, 720 points high.
  void update(const hv::Input& input, hv::Vec2 screen, float dt);
  /// Writes each press of the card's control to `recorder` (not owned; null stops).
  void set_recorder(Recorder* recorder) { m_recorder = recorder; }

private:
  struct Banner {
    hv::Vec2 min{0.0f}, max{0.0f};
  };
  static constexpr int k_max_banners = 4;
  static constexpr float k_poll_seconds = 0.2f;
  /// The network's screen height in points, whatever the window's height in pixels.
  static constexpr float k_points_high = 720.0f;

  void poll(hv::Vec2 screen);
  void draw_banner(const Banner& banner);
  void draw_card(hv::Vec2 screen);
  /// The card's control (close or skip), screen pixels.
  void control_rect(hv::Vec2 screen, hv::Vec2& min, hv::Vec2& max) const;

  hv::LocalAdNetwork& m_network;
  hv::Renderer& m_renderer;
  hv::UiSystem* m_ui = nullptr;
  Recorder* m_recorder = nullptr;
  float m_since_poll = k_poll_seconds;
  hv::Vec2 m_screen{0.0f};
  Banner m_banners[k_max_banners];
  int m_banner_count = 0;
  bool m_card = false;
  bool m_card_rewarded = false;
  bool m_card_skippable = false;
  float m_card_seconds = 0.0f;
  char m_countdown[48] = {};
};

}  // namespace hopvale

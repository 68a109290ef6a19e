#pragma once
// The one notice a player gets when progress cannot be saved: "Progress cannot be saved", a small
// red box at the top centre of the screen, shown in every frame drawn while the store says saving
// fails (a full disk, a read-only or locked file) and gone with the first commit that works
// again. Drawn through the renderer's overlay, so no scene has to carry it.

#include "engine/core/world.hpp"
#include "engine/render/renderer.hpp"
#include "engine/store/store.hpp"

namespace hopvale {

/// The notice's text, exactly as the player reads it.
inline constexpr const char* k_save_notice_text = "Progress cannot be saved";

/// A system attached before the renderer, so each frame's overlay is queued just before that
/// frame is drawn (windowed play, screenshots and protocol steps alike).
class SaveNotice final : public hv::System {
public:
  SaveNotice(hv::World& world, const hv::Store& store) : m_world(world), m_store(store) { world.add_system(*this); }
  ~SaveNotice() override { m_world.remove_system(*this); }
  SaveNotice(const SaveNotice&) = delete;
  SaveNotice& operator=(const SaveNotice&) = delete;

  /// The renderer to draw on; null draws nothing. It must outlive this or be reset first.
  void set_renderer(hv::Renderer* renderer) { m_renderer = renderer; }
  void on_render() override;

private:
  hv::World& m_world;
  const hv::Store& m_store;
  hv::Renderer* m_renderer = nullptr;
};

}  // namespace hopvale

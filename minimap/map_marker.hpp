#pragma once
// Puts a world object on the minimap: at start it makes an icon ("Marker", a UI image) under the
// map's MarkerGroup, and every frame, after the updates, it has MapCanvasController place it, then
// turns it upright so it stays level on a rotating map. The icon belongs to the marker and goes
// with it.

#include <string>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/image.hpp"

class MapMarker final : public hv::Behaviour {
public:
  std::string markerSprite;  ///< Built-in sprite drawn as the icon.
  float markerSize = 6.5f;   ///< Icon width and height, map units. [Limits: >= 0]
  bool isActive = true;      ///< False hides the icon.

  /// The icon, or null before start (and after its object is gone).
  hv::Image* MarkerImage() const { return markerImage.get(); }
  void show();
  void hide();
  /// Whether the icon's object is active.
  bool isVisible() const;
  /// World position of the marked object.
  hv::Vec3 getPosition() const;
  /// Local position of the icon in the marker group, map units.
  void setLocalPos(hv::Vec3 position);
  /// White with alpha `opacity`; any tint is replaced.
  void setOpacity(float opacity);

  void start() override;
  void late_update() override;
  void on_disable() override;
  void on_destroy() override;

  static void describe(hv::Describer<MapMarker>& d);

  static constexpr std::string_view k_no_sprite = " Please, specify the marker sprite.";

private:
  void destroy_icon();

  hv::Ref<hv::Image> markerImage;
};

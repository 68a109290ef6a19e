#pragma once
// The parts of the minimap under its MapCanvasController: the round map area, the player arrow and
// the container of marker icons. Each holds its own UI rectangle, looked up on first use.

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/rect_transform.hpp"

/// The circular map area; marker icons are placed within its radius.
class InnerMap final : public hv::Behaviour {
public:
  /// The own UI rectangle, or null when the object has none.
  hv::RectTransform* InnerMapRect();
  /// Radius of the map area in its own units: from the bottom-left local corner, the smaller of |x|
  /// and |y| (|y| on a tie); half the shorter side with a centred pivot. 0 without a UI rectangle.
  float getMapRadius();

  static void describe(hv::Describer<InnerMap>&) {}

private:
  hv::Ref<hv::RectTransform> innerMapRect;
};

/// The player arrow: turned against the player's heading unless the map itself rotates.
class MapArrow final : public hv::Behaviour {
public:
  /// The own UI rectangle, or null; the first miss logs an error (the arrow must sit on a UI image).
  hv::RectTransform* ArrowRect();
  /// Sets the arrow's world rotation (a turn about the screen axis).
  void rotate(hv::Quat rotation);

  static void describe(hv::Describer<MapArrow>&) {}

private:
  hv::Ref<hv::RectTransform> arrowRect;
  bool m_reported = false;
};

/// The container the marker icons are parented to; a child of the inner map.
class MarkerGroup final : public hv::Behaviour {
public:
  /// The own UI rectangle, or null.
  hv::RectTransform* MarkerGroupRect();

  static void describe(hv::Describer<MarkerGroup>&) {}

private:
  hv::Ref<hv::RectTransform> markerGroupRect;
};

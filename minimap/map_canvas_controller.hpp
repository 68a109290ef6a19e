#pragma once
// The minimap: a round map on the in-level screen around the player. It sits on the map's root UI
// element, finds its InnerMap, MapArrow and MarkerGroup among its children once, turns the arrow
// (or the whole map) with the player's heading every frame, and places the icon of every MapMarker
// that checks in: within the radar distance at its planar offset from the player, between the radar
// and the maximum distance pinned to the rim and faded, beyond that hidden.
//
// Exactly one controller may exist in a world's scenes; MapMarker finds it through Instance().
// Another world has its own.

#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/ui/rect_transform.hpp"
#include "minimap/map_parts.hpp"

class MapMarker;

class MapCanvasController final : public hv::Behaviour {
public:
  hv::Ref<hv::GameObject> playerTransform;  ///< The player whose position and heading drive the map.
  float radarDistance = 10.0f;     ///< World units from the centre to the rim. [Limits: > 0]
  bool hideOutOfRadius = true;     ///< Hide markers beyond radarDistance.
  bool useOpacity = true;          ///< Fade markers between radarDistance and maxRadarDistance.
  float maxRadarDistance = 10.0f;  ///< World units; beyond it a marker is hidden.
  bool rotateMap = false;          ///< Turn the map with the player's heading instead of the arrow.
  float scale = 1.0f;              ///< Multiplies both radar distances. [Limits: > 0]
  float minimalOpacity = 0.3f;     ///< Lowest opacity of a fading marker, 0..1.

  /// The one controller of the world's scenes, hidden ones included. None or several: logs an error
  /// and returns null; the look-up is repeated on every call until it finds exactly one.
  static MapCanvasController* Instance(hv::World& world);

  /// The first InnerMap among the children, or null.
  InnerMap* InnerMapComponent();
  /// The first MarkerGroup among the children, or null.
  ::MarkerGroup* MarkerGroup();

  /// Places, fades, shows or hides one marker's icon for this frame.
  void checkIn(MapMarker& marker);

  void awake() override;
  void update() override;

  static void describe(hv::Describer<MapCanvasController>& d);

  /// Error texts, as the log shows them.
  static constexpr std::string_view k_no_controller =
      "There is no MapCanvasController in the scene: add the map object with a MapCanvasController to the canvas.";
  static constexpr std::string_view k_several_controllers = "You have more than one MapCanvasController in the scene.";
  static constexpr std::string_view k_no_player = "You must specify the player transform";
  static constexpr std::string_view k_no_inner_map = "InnerMap component is missing from children";
  static constexpr std::string_view k_no_arrow = "MapArrow component is missing from children";
  static constexpr std::string_view k_no_marker_group = "MerkerGroup component is missing. It must be a child of InnerMap";

private:
  // The creation steps: runs once, at awake or at the first use before it (a map hidden at load).
  void resolve_parts();
  /// Planar (x, z) distance from the player, world units.
  float distanceToPlayer(hv::Vec3 position) const;

  hv::Ref<hv::RectTransform> mapRect;
  hv::Ref<InnerMap> innerMap;
  hv::Ref<MapArrow> mapArrow;
  hv::Ref<::MarkerGroup> markerGroup;
  float innerMapRadius = 0.0f;
  bool m_resolved = false;
};

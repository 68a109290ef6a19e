#pragma once
// A directional light (the sun): parallel rays along its object's forward axis. The renderer
// lights the scene with the first active, enabled Light in scene order; its shadows cover the
// part of the world near the main camera (RendererSettings::shadow_distance). A scene with no
// Light is lit by a default sun: warm white, high in front of +z, soft shadows at 0.6.

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/transform.hpp"

namespace hv {

enum class LightType { directional };
enum class LightShadows { none, hard, soft };

template <>
struct EnumNames<LightType> {
  static constexpr std::pair<std::string_view, LightType> entries[] = {{"Directional", LightType::directional}};
};
template <>
struct EnumNames<LightShadows> {
  static constexpr std::pair<std::string_view, LightShadows> entries[] = {
      {"None", LightShadows::none}, {"Hard", LightShadows::hard}, {"Soft", LightShadows::soft}};
};

class Light : public Component {
public:
  LightType type = LightType::directional;
  Vec4 color{1.0f, 0.96f, 0.88f, 1.0f};  ///< RGB 0..1 (alpha unused).
  float intensity = 1.0f;                 ///< Multiplies the colour. [Limits: >= 0]
  LightShadows shadows = LightShadows::soft;
  float shadow_strength = 0.75f;  ///< 0 no darkening .. 1 black shadows. [Limits: 0..1]

  /// Direction the light travels, world space, unit length.
  Vec3 direction() const {
    const Vec3 d = normalized_or_zero(transform().forward());
    return d == Vec3(0.0f) ? k_down : d;
  }

  /// Joins the world's renderer while active and enabled.
  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override { on_disable(); }

  static void describe(Describer<Light>& d) {
    d.field("type", &Light::type);
    d.field("color", &Light::color);
    d.field("intensity", &Light::intensity).at_least(0);
    d.field("shadows", &Light::shadows);
    d.field("shadow_strength", &Light::shadow_strength).range(0, 1);
  }
};

/// Sky, ambient light and fog of a scene. The renderer uses the first active, enabled one and
/// the defaults below when the scene has none.
class Environment : public Component {
public:
  Vec4 sky_color{0.36f, 0.58f, 0.90f, 1.0f};      ///< Zenith of the sky.
  Vec4 horizon_color{0.80f, 0.87f, 0.94f, 1.0f};  ///< Horizon, and the colour of the fog.
  Vec4 ground_color{0.45f, 0.42f, 0.36f, 1.0f};   ///< Below the horizon, and ambient light from below.
  float ambient_intensity = 1.0f;  ///< Scales the sky and ground light on every surface. [Limits: >= 0]
  bool fog = true;
  float fog_start = 40.0f;  ///< Distance from the camera where fog begins, world units. [Limits: >= 0]
  float fog_end = 220.0f;   ///< Distance where the fog hides everything. [Limits: > fog_start]

  /// Joins the world's renderer while active and enabled.
  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override { on_disable(); }

  static void describe(Describer<Environment>& d) {
    d.field("sky_color", &Environment::sky_color);
    d.field("horizon_color", &Environment::horizon_color);
    d.field("ground_color", &Environment::ground_color);
    d.field("ambient_intensity", &Environment::ambient_intensity).at_least(0);
    d.field("fog", &Environment::fog);
    d.field("fog_start", &Environment::fog_start).at_least(0);
    d.field("fog_end", &Environment::fog_end).positive();
    d.validate([](const Environment& e) {
      if (e.fog_end > e.fog_start) return hv::Status();
      return hv::Status::failure("fog_end must be greater than fog_start");
    });
  }
};

}  // namespace hv

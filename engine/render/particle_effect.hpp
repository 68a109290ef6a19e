#pragma once
// A simple particle effect: camera-facing soft dots emitted at the object's position, drifting
// along a cone about its up axis, fading from start to end colour and size over their lifetime.
// It plays while active and enabled; hiding it clears its particles at once, so a marker's
// effect vanishes with the marker. The renderer advances effects by the scaled frame time
// (a paused game freezes them) and draws them after the opaque scene.
//
// Emission is deterministic: each effect has its own small random sequence, so the game's random
// draws are the same with and without a window.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

struct Particle {
  Vec3 position{0.0f};  ///< World space.
  Vec3 velocity{0.0f};  ///< World units per second.
  float age = 0.0f;     ///< Seconds since emission.
  float lifetime = 1.0f;
};

class ParticleEffect : public Component {
public:
  float rate = 12.0f;        ///< Particles per second. [Limits: >= 0]
  float lifetime = 1.6f;     ///< Seconds each particle lives. [Limits: > 0]
  float speed = 1.2f;        ///< Initial speed, world units per second. [Limits: >= 0]
  float spread = 25.0f;      ///< Half-angle of the emission cone about the object's up axis, degrees. [Limits: 0..180]
  float radius = 0.3f;       ///< Particles start within this distance of the object, world units. [Limits: >= 0]
  float gravity = 0.0f;      ///< Downward acceleration, units/s² (negative rises). 
  Vec4 start_color{1.0f, 0.9f, 0.4f, 1.0f};
  Vec4 end_color{1.0f, 0.5f, 0.1f, 0.0f};
  float start_size = 0.25f;  ///< World units across. [Limits: >= 0]
  float end_size = 0.05f;    ///< [Limits: >= 0]
  int max_particles = 128;   ///< Live particles at most; emission waits below it. [Limits: 1..4096]
  bool additive = true;      ///< Glowing (added to what is behind) rather than painted over it.

  /// Ages, moves and emits particles over `dt` seconds. [Limits: dt >= 0; larger steps are split]
  void simulate(float dt);
  /// Live particles, oldest first.
  std::span<const Particle> particles() const { return m_particles; }
  /// Removes every particle.
  void clear();
  /// Colour and size of a particle now.
  Vec4 color_of(const Particle& p) const;
  float size_of(const Particle& p) const;

  /// Joins the world's renderer (which advances and draws it) while active and enabled.
  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<ParticleEffect>& d) {
    d.field("rate", &ParticleEffect::rate).at_least(0);
    d.field("lifetime", &ParticleEffect::lifetime).positive();
    d.field("speed", &ParticleEffect::speed).at_least(0);
    d.field("spread", &ParticleEffect::spread).range(0, 180);
    d.field("radius", &ParticleEffect::radius).at_least(0);
    d.field("gravity", &ParticleEffect::gravity);
    d.field("start_color", &ParticleEffect::start_color);
    d.field("end_color", &ParticleEffect::end_color);
    d.field("start_size", &ParticleEffect::start_size).at_least(0);
    d.field("end_size", &ParticleEffect::end_size).at_least(0);
    d.field("max_particles", &ParticleEffect::max_particles).range(1, 4096);
    d.field("additive", &ParticleEffect::additive);
  }

private:
  float next_random();  // 0..1
  void emit_one();

  std::vector<Particle> m_particles;
  float m_emit_debt = 0.0f;  // particles owed by elapsed time, carried between frames
  std::uint32_t m_random = 0;
};

}  // namespace hv

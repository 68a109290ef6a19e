/*
 * Simulates one emitter's particles on the CPU and registers the effect in its world's render
 * lists while enabled. simulate moves and expires particles, then emits new ones from accumulated
 * time; color_of and size_of derive the look from age. Each random draw advances m_random, so the
 * order of draws is part of an effect's repeatable sequence.
 */
#include "engine/render/particle_effect.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.hpp"
#include "engine/render/detail/render_lists.hpp"

namespace hv {

void ParticleEffect::on_enable() {
  // Reserve once at the largest size the effect allows, so a running effect never allocates.
  const auto cap = static_cast<std::size_t>(std::clamp(max_particles, 1, 4096));
  if (m_particles.capacity() < cap) m_particles.reserve(cap);
  // Seeded from the slot once; enabling again continues the sequence.
  if (m_random == 0) m_random = 0x9E3779B9u ^ (slot() * 2654435761u) ^ 1u;
  if (auto* l = detail::render_lists(world())) l->effects.add(*this);
}

void ParticleEffect::on_disable() {
  clear();
  if (auto* l = detail::render_lists(world())) l->effects.remove(*this);
}

void ParticleEffect::on_marked_for_destroy() {
  if (auto* l = detail::render_lists(world())) l->effects.remove(*this);
}

void ParticleEffect::clear() {
  m_particles.clear();
  m_emit_debt = 0.0f;
}

float ParticleEffect::next_random() {
  // xorshift32: cheap, and each effect keeps its own sequence.
  std::uint32_t x = m_random == 0 ? 0x12345678u : m_random;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  m_random = x;
  // The top 24 bits divided by 2^24 fit a float exactly and stay below 1.
  return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

void ParticleEffect::emit_one() {
  const Transform& t = transform();
  const float half_angle = glm::radians(std::clamp(spread, 0.0f, 180.0f));
  // A direction uniformly spread over the cone's cap about local up.
  const float cos_theta = 1.0f - next_random() * (1.0f - std::cos(half_angle));
  const float sin_theta = std::sqrt(std::max(0.0f, 1.0f - cos_theta * cos_theta));
  const float phi = next_random() * 6.2831853f;
  const Vec3 local_dir(sin_theta * std::cos(phi), cos_theta, sin_theta * std::sin(phi));
  // The root evens out the disc: a draw of 0.25 gives half the radius, which encloses a quarter of
  // the area.
  const float r = std::max(radius, 0.0f) * std::sqrt(next_random());
  const float a = next_random() * 6.2831853f;
  const Vec3 local_offset(r * std::cos(a), 0.0f, r * std::sin(a));

  Particle p;
  p.position = t.position() + t.rotation() * local_offset;
  p.velocity = t.rotation() * local_dir * std::max(speed, 0.0f) * (0.7f + 0.6f * next_random());
  p.lifetime = std::max(lifetime, 1e-3f) * (0.75f + 0.5f * next_random());
  m_particles.push_back(p);
}

void ParticleEffect::simulate(float dt) {
  // Written negated so that NaN also returns.
  if (!(dt > 0.0f)) return;
  const auto cap = static_cast<std::size_t>(std::clamp(max_particles, 1, 4096));
  if (m_particles.capacity() < cap) m_particles.reserve(cap);
  // Long frames are split so drifting particles follow the same path at any frame rate.
  while (dt > 0.0f) {
    // A dt of 0.12 runs as about 0.05, 0.05 and 0.02.
    const float h = std::min(dt, 0.05f);
    dt -= h;
    for (Particle& p : m_particles) {
      p.age += h;
      p.velocity.y -= gravity * h;
      p.position += p.velocity * h;
    }
    std::erase_if(m_particles, [](const Particle& p) { return p.age >= p.lifetime; });
    m_emit_debt += std::max(rate, 0.0f) * h;
    while (m_emit_debt >= 1.0f) {
      m_emit_debt -= 1.0f;
      // Debt is spent even at the cap, so no burst follows once room appears.
      if (m_particles.size() < cap) emit_one();
    }
  }
}

Vec4 ParticleEffect::color_of(const Particle& p) const {
  const float t = p.lifetime > 0.0f ? clamp01(p.age / p.lifetime) : 1.0f;
  return start_color + (end_color - start_color) * t;
}

float ParticleEffect::size_of(const Particle& p) const {
  const float t = p.lifetime > 0.0f ? clamp01(p.age / p.lifetime) : 1.0f;
  return start_size + (end_size - start_size) * t;
}

}  // namespace hv

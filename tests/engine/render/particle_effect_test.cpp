// Particle effects: emission rate, lifetime, the cap, hiding, and no use of the game's random draws.

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/render/particle_effect.hpp"
#include "engine/render/register.hpp"

namespace {

class Particles : public ::testing::Test {
protected:
  Particles() {
    hv::register_render_types();
    object = &world.create_object("Marker");
    object->transform().set_position({1.0f, 2.0f, 3.0f});
    effect = &object->add_component<hv::ParticleEffect>();
    effect->rate = 10.0f;
    effect->lifetime = 1.0f;
  }
  ~Particles() override { world.unload_all(); }

  void run(float seconds, float dt = 1.0f / 60.0f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) effect->simulate(dt);
  }

  hv::World world;
  hv::GameObject* object;
  hv::ParticleEffect* effect;
};

TEST_F(Particles, EmitAtTheirRateFromTheObject) {
  run(0.5f);
  EXPECT_NEAR(static_cast<int>(effect->particles().size()), 5, 1);
  for (const hv::Particle& p : effect->particles()) EXPECT_LT(glm::length(p.position - hv::Vec3(1.0f, 2.0f, 3.0f)), 1.0f);
}

TEST_F(Particles, LiveNoLongerThanTheirLifetimeAllowsSoTheCountLevelsOff) {
  effect->lifetime = 0.5f;
  run(3.0f);
  // Each lives 0.75..1.25 lifetimes, so about rate × lifetime are alive at once, never many more.
  EXPECT_GE(effect->particles().size(), 3u);
  EXPECT_LE(effect->particles().size(), 8u);
  for (const hv::Particle& p : effect->particles()) EXPECT_LT(p.age, p.lifetime);
}

TEST_F(Particles, StopAtTheirCap) {
  effect->rate = 1000.0f;
  effect->max_particles = 20;
  run(1.0f);
  EXPECT_EQ(effect->particles().size(), 20u);
}

TEST_F(Particles, ALargeStepMovesThemAsSmallStepsDo) {
  effect->gravity = 9.8f;
  effect->rate = 1000.0f;
  effect->simulate(0.001f);  // exactly one particle
  effect->rate = 0.0f;
  ASSERT_EQ(effect->particles().size(), 1u);
  const hv::Particle start = effect->particles()[0];
  effect->simulate(0.5f);
  const hv::Vec3 big_step = effect->particles()[0].position;
  // The same flight in ten small steps lands within the split's error.
  hv::Vec3 p = start.position, v = start.velocity;
  for (int i = 0; i < 10; ++i) {
    v.y -= 9.8f * 0.05f;
    p += v * 0.05f;
  }
  EXPECT_LT(glm::length(big_step - p), 1e-3f);
}

TEST_F(Particles, HidingTheObjectClearsThem) {
  run(0.5f);
  ASSERT_FALSE(effect->particles().empty());
  object->set_active(false);
  EXPECT_TRUE(effect->particles().empty());
}

TEST_F(Particles, ColourAndSizeRunFromStartToEndOverALife) {
  hv::Particle p;
  p.lifetime = 2.0f;
  p.age = 1.0f;
  effect->start_color = {1.0f, 0.0f, 0.0f, 1.0f};
  effect->end_color = {0.0f, 0.0f, 1.0f, 0.0f};
  effect->start_size = 1.0f;
  effect->end_size = 0.0f;
  EXPECT_EQ(effect->color_of(p), hv::Vec4(0.5f, 0.0f, 0.5f, 0.5f));
  EXPECT_FLOAT_EQ(effect->size_of(p), 0.5f);
}

// Effects draw their own random numbers: the game's sequence is the same with or without them.
TEST_F(Particles, LeaveTheGamesRandomSequenceAlone) {
  hv::Random untouched(world.settings().seed);
  run(2.0f);
  EXPECT_EQ(world.random().range(0, 1000000), untouched.range(0, 1000000));
}

}  // namespace

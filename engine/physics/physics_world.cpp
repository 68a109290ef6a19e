#include "engine/physics/physics_world.hpp"

#include "engine/physics/detail/bullet_world.hpp"

namespace hv {

PhysicsWorld::PhysicsWorld(World& world) : m_world(world), m_impl(std::make_unique<Impl>(*this)) {
  world.add_system(*this);
  m_impl->adopt_existing();
}

PhysicsWorld::~PhysicsWorld() { m_world.remove_system(*this); }

Vec3 PhysicsWorld::gravity() const { return m_impl->gravity; }

void PhysicsWorld::set_gravity(Vec3 gravity) {
  // Bodies take it at the next step (apply_settings compares it with what each was given).
  m_impl->gravity = gravity;
  m_impl->dynamics.setGravity(bt::to_bt(gravity));
}

void PhysicsWorld::sync_transforms() { m_impl->sync(); }

void PhysicsWorld::on_fixed_step(float dt) { m_impl->step(dt); }

}  // namespace hv

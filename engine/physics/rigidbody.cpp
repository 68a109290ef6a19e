/*
 * Carries a component's velocities, forces and moves to a Bullet body held by the physics world.
 * m_link ties the two: enabling adds the body, while disabling, marking for destruction and
 * destruction all go through leave(). Velocities reach Bullet at once if the body is dynamic
 * there, and otherwise wait in members. Forces and moves only gather here until the physics step
 * applies them and clears their flags.
 */
#include "engine/physics/rigidbody.hpp"


#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/detail/bullet_world.hpp"

namespace hv {

namespace {
constexpr char k_no_world[] = "the world has no PhysicsWorld; bodies do nothing";  // once per world

// Looked up by index on each call, and null while unlinked, so callers test the result.
btRigidBody* body_of(const detail::PhysicsLink& link) {
  if (!link.linked()) return nullptr;
  return link.world->impl().bodies[static_cast<std::size_t>(link.index)].body.get();
}
}  // namespace

Rigidbody::~Rigidbody() { leave(); }

void Rigidbody::on_enable() {
  if (PhysicsWorld* physics = PhysicsWorld::of(world())) {
    physics->impl().add_body(*this);
  } else if (world().first_time(k_no_world)) {
    log_warning("Rigidbody on ", game_object().name(), ": ", k_no_world);
  }
}

void Rigidbody::on_disable() { leave(); }
void Rigidbody::on_marked_for_destroy() { leave(); }

// More than one lifecycle hook can call this for the same body, hence the link test.
void Rigidbody::leave() {
  if (m_link.linked()) m_link.world->impl().remove_body(*this);
}

Vec3 Rigidbody::velocity() const {
  const btRigidBody* body = body_of(m_link);
  return body != nullptr ? bt::from_bt(body->getLinearVelocity()) : m_velocity;
}

void Rigidbody::set_velocity(Vec3 v) {
  if (treated_as_kinematic()) return;  // moved by its transform only
  btRigidBody* body = body_of(m_link);
  // Bullet's kinematic flag changes only in the next step's apply_settings, so it can lag behind
  // treated_as_kinematic().
  if (body != nullptr && !body->isKinematicObject()) {
    // The factor is 0 on frozen axes: with y frozen, (3, 5, 0) becomes (3, 0, 0).
    body->setLinearVelocity(bt::to_bt(v) * body->getLinearFactor());
    body->activate(true);
    return;
  }
  // Out of the world, or released from kinematic in this frame: handed over when it joins or switches.
  m_velocity = v;
  m_velocity_pending = true;
}

Vec3 Rigidbody::angular_velocity() const {
  const btRigidBody* body = body_of(m_link);
  return body != nullptr ? bt::from_bt(body->getAngularVelocity()) : m_angular_velocity;
}

void Rigidbody::set_angular_velocity(Vec3 w) {
  if (treated_as_kinematic()) return;
  btRigidBody* body = body_of(m_link);
  if (body != nullptr && !body->isKinematicObject()) {
    body->setAngularVelocity(bt::to_bt(w) * body->getAngularFactor());
    body->activate(true);
    return;
  }
  m_angular_velocity = w;
  // Both velocities share this flag, so the handover also passes on m_velocity as it then stands.
  m_velocity_pending = true;
}

void Rigidbody::add_force(Vec3 force, ForceMode mode) {
  if (!m_link.linked() || treated_as_kinematic()) return;
  // Each mode has its own sum because the step scales them differently: at dt 0.02, an
  // acceleration of 10 adds 0.2 to the velocity, a velocity_change of 10 adds all 10.
  switch (mode) {
    case ForceMode::force: m_force += force; break;
    case ForceMode::acceleration: m_acceleration += force; break;
    case ForceMode::impulse: m_impulse += force; break;
    case ForceMode::velocity_change: m_velocity_change += force; break;
  }
  m_has_forces = true;
}

void Rigidbody::add_torque(Vec3 torque, ForceMode mode) {
  if (!m_link.linked() || treated_as_kinematic()) return;
  switch (mode) {
    case ForceMode::force: m_torque += torque; break;
    case ForceMode::acceleration: m_angular_acceleration += torque; break;
    case ForceMode::impulse: m_angular_impulse += torque; break;
    case ForceMode::velocity_change: m_angular_velocity_change += torque; break;
  }
  m_has_forces = true;
}

void Rigidbody::add_force_at_position(Vec3 force, Vec3 world_point, ForceMode mode) {
  add_force(force, mode);
  // Lever arm cross force: (0, 10, 0) applied 2 units along x from the centre gives a torque of
  // (0, 0, 20).
  add_torque(glm::cross(world_point - world_center_of_mass(), force), mode);
}

bool Rigidbody::is_sleeping() const {
  const btRigidBody* body = body_of(m_link);
  return body != nullptr && body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::wake_up() {
  if (btRigidBody* body = body_of(m_link)) body->activate(true);
}

// Unlike forces, moves do not add up: the last call before the step wins.
void Rigidbody::move_position(Vec3 world_position) {
  m_move_position = world_position;
  m_move_position_pending = true;
}

void Rigidbody::move_rotation(Quat world_rotation) {
  m_move_rotation = normalized(world_rotation);
  m_move_rotation_pending = true;
}

Vec3 Rigidbody::world_center_of_mass() const {
  if (!m_link.linked()) return transform().position();
  const auto& b = m_link.world->impl().bodies[static_cast<std::size_t>(m_link.index)];
  // com is stored unrotated but in world units, so the object's scale must not be applied again.
  return transform().position() + transform().rotation() * b.com;
}

}  // namespace hv

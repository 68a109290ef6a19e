#include "engine/physics/joint.hpp"

#include "engine/physics/detail/bullet_world.hpp"

namespace hv {

Joint::~Joint() { leave(); }

void Joint::on_enable() {
  // No warning without a PhysicsWorld: the body on this object has already given one.
  if (PhysicsWorld* physics = PhysicsWorld::of(world())) physics->impl().add_joint(*this);
}

void Joint::on_disable() { leave(); }
void Joint::on_marked_for_destroy() { leave(); }

void Joint::leave() {
  if (m_link.linked()) m_link.world->impl().remove_joint(*this);
}

bool Joint::active() const {
  return m_link.linked() && m_link.world->impl().joints[static_cast<std::size_t>(m_link.index)].constraint != nullptr;
}

}  // namespace hv

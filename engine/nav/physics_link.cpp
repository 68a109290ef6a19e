// Where navigation meets physics: the static geometry comes from colliders, and an agent's rigid
// body is treated as kinematic while the agent moves it.

#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/nav_system.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/rigidbody.hpp"

namespace hv {

namespace {

// During a scene load the surface awakes before the objects after it in the file are activated,
// so "active" is read from the own flags of the object and its parents, which are final by then.
bool will_be_active(const Collider& collider) {
  if (!collider.alive() || !collider.enabled()) return false;
  const GameObject& object = collider.game_object();
  if (object.is_template()) return false;
  for (const Transform* t = &object.transform(); t != nullptr; t = t->parent())
    if (!t->game_object().alive() || !t->game_object().active_self()) return false;
  return true;
}

}  // namespace

void collect_navigation_geometry(const World& world, NavGeometry& out) {
  std::vector<Collider*> colliders;
  world.find_objects_of_type(colliders, true);
  std::vector<Vec3> vertices;
  std::vector<int> indices;
  for (const Collider* c : colliders) {
    if (!c->navigation_static || c->is_trigger() || !will_be_active(*c)) continue;
    vertices.clear();
    indices.clear();
    c->append_triangles(vertices, indices);
    out.append(vertices, indices, c->shape_kind() != ShapeKind::mesh);
  }
}

void NavMeshAgent::set_rigidbody_driven(bool driven) {
  if (Rigidbody* body = game_object().get_component<Rigidbody>()) body->set_agent_driven(driven);
}

}  // namespace hv

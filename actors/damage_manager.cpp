#include "actors/damage_manager.hpp"

#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

void DamageManager::Dead(int suffix) {
  if (suffix < 0 || static_cast<std::size_t>(suffix) >= deadbody.size()) return;
  hv::GameObject* body = deadbody[static_cast<std::size_t>(suffix)].get();
  if (body == nullptr) {
    // An entry left empty in the scene: the actor stays alive rather than vanishing with no body.
    hv::log(hv::LogLevel::warning, "DamageManager: the dead body template is missing", game_object().name());
    return;
  }
  hv::Transform& live = transform();
  hv::GameObject* copy = world().instantiate(*body, live.position(), live.rotation());
  if (copy == nullptr) return;  // the scene is unloading: nothing may be created now
  // The copy's model binds its bones to its bodies as authored (its rest pose), its bones take the
  // live pose, and the bodies are carried into it, all before any physics step moves them.
  auto* skin = copy->get_component_in_children<hv::SkinnedMeshRenderer>();
  if (skin != nullptr) skin->bind_followers();
  CopyTransformsRecurse(live, *copy);
  if (skin != nullptr) skin->place_followers();
  world().destroy(*copy, k_ragdoll_lifetime);
  game_object().set_active(false);
}

void DamageManager::CopyTransformsRecurse(const hv::Transform& src, hv::GameObject& dst) {
  hv::Transform& out = dst.transform();
  out.set_position_and_rotation(src.position(), src.rotation());
  for (hv::Transform* child : out.children()) {
    // By exact name among direct children only (find() would read a '/' in a bone name as a path).
    const std::string& name = child->game_object().name();
    for (const hv::Transform* candidate : src.children()) {
      if (candidate->game_object().name() != name) continue;
      CopyTransformsRecurse(*candidate, child->game_object());
      break;
    }
  }
}

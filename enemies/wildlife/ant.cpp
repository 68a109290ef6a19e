/*
 * Polls the held keys every frame and turns them into animator bools through a fixed table, then
 * handles the two material keys. Rows marked for reset also start a delayed routine that puts the
 * animator back to idle, so a timer here decides when those animations end, not the clip. Without
 * an animator found at start the keys change no bools, yet the material keys still work.
 */
#include "enemies/wildlife/ant.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace {

using Names = std::initializer_list<std::string_view>;

void set_all(hv::Animator& animator, Names names, bool value) {
  for (std::string_view name : names) animator.set_bool(name, value);
}

// One key's row: the parameter turned on, those turned off (up to five, the rest empty), and whether
// the idle reset follows.
struct KeyRow {
  hv::Key key;
  std::string_view on;
  std::array<std::string_view, 5> off;
  bool reset;
};

}  // namespace

void Ant::start() { ant = game_object().get_component<hv::Animator>(); }

void Ant::update() {
  const hv::Input* input = world().find_system<hv::Input>();
  if (input == nullptr) {
    if (!m_warned_input) {
      m_warned_input = true;
      hv::log(hv::LogLevel::warning, "Ant: the world has no Input system; the ant reads no keys", game_object().name());
    }
    return;
  }
  // In this order: a later row wins over an earlier one held in the same frame (A and D end on D).
  static constexpr KeyRow rows[] = {
      {hv::Key::s, "idle", {"walk", "run", "eat"}, false},
      {hv::Key::w, "walk", {"idle", "run", "eat"}, false},
      {hv::Key::r, "run", {"walk", "idle", "eat"}, false},
      {hv::Key::a, "turnleft", {"turnright", "walk", "idle", "run", "eat"}, true},
      {hv::Key::d, "turnright", {"turnleft", "walk", "idle", "run", "eat"}, true},
      {hv::Key::f, "attack", {"idle", "run", "walk"}, true},
      {hv::Key::keypad1, "hit", {"idle", "run", "walk"}, true},
      {hv::Key::keypad0, "die", {"idle"}, false},
      {hv::Key::e, "eat", {"idle", "walk", "run"}, false},
      {hv::Key::g, "launch", {"idle"}, true},
  };
  // Held rows add up unless a later one clears an earlier one. With W and G held, "walk" and
  // "launch" both end on, since G's row clears just "idle"; the reset it starts later turns both
  // off.
  for (const KeyRow& row : rows) {
    if (!input->get_key(row.key)) continue;
    if (hv::Animator* animator = ant.get()) {
      animator->set_bool(row.on, true);
      for (std::string_view name : row.off)
        if (!name.empty()) animator->set_bool(name, false);
    }
    if (row.reset) reset();
  }
  if (input->get_key(hv::Key::alpha1)) use_material(0);
  if (input->get_key(hv::Key::alpha2)) use_material(1);
}

// Starts the routine by name, so the string must match the one registered in describe.
void Ant::reset() { world().start_routine(*this, "idle"); }

void Ant::use_material(std::size_t index) {
  // A list with one entry still serves key 1; key 2 then warns, once per ant, and changes nothing.
  if (index >= materials.size()) {
    if (!m_warned_materials) {
      m_warned_materials = true;
      hv::log(hv::LogLevel::warning, "Ant: materials needs two entries for the digit keys 1 and 2", game_object().name());
    }
    return;
  }
  hv::GameObject* part = mesh.get();
  const hv::Material* material = materials[index].get();
  if (part == nullptr || material == nullptr) return;
  if (hv::MeshRenderer* renderer = part->get_component<hv::MeshRenderer>()) renderer->set_material(materials[index].get());
  // A model carries its own colours: the material's colour tints it.
  if (hv::SkinnedMeshRenderer* skin = part->get_component<hv::SkinnedMeshRenderer>()) skin->color = material->color;
}

hv::Routine Ant::idle() {
  co_await hv::wait_seconds(0.5f);
  // Fetched after the wait because the animator may be gone half a second later. "run", "eat" and
  // "die" stay as the keys left them.
  if (hv::Animator* animator = ant.get()) {
    animator->set_bool("idle", true);
    set_all(*animator, {"turnleft", "turnright", "walk", "attack", "hit", "launch"}, false);
  }
}

void Ant::describe(hv::Describer<Ant>& d) {
  d.field("mesh", &Ant::mesh);
  d.field("materials", &Ant::materials);
  d.method("idle", &Ant::idle);
}

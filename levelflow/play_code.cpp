/*
 * Drives the in-level screens from one shared integer, `number`: buttons and other behaviours
 * write it, and update() turns it each frame into the visible screen, the minimap and the time
 * scale. awake() dresses the rabbit from the store; start() opens screen 5 and looks up the level
 * script, which update() then asks which level group to show. Lose and shelter requests pass
 * straight on to levelflow.
 */
#include "levelflow/play_code.hpp"

#include "engine/render/mesh_renderer.hpp"
#include "levelflow/levels_rabit.hpp"
#include "savekeys/keys.hpp"

namespace {
constexpr int k_menu_scene = 0;
constexpr int k_gameplay_scene = 1;
constexpr int k_pause_screen = 1;

// Screens 4 and 6 are not overlays: the minimap stays and time runs at scale 1 behind them.
bool is_overlay(int number) { return number == 1 || number == 2 || number == 3 || number == 5; }
}  // namespace

void Play_code::awake() {
  rabittcount = keys::read(world().store(), keys::selected);
  // A stored index outside `Selected` matches no entry, so the rabbit keeps its material.
  for (std::size_t i = 0; i < Selected.size(); ++i) {
    if (static_cast<int>(i) != rabittcount) continue;
    hv::GameObject* player = Player.get();
    if (player == nullptr) continue;
    if (auto* renderer = player->get_component<hv::MeshRenderer>()) renderer->set_material(Selected[i].get());
  }
}

void Play_code::lose_level() { levelflow::open_fail_screen(world()); }

void Play_code::shelter_reached() { levelflow::shelter_reached(world()); }

void Play_code::start() {
  timeRemaining = 180.0f;
  world().time().set_time_scale(1.0f);
  number = 5;
  m_levels = world().find_object_of_type<Levels_Rabit>();
}

void Play_code::update() {
  hv::KeyValueStore& store = world().store();
  // The group of the level this scene plays: a clear raises "level" while the cleared level still runs.
  const Levels_Rabit* script = m_levels.get();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // After level 3 is cleared the store holds 4, yet the script still answers 3, so group 3 stays
    // until the reload.
    int level = script != nullptr ? script->scene_level() : keys::read(store, keys::level);
    if (hv::GameObject* group = levels[i].get()) group->set_active(static_cast<int>(i) == level);
  }
  for (std::size_t i = 0; i < screen.size(); ++i)
    if (hv::GameObject* s = screen[i].get()) s->set_active(static_cast<int>(i) == number);
  if (is_overlay(number)) {
    if (hv::GameObject* map = minimap.get()) map->set_active(false);
    if (hv::GameObject* panel = panel_screen.get()) panel->set_active(false);
  } else {
    if (hv::GameObject* map = minimap.get()) map->set_active(true);
    world().time().set_time_scale(1.0f);
  }
  if (hv::Text* coins = Coins_.get()) coins->set_number(keys::read(store, keys::coins));

  // A "Paused" screen over a running fight would let it go on: the pause screen stops time.
  hv::Time& time = world().time();
  if (number == k_pause_screen) {
    // Saved on the first paused frame only: a second save would read the 0 set below, and leaving
    // for another overlay would keep time stopped.
    if (!m_paused) m_scale_before_pause = time.time_scale();
    m_paused = true;
    time.set_time_scale(0.0f);
  } else if (m_paused) {
    m_paused = false;
    // Leaving for a non-overlay screen has already set 1 above, so the saved scale returns only on
    // a switch to another overlay; a nonzero scale set meanwhile is kept.
    if (time.time_scale() == 0.0f) time.set_time_scale(m_scale_before_pause);
  }

  const hv::Text* source = objective_source.get();
  hv::Text* line = objective_line.get();
  if (source != nullptr && line != nullptr && line->text() != source->text()) line->set_text(source->text());
}

void Play_code::reload_scene() { world().load_scene(k_gameplay_scene); }

void Play_code::exit_screen() { world().load_scene(k_menu_scene); }

void Play_code::clear_restart() {
  // A clear of level 3 has stored 4, so this puts back 3.
  keys::add(world().store(), keys::level, -1);
  world().load_scene(k_gameplay_scene);
}

void Play_code::describe(hv::Describer<Play_code>& d) {
  d.field("Player", &Play_code::Player);
  d.field("rabittcount", &Play_code::rabittcount);
  d.field("screen", &Play_code::screen);
  d.field("Selected", &Play_code::Selected);
  d.field("number", &Play_code::number);
  d.field("pause_screen", &Play_code::pause_screen);
  d.field("panel_screen", &Play_code::panel_screen);
  d.field("timeRemaining", &Play_code::timeRemaining);
  d.field("timerIsRunning", &Play_code::timerIsRunning);
  d.field("levels", &Play_code::levels);
  d.field("minimap", &Play_code::minimap);
  d.field("Coins_", &Play_code::Coins_);
  d.field("objective_source", &Play_code::objective_source);
  d.field("objective_line", &Play_code::objective_line);
  d.method("new_screen", &Play_code::new_screen);
  d.method("reload_scene", &Play_code::reload_scene);
  d.method("exit_screen", &Play_code::exit_screen);
  d.method("clear_restart", &Play_code::clear_restart);
}

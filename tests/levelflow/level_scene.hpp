#pragma once
// The gameplay scene's level rig built in code: the screens, the player's rabbit with its health bar
// and food buttons, the followers, the enemies, the snakes and every marker the level script is
// wired to, each at a spot of its own. A scene source builds it for build index 1, so the level
// script's reloads rebuild it and a test reads the new scene through the same handles.
//
// The actors' own conduct is switched off (their behaviours are disabled): these tests follow what
// the level script reads and writes, not how a follower walks or an enemy bites.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "companions/partner.hpp"
#include "companions/register.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten_enemy.hpp"
#include "enemies/register.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/register.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/register.hpp"
#include "engine/render/register.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/register.hpp"
#include "engine/ui/text.hpp"
#include "levelflow/levels_rabit.hpp"
#include "levelflow/play_code.hpp"
#include "levelflow/register.hpp"
#include "rabbit/player_scr.hpp"
#include "rabbit/register.hpp"
#include "savekeys/keys.hpp"

namespace level_test {

inline void register_everything() {
  hv::register_physics_types();
  hv::register_nav_types();
  hv::register_ui_types();
  hv::register_render_types();
  register_levelflow_types();
  register_rabbit_types();
  register_companions_types();
  register_enemies_types();
}

/// What a start-up left behind, recorded by a behaviour that starts right after the level script
/// (before any frame's update can change it).
struct SetUpRecord {
  bool taken = false;
  std::map<std::string, bool, std::less<>> active;
  std::map<std::string, hv::Vec3, std::less<>> position;
  float rabbit_fill = -1.0f;
  std::string text;
  int counter = -1;
  bool capsule_enabled = true;
  bool enemy_after_death = false;
};

/// Handles to the scene's pieces; refreshed at every build.
struct LevelScene {
  std::map<std::string, hv::GameObject*, std::less<>> objects;  // by name
  Levels_Rabit* levels = nullptr;
  Play_code* play = nullptr;
  player_scr* rabbit = nullptr;
  hv::Image* rabbit_bar = nullptr;
  hv::Image* breeding_bar = nullptr;
  hv::Text* textbox = nullptr;
  hv::CapsuleCollider* capsule = nullptr;
  hv::NavMeshAgent* script_agent = nullptr;  // on the level script's own object
  std::vector<hv::GameObject*> screens;
  std::vector<hv::GameObject*> level_groups;  // the screen controller's `levels`, "Level0".."Level9"
  std::vector<hv::GameObject*> food;  // the authored `Food` entries

  hv::GameObject& operator[](std::string_view name) const {
    auto it = objects.find(name);
    EXPECT_NE(it, objects.end()) << name;
    return *it->second;
  }
  hv::Vec3 at(std::string_view name) const { return (*this)[name].transform().position(); }
  bool shown(std::string_view name) const { return (*this)[name].active_self(); }
  Partner& companion(std::string_view name) const { return *(*this)[name].get_component<Partner>(); }
  Enemy& enemy(std::string_view name) const { return *(*this)[name].get_component<Enemy>(); }
  kitten_enemy& snake(std::string_view name) const { return *(*this)[name].get_component<kitten_enemy>(); }
};

/// Names of the objects the start-up record covers.
inline const std::vector<std::string>& recorded_names() {
  static const std::vector<std::string> names = {
      "Rabbit",     "HomeCube",    "HomeParticle", "HomeParticle1", "KingCube",      "KingParticle", "PartnerCube",
      "PartnerParticle", "QueenParticle", "ClanMember", "Ant",     "King",          "Partner",      "Queen",
      "FoodItems",  "BreedingCanvas", "KingChildren", "Snake",    "Spider",        "Turtle",       "QueensEnemy",
      "Snake1",     "Snake2",      "KingChild2",   "KingChild3",    "ShelterCube",   "ShelterParticle", "L10Snake4",
      "L10Snake5",  "L10Snake6",   "KingFood",     "KingEnemy",     "GeneralEnemy",  "Carrot1",      "Carrot2"};
  return names;
}

class SetUpProbe final : public hv::Behaviour {
public:
  SetUpRecord* record = nullptr;
  const LevelScene* scene = nullptr;

  void start() override {
    if (record == nullptr || scene == nullptr) return;
    record->taken = true;
    for (const std::string& name : recorded_names()) {
      record->active[name] = scene->shown(name);
      record->position[name] = scene->at(name);
    }
    record->rabbit_fill = scene->rabbit_bar->fill_amount();
    record->text = scene->textbox->text();
    record->counter = scene->levels->Level_Counter;
    record->capsule_enabled = scene->capsule->enabled();
    record->enemy_after_death = scene->levels->enemy_after_death;
  }
  static void describe(hv::Describer<SetUpProbe>&) {}
};

/// Authored spots, far enough apart that no distance test passes by accident.
namespace spot {
inline const hv::Vec3 rabbit{0.0f, 0.0f, 0.0f};
inline const hv::Vec3 start{10.0f, 0.0f, 0.0f};  // player_positionig_cube
inline const hv::Vec3 home{0.0f, 0.0f, 40.0f};
inline const hv::Vec3 home_particle{6.0f, 0.0f, 44.0f};
inline const hv::Vec3 king{-40.0f, 0.0f, 0.0f};
inline const hv::Vec3 clan_member{40.0f, 0.0f, 0.0f};
inline const hv::Vec3 queen{-40.0f, 0.0f, -40.0f};
inline const hv::Vec3 child1_spot{10.0f, 0.0f, 50.0f};
inline const hv::Vec3 child2_spot{-10.0f, 0.0f, 50.0f};
inline const hv::Vec3 shelter{0.0f, 0.0f, -80.0f};
inline const hv::Vec3 cave{80.0f, 0.0f, -80.0f};
}  // namespace spot

constexpr float k_authored_fill = 0.5f;
constexpr const char* k_authored_text = "authored";

/// Builds the rig into `world` (staged by the caller or live) and fills `scene`.
inline void build_level_scene(hv::World& world, LevelScene& scene, SetUpRecord* record) {
  scene = LevelScene{};
  auto make = [&](std::string_view name, hv::Vec3 position = hv::Vec3(0.0f), hv::GameObject* parent = nullptr) -> hv::GameObject& {
    hv::GameObject& o = world.create_object(name, parent != nullptr ? &parent->transform() : nullptr);
    o.transform().set_position(position);
    scene.objects[std::string(name)] = &o;
    return o;
  };
  auto bar = [&](std::string_view name, float fill) -> hv::Image& {
    auto& image = make(name).add_component<hv::Image>();
    image.type = hv::ImageType::filled;
    image.set_fill_amount(fill);
    return image;
  };
  auto companion = [&](std::string_view name, hv::Vec3 position) -> hv::GameObject& {
    hv::GameObject& o = make(name, position);
    o.set_tag("Clan_Member");
    auto& p = o.add_component<Partner>();
    p.Phealthbar = &bar(std::string(name) + "Bar", 1.0f);
    p.set_enabled(false);
    return o;
  };
  auto melee = [&](std::string_view name, hv::Vec3 position, bool walks) -> hv::GameObject& {
    hv::GameObject& o = make(name, position);
    o.set_tag("enemy");
    auto& e = o.add_component<Enemy>();
    e.health_bar = &bar(std::string(name) + "Bar", 1.0f);
    e.set_enabled(false);
    if (walks) o.add_component<hv::NavMeshAgent>();
    return o;
  };
  auto snake = [&](std::string_view name, hv::Vec3 position) -> hv::GameObject& {
    hv::GameObject& o = make(name, position);
    o.set_tag("Snake");
    auto& s = o.add_component<kitten_enemy>();
    s.healthbar = &bar(std::string(name) + "Bar", 1.0f);
    s.set_enabled(false);
    return o;
  };

  // Screens first, as the scene has them.
  hv::GameObject& canvas = make("Canvas");
  for (int i = 0; i < 7; ++i) scene.screens.push_back(&make("Screen" + std::to_string(i), hv::Vec3(0.0f), &canvas));
  scene.textbox = &make("Textbox", hv::Vec3(0.0f), scene.screens[5]).add_component<hv::Text>();
  scene.textbox->set_text(k_authored_text);
  hv::GameObject& controller = make("GameController");
  scene.play = &controller.add_component<Play_code>();
  for (auto* s : scene.screens) scene.play->screen.emplace_back(s);

  // The player's rabbit.
  hv::GameObject& rabbit = make("Rabbit", spot::rabbit);
  rabbit.set_tag("Player");
  scene.capsule = &rabbit.add_component<hv::CapsuleCollider>();
  scene.rabbit = &rabbit.add_component<player_scr>();
  scene.rabbit_bar = &bar("RabbitBar", k_authored_fill);
  scene.rabbit->healthbar = scene.rabbit_bar;
  scene.rabbit->maxhealth = 100.0f;
  scene.rabbit->health = 50.0f;
  scene.rabbit->Eat_btn = &make("EatButton");
  scene.rabbit->Drop_btn = &make("DropButton");
  scene.play->Player = &rabbit;

  // Markers and effects.
  make("HomeCube", spot::home);
  make("HomeParticle", spot::home_particle);
  make("HomeParticle1", spot::home + hv::Vec3(-6.0f, 0.0f, 4.0f));
  make("PartnerCube", spot::clan_member + hv::Vec3(0.0f, 2.0f, 0.0f));
  make("PartnerParticle", spot::clan_member + hv::Vec3(0.0f, 1.0f, 0.0f));
  make("QueenParticle", spot::queen + hv::Vec3(0.0f, 1.0f, 0.0f));
  make("StartCube", spot::start);
  make("Child1Spot", spot::child1_spot);
  make("Child2Spot", spot::child2_spot);
  make("ShelterCube", spot::shelter);
  make("ShelterParticle", spot::shelter + hv::Vec3(0.0f, 1.0f, 0.0f));
  make("CaveCube", spot::cave);

  // Followers; the king carries his marker.
  companion("ClanMember", spot::clan_member);
  hv::GameObject& king = companion("King", spot::king);
  make("KingCube", spot::king + hv::Vec3(0.0f, 1.0f, 0.0f), &king);
  make("KingParticle", spot::king + hv::Vec3(0.0f, 2.0f, 0.0f));
  companion("Partner", {-20.0f, 0.0f, 20.0f});
  companion("Queen", spot::queen);
  companion("KingChild2", {60.0f, 0.0f, 60.0f});
  companion("KingChild3", {64.0f, 0.0f, 60.0f});

  // One scene group per level, which the screen controller shows for the level being played; the
  // ant lives in level 2's, as in the authored scene.
  for (int i = 0; i < 10; ++i) {
    scene.level_groups.push_back(&make("Level" + std::to_string(i)));
    scene.play->levels.emplace_back(scene.level_groups.back());
  }

  // Enemies and snakes.
  melee("Ant", {20.0f, 0.0f, 20.0f}, false).transform().set_parent(&scene.level_groups[2]->transform());
  melee("Spider", {-60.0f, 0.0f, 30.0f}, true);
  melee("Turtle", {-60.0f, 0.0f, 36.0f}, true);
  melee("QueensEnemy", {-60.0f, 0.0f, -40.0f}, true);
  snake("Snake", {-50.0f, 0.0f, 40.0f});
  snake("Snake1", {30.0f, 0.0f, 60.0f});
  snake("Snake2", {-30.0f, 0.0f, 60.0f});
  snake("L10Snake4", {20.0f, 0.0f, -90.0f});
  snake("L10Snake5", {0.0f, 0.0f, -100.0f});
  snake("L10Snake6", {-20.0f, 0.0f, -90.0f});

  // Groups.
  make("FoodItems");
  make("KingFood");
  make("KingEnemy");
  make("GeneralEnemy");
  make("KingChildren");
  hv::GameObject& breeding_canvas = make("BreedingCanvas");
  scene.breeding_bar = &make("BreedingBar", hv::Vec3(0.0f), &breeding_canvas).add_component<hv::Image>();
  scene.breeding_bar->set_fill_amount(0.4f);
  for (const char* name : {"Carrot1", "Carrot2"}) {
    hv::GameObject& carrot = make(name, spot::king + hv::Vec3(0.0f, 0.0f, 20.0f));
    carrot.set_tag("carrot");
    scene.food.push_back(&carrot);
  }

  // The level script, with an agent of its own that starts switched off.
  hv::GameObject& script = make("LevelScript");
  scene.script_agent = &script.add_component<hv::NavMeshAgent>();
  scene.script_agent->set_enabled(false);
  Levels_Rabit& l = script.add_component<Levels_Rabit>();
  scene.levels = &l;
  auto& o = scene.objects;
  l.Player = o["Rabbit"];
  l.textbox = scene.textbox;
  l.Home_Cube = o["HomeCube"];
  l.home_Particle = o["HomeParticle"];
  l.home_Particle1 = o["HomeParticle1"];
  l.king_Cube = o["KingCube"];
  l.king_Particle = o["KingParticle"];
  l.partner_cube = o["PartnerCube"];
  l.partner_particle = o["PartnerParticle"];
  l.queen_particle = o["QueenParticle"];
  l.clan_member = o["ClanMember"];
  l.ant = o["Ant"];
  l.King_Rabit = o["King"];
  l.partner = o["Partner"];
  l.Rabit_queen = o["Queen"];
  for (auto* f : scene.food) l.Food.emplace_back(f);
  l.food_items = o["FoodItems"];
  l.breeding_bar_canvas = o["BreedingCanvas"];
  l.king_childrens = o["KingChildren"];
  l.snake = o["Snake"];
  l.spider = o["Spider"];
  l.turtle = o["Turtle"];
  l.queens_enemy = o["QueensEnemy"];
  l.enemy_after_death = true;  // authored true, so the set-ups that clear it show
  l.breeding_bar = scene.breeding_bar;
  l.snake1 = o["Snake1"];
  l.snake2 = o["Snake2"];
  l.king_child2 = o["KingChild2"];
  l.king_child3 = o["KingChild3"];
  l.shelter_cube = o["ShelterCube"];
  l.shelter_particle = o["ShelterParticle"];
  l.L10snake4 = o["L10Snake4"];
  l.L10snake5 = o["L10Snake5"];
  l.L10snake6 = o["L10Snake6"];
  l.player_positionig_cube = o["StartCube"];
  l.child1_positionig_cube = o["Child1Spot"];
  l.child2_positionig_cube = o["Child2Spot"];
  l.cave_cube = o["CaveCube"];
  l.king_food = o["KingFood"];
  l.king_enemy = o["KingEnemy"];
  l.general_enemy = o["GeneralEnemy"];

  auto& probe = make("Probe").add_component<SetUpProbe>();
  probe.record = record;
  probe.scene = &scene;
}

/// Builds the rig for build index 1 and keeps the handles current across reloads.
class LevelSceneSource final : public hv::SceneSource {
public:
  LevelSceneSource(LevelScene& scene, SetUpRecord& record) : m_scene(scene), m_record(record) {}
  int scene_count() const override { return 2; }
  hv::Status build(int index, hv::World& world) override {
    built.push_back(index);
    m_record = SetUpRecord{};
    if (index == 1) build_level_scene(world, m_scene, &m_record);
    else world.create_object("Menu");
    return {};
  }
  std::vector<int> built;

private:
  LevelScene& m_scene;
  SetUpRecord& m_record;
};

// 1/16 s frames: whole seconds are whole frame counts, exactly.
constexpr float k_frame = 0.0625f;
constexpr int k_frames_per_second = 16;

/// A world that plays the rig as scene 1, with the log captured.
class LevelFlowFixture : public ::testing::Test {
protected:
  LevelFlowFixture() {
    register_everything();
    hv::set_log_to_stderr(false);
    auto made = std::make_unique<LevelSceneSource>(scene, record);
    source = made.get();
    world.set_scene_source(std::move(made));
  }
  ~LevelFlowFixture() override { hv::set_log_to_stderr(true); }

  // Loads the gameplay scene with `level` stored and runs its first frame (set-up, then one check).
  void play(int level) {
    keys::write(world.store(), keys::level, level);
    std::string error;
    ASSERT_TRUE((error = world.load_scene_now(1).text()).empty()) << error;
    frames(1);
    ASSERT_TRUE(record.taken);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.step(k_frame);
  }
  void seconds(double s) { frames(static_cast<int>(s * k_frames_per_second)); }

  int stored_level() { return keys::read(world.store(), keys::level); }
  int coins() { return keys::read(world.store(), keys::coins); }
  int screen() const { return scene.play->number; }
  int counter() const { return scene.levels->Level_Counter; }
  const std::string& text() const { return scene.textbox->text(); }
  void put(std::string_view name, hv::Vec3 at) { scene[name].transform().set_position(at); }
  void set_fill(hv::Image* bar, float fill) { bar->set_fill_amount(fill); }
  std::size_t lines(std::string_view message) const {
    std::size_t n = 0;
    for (const auto& l : log.lines()) n += l.message == message ? 1 : 0;
    return n;
  }

  hv::LogCapture log;
  hv::World world;
  LevelScene scene;
  SetUpRecord record;
  LevelSceneSource* source = nullptr;
};

}  // namespace level_test

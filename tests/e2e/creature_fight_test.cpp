// The creature templates played headless through the control protocol in-process, in two small
// scenes of tests/e2e/arena: an arena where the player's rabbit fights a soldier ant, and a zoo
// holding one of every creature. The rabbit acts only through axes and its on-screen attack button.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/core/log.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "support/host_settings.hpp"

namespace {

using hv::Json;
namespace fs = std::filesystem;

constexpr int k_arena = 0;
constexpr int k_zoo = 1;
constexpr int k_skirmish = 2;
constexpr const char* k_attack = "Canvas/Screen0_PlayView/RabbitControls/AttackButton";

// The arena's scene files beside the shared templates and controllers they name: asset files are
// found relative to the scene, so the scenes folder gets the game's own shared/ and controllers/.
fs::path arena_scenes(const test_support::TempDir& dir) {
  const fs::path source = test_support::source_dir();
  for (const char* file : {"build.json", "arena.json", "zoo.json", "skirmish.json"})
    fs::copy_file(source / "tests/e2e/arena" / file, dir.path() / file);
  fs::create_directory_symlink(source / "scenes/shared", dir.path() / "shared");
  fs::create_directory_symlink(source / "scenes/controllers", dir.path() / "controllers");
  return dir.path();
}

hopvale::HostSettings settings(const fs::path& scenes) { return test_support::in_memory_host(scenes); }

class CreatureScene : public ::testing::Test {
protected:
  void SetUp() override { hv::set_log_to_stderr(false); }
  void TearDown() override { hv::set_log_to_stderr(true); }

  void start(int scene) {
    std::string error;
    ASSERT_TRUE((error = host.start(scene).text()).empty()) << error;
  }

  Json ask(const Json& request) { return Json::parse(runner.handle(request.dump())); }
  static bool ok(const Json& answer) { return answer["ok"].get<bool>(); }
  void step(int frames) { ask({{"op", "step"}, {"frames", frames}}); }
  Json inspect(const std::string& path) { return ask({{"op", "inspect"}, {"path", path}}); }
  Json field(const std::string& path, const char* component, const char* name) {
    Json a = ask({{"op", "get"}, {"path", path}, {"component", component}, {"field", name}});
    EXPECT_TRUE(ok(a)) << a;
    return a["value"];
  }
  float fill(const std::string& path) { return field(path, "Image", "fill_amount").get<float>(); }
  std::vector<std::string> found(const char* key, const std::string& value) {
    return ask({{"op", "find"}, {key, value}})["paths"].get<std::vector<std::string>>();
  }
  static hv::Vec3 position(const Json& inspected) {
    const Json& p = inspected["position"];
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
  }
  // Log lines since the last call that are warnings or errors, one string each.
  std::vector<std::string> complaints() {
    std::vector<std::string> out;
    const Json log = ask({{"op", "log"}});
    for (const Json& line : log["lines"])
      if (line["level"] != "info") out.push_back(line.dump());
    return out;
  }

  test_support::TempDir dir;
  fs::path scenes = arena_scenes(dir);
  hopvale::GameHost host{settings(scenes)};
  hopvale::Runner runner{host};
};

// ---------------------------------------------------------------- every template

struct Creature {
  const char* name;
  const char* behaviour;
  const char* health_bar;  // the behaviour's fill-image field
  const char* ragdoll;
  const char* model;       // what its "Skin" draws
};

constexpr Creature k_creatures[] = {
    {"FollowerRabbit", "Partner", "Phealthbar", "FollowerRagdoll", "rabbit"},
    {"KingRabbit", "Partner", "Phealthbar", "KingRagdoll", "king_rabbit"},
    {"QueenRabbit", "Partner", "Phealthbar", "QueenRagdoll", "queen_rabbit"},
    {"ClanRabbit", "Clan_Member", "Phealthbar", "ClanRagdoll", "rabbit"},
    {"EscortRabbit", "EscortPartner", "Phealthbar", "EscortRagdoll", "rabbit"},
    {"SoldierAnt", "Enemy", "health_bar", "SoldierAntRagdoll", "soldier_ant"},
    {"Spider", "Enemy", "health_bar", "SpiderRagdoll", "spider"},
    {"Turtle", "Enemy", "health_bar", "TurtleRagdoll", "turtle"},
    {"QueenEnemy", "Enemy", "health_bar", "QueenEnemyRagdoll", "rat"},
    {"Kitten", "kitten", "health_bar", "KittenRagdoll", "kitten"},
    {"Snake", "kitten_enemy", "healthbar", "SnakeRagdoll", "snake"},
    {"Scorpion", "Scorpion", "healthbar", "ScorpionRagdoll", "scorpion"},
};

// The renderers under `root` that would draw: none, once a creature is its model.
std::vector<std::string> drawn_parts(const hv::GameObject& root) {
  std::vector<std::string> out;
  if (const auto* r = root.get_component<hv::MeshRenderer>(); r != nullptr && r->is_active_and_enabled())
    out.push_back(root.name());
  for (const hv::Transform* child : root.transform().children())
    for (std::string& name : drawn_parts(child->game_object())) out.push_back(std::move(name));
  return out;
}

// The model's skin on this object, or null.
hv::SkinnedMeshRenderer* skin_of(hv::World& world, const std::string& creature) {
  hv::GameObject* skin = world.resolve_path(creature + "/Skin");
  return skin != nullptr ? skin->get_component<hv::SkinnedMeshRenderer>() : nullptr;
}

// Where the drawn model puts a bone: the palette undoes the bone's inverse bind.
hv::Vec3 drawn_bone(const hv::SkinnedMeshRenderer& skin, std::size_t joint) {
  const hv::Mat4 bone = skin.palette()[joint] * glm::inverse(skin.skinned_model()->joints[joint].inverse_bind);
  return hv::Vec3(skin.transform().local_to_world() * bone[3]);
}

TEST_F(CreatureScene, EveryCreatureTemplateLoadsAndLivesAFewSecondsWithoutAWarning) {
  start(k_zoo);
  step(120);
  EXPECT_EQ(complaints(), std::vector<std::string>{});
  for (const Creature& c : k_creatures) {
    SCOPED_TRACE(c.name);
    const Json creature = inspect(c.name);
    ASSERT_TRUE(ok(creature)) << creature;
    EXPECT_TRUE(creature["active_self"].get<bool>());
    // Standing on the ground: the agent placed it on the mesh and nothing sank or flew off.
    EXPECT_NEAR(position(creature).y, 0.0f, 0.1f);
    EXPECT_EQ(field(c.name, c.behaviour, c.health_bar)["ref"], std::string(c.name) + "/HealthCanvas/HealthBar");
    EXPECT_FLOAT_EQ(fill(std::string(c.name) + "/HealthCanvas/HealthBar"), 1.0f);
  }
}

TEST_F(CreatureScene, EveryCreatureDiesIntoItsRagdollInItsLivePoseAndTheRagdollIsGoneTenSecondsLater) {
  start(k_zoo);
  step(40);
  hv::World& world = host.world();
  float posed = 0.0f;  // how far a live pose carried a body from where its template holds it
  for (const Creature& c : k_creatures) {
    SCOPED_TRACE(c.name);
    // Each body in its bone's frame as authored: a copy of the template in its rest pose.
    const hv::GameObject* ragdoll_template = world.find_template(c.ragdoll);
    ASSERT_NE(ragdoll_template, nullptr);
    hv::GameObject* rest = world.instantiate(*ragdoll_template);
    ASSERT_NE(rest, nullptr);
    hv::SkinnedMeshRenderer* rest_skin = rest->get_component_in_children<hv::SkinnedMeshRenderer>();
    ASSERT_NE(rest_skin, nullptr);
    ASSERT_TRUE(rest_skin->build_skeleton());
    ASSERT_GE(rest_skin->follow.size(), 2u) << "a ragdoll of several bodies";
    std::vector<hv::Mat4> authored, in_root;
    std::vector<std::string> bones;
    for (const hv::SkinBoneFollow& b : rest_skin->follow) {
      bones.push_back(b.bone);
      ASSERT_NE(rest_skin->joint(b.bone), nullptr) << b.bone;
      ASSERT_NE(b.object.get(), nullptr) << b.bone;
      const hv::Mat4 body = b.object->transform().local_to_world();
      authored.push_back(rest_skin->joint(b.bone)->transform().world_to_local() * body);
      in_root.push_back(rest->transform().world_to_local() * body);
    }
    world.destroy(*rest);
    step(1);

    const hv::SkinnedMeshRenderer* live = skin_of(world, c.name);
    ASSERT_NE(live, nullptr);
    std::vector<hv::Mat4> live_bones;
    for (const std::string& bone : bones) {
      ASSERT_NE(live->joint(bone), nullptr) << bone;
      live_bones.push_back(live->joint(bone)->transform().local_to_world());
    }

    ASSERT_TRUE(ok(ask({{"op", "call"}, {"path", c.name}, {"component", "DamageManager"}, {"method", "Dead"}, {"arg", 0}})));
    EXPECT_FALSE(inspect(c.name)["active_self"].get<bool>());
    const std::vector<std::string> ragdolls = found("name", c.ragdoll);
    ASSERT_EQ(ragdolls.size(), 1u);
    hv::GameObject* dead = world.resolve_path(ragdolls[0]);
    ASSERT_NE(dead, nullptr);
    const hv::SkinnedMeshRenderer* skin = skin_of(world, ragdolls[0]);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->follow.size(), bones.size());
    for (std::size_t k = 0; k < skin->follow.size(); ++k) {
      const hv::SkinBoneFollow& b = skin->follow[k];
      SCOPED_TRACE(b.bone);
      ASSERT_NE(b.object.get(), nullptr);
      // The body is where the live bone carries it: the bone's live pose times the authored offset.
      const hv::Mat4 body = b.object->transform().local_to_world();
      const hv::Mat4 want = live_bones[k] * authored[k];
      EXPECT_LT(glm::length(hv::Vec3(body[3] - want[3])), 1e-3f);
      for (int axis = 0; axis < 3; ++axis) EXPECT_LT(glm::length(hv::Vec3(body[axis] - want[axis])), 1e-3f) << axis;
      posed = std::max(posed, glm::length(hv::Vec3((dead->transform().world_to_local() * body)[3] - in_root[k][3])));
    }
  }
  EXPECT_GT(posed, 0.01f) << "no creature died out of its rest pose, so nothing showed the bodies taking it";
  // The bones are held together by their joints: after a second of falling no bone has left its body.
  step(60);
  for (const Creature& c : k_creatures) {
    SCOPED_TRACE(c.name);
    const std::string ragdoll = found("name", c.ragdoll).at(0);
    const hv::Vec3 body = position(inspect(ragdoll + "/Body"));
    EXPECT_GT(body.y, -0.2f) << "the ragdoll fell through the ground";
    Json head = inspect(ragdoll + "/Head");
    if (ok(head)) {
      EXPECT_LT(glm::length(position(head) - body), 1.5f);
    }
  }
  step(10 * 60);
  for (const Creature& c : k_creatures) {
    EXPECT_TRUE(found("name", c.ragdoll).empty()) << c.ragdoll;
    EXPECT_FALSE(inspect(c.name)["active_self"].get<bool>()) << c.name << " stays, inactive";
  }
  EXPECT_EQ(complaints(), std::vector<std::string>{});
}

TEST_F(CreatureScene, EveryCreatureIsDrawnAsItsModelInTheClipsItsControllerNamesAndNoneOfItsParts) {
  start(k_zoo);
  step(30);
  hv::World& world = host.world();
  for (const Creature& c : k_creatures) {
    SCOPED_TRACE(c.name);
    hv::GameObject* creature = world.resolve_path(c.name);
    ASSERT_NE(creature, nullptr);
    hv::SkinnedMeshRenderer* skin = skin_of(world, c.name);
    ASSERT_NE(skin, nullptr) << "no Skin model";
    EXPECT_EQ(skin->model, c.model);
    ASSERT_NE(skin->skinned_model(), nullptr) << c.model << ".glb did not load";
    EXPECT_TRUE(skin->is_active_and_enabled());
    EXPECT_EQ(drawn_parts(*creature), std::vector<std::string>{});
    ASSERT_NE(skin->joint("head"), nullptr);
    // Every state its controller can enter, or every clip its clip player can play, has a model clip.
    const hv::Animator* animator = skin->animator.get();
    const hv::Animation* clips = skin->animation.get();
    ASSERT_TRUE(animator != nullptr || clips != nullptr) << "nothing chooses the model's clips";
    if (animator != nullptr) {
      ASSERT_NE(animator->controller.get(), nullptr);
      for (const hv::AnimatorLayer& layer : animator->controller->layers)
        for (const hv::AnimatorState& state : layer.states) EXPECT_NE(skin->clip_for(state.name), nullptr) << state.name;
    } else {
      for (const hv::AnimationClipSettings& clip : clips->clips) EXPECT_NE(skin->clip_for(clip.name), nullptr) << clip.name;
    }
    // The pose is written frame by frame.
    const std::uint64_t serial = skin->pose_serial();
    step(1);
    EXPECT_GT(skin->pose_serial(), serial);
  }
}

TEST_F(CreatureScene, ADyingCreaturesModelStartsInItsLivePoseAndThenFollowsItsRagdollsBodies) {
  start(k_zoo);
  step(25);
  hv::World& world = host.world();
  struct Followed {
    std::string ragdoll;
    std::vector<std::pair<const hv::GameObject*, hv::Mat4>> bones;  // bone, its pose in its body's frame
    std::vector<const hv::GameObject*> bodies;
  };
  std::vector<Followed> dead;
  for (const Creature& c : k_creatures) {
    SCOPED_TRACE(c.name);
    const hv::SkinnedMeshRenderer* live = skin_of(world, c.name);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(live->skinned_model(), nullptr);
    const std::vector<hv::SkeletonJoint>& joints = live->skinned_model()->joints;
    std::vector<hv::Vec3> before;
    for (std::size_t i = 0; i < joints.size(); ++i) before.push_back(live->joint(joints[i].name)->transform().position());

    ASSERT_TRUE(ok(ask({{"op", "call"}, {"path", c.name}, {"component", "DamageManager"}, {"method", "Dead"}, {"arg", 0}})));
    const std::vector<std::string> ragdolls = found("name", c.ragdoll);
    ASSERT_EQ(ragdolls.size(), 1u);
    hv::GameObject* ragdoll = world.resolve_path(ragdolls[0]);
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(drawn_parts(*ragdoll), std::vector<std::string>{}) << "the dead body turned into parts";
    hv::SkinnedMeshRenderer* skin = skin_of(world, ragdolls[0]);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->model, c.model);
    ASSERT_FALSE(skin->follow.empty());
    // Bone for bone where the live model had it.
    for (std::size_t i = 0; i < joints.size(); ++i) {
      const hv::GameObject* bone = skin->joint(joints[i].name);
      ASSERT_NE(bone, nullptr) << joints[i].name;
      const hv::Vec3 at = bone->transform().position();
      EXPECT_LT(glm::length(at - before[i]), 1e-4f) << joints[i].name;
    }
    Followed f{ragdolls[0], {}, {}};
    for (const hv::SkinBoneFollow& b : skin->follow) {
      const hv::GameObject* bone = skin->joint(b.bone);
      const hv::GameObject* body = b.object.get();
      ASSERT_NE(bone, nullptr) << b.bone << " is not a bone of " << c.model;
      ASSERT_NE(body, nullptr) << b.bone;
      f.bones.emplace_back(bone, body->transform().world_to_local() * bone->transform().local_to_world());
      f.bodies.push_back(body);
    }
    dead.push_back(std::move(f));
  }

  std::vector<std::vector<hv::Vec3>> start_at;
  for (const Followed& f : dead) {
    start_at.emplace_back();
    for (const hv::GameObject* body : f.bodies) start_at.back().push_back(body->transform().position());
  }
  step(45);
  float moved = 0.0f;
  for (std::size_t d = 0; d < dead.size(); ++d) {
    const Followed& f = dead[d];
    SCOPED_TRACE(f.ragdoll);
    const hv::SkinnedMeshRenderer* skin = skin_of(world, f.ragdoll);
    ASSERT_NE(skin, nullptr);
    for (std::size_t k = 0; k < f.bones.size(); ++k) {
      const auto& [bone, offset] = f.bones[k];
      const hv::Mat4 now = f.bodies[k]->transform().world_to_local() * bone->transform().local_to_world();
      EXPECT_LT(glm::length(hv::Vec3(now[3] - offset[3])), 1e-3f) << bone->name() << " left its body";
      moved = std::max(moved, glm::length(f.bodies[k]->transform().position() - start_at[d][k]));
    }
    // What is drawn is where the bones are.
    const std::vector<hv::SkeletonJoint>& joints = skin->skinned_model()->joints;
    for (std::size_t i = 0; i < joints.size(); ++i)
      EXPECT_LT(glm::length(drawn_bone(*skin, i) - skin->joint(joints[i].name)->transform().position()), 1e-3f) << joints[i].name;
  }
  EXPECT_GT(moved, 0.02f) << "no ragdoll body moved, so nothing showed the model following them";
}

// Scanners, strike points and bite rays start inside their actor's one collider, so a ray never
// reports the actor that casts it and sees past it to whatever stands around.
TEST_F(CreatureScene, NoScannerOrStrikePointSeesItsOwnCreatureInAnyDirection) {
  start(k_zoo);
  step(2);
  hv::World& world = host.world();
  hv::PhysicsWorld* physics = world.find_system<hv::PhysicsWorld>();
  ASSERT_NE(physics, nullptr);
  for (const Creature& c : k_creatures) {
    SCOPED_TRACE(c.name);
    hv::GameObject* creature = world.resolve_path(c.name);
    ASSERT_NE(creature, nullptr);
    int origins = 0;
    for (hv::Transform* child : creature->transform().children()) {
      const std::string& name = child->game_object().name();
      if (name.rfind("Scan", 0) != 0 && name != "Point") continue;
      ++origins;
      for (int step_deg = 0; step_deg < 360; step_deg += 10) {
        const hv::Quat turn = glm::angleAxis(glm::radians(static_cast<float>(step_deg)), hv::Vec3(0.0f, 1.0f, 0.0f));
        hv::RaycastHit hit;
        if (physics->raycast(child->position(), turn * child->forward(), 4.0f, hit)) {
          EXPECT_NE(hit.object, creature) << name << " at " << step_deg << " degrees";
        }
      }
    }
    EXPECT_GE(origins, 4) << "four scanners at least";
  }
}

// The health bar and the strike point hang off the head bone: they keep their place to it as the
// clips move it, and a strike ray still never meets its own creature.
TEST_F(CreatureScene, HealthBarsAndStrikePointsRideTheHeadBoneAndNoStrikeRaySeesItsOwnCreature) {
  start(k_zoo);
  step(1);
  hv::World& world = host.world();
  hv::PhysicsWorld* physics = world.find_system<hv::PhysicsWorld>();
  ASSERT_NE(physics, nullptr);
  struct Carried {
    std::string name;
    const hv::GameObject* creature;
    const hv::GameObject* object;
    const hv::GameObject* head;
    hv::Vec3 in_head;  // its place in the head bone's space
    hv::Vec3 in_root;  // its place in the creature's space, at the start
  };
  std::vector<Carried> carried;
  for (const Creature& c : k_creatures) {
    SCOPED_TRACE(c.name);
    const hv::GameObject* creature = world.resolve_path(c.name);
    const hv::SkinnedMeshRenderer* skin = skin_of(world, c.name);
    ASSERT_NE(skin, nullptr);
    const hv::GameObject* head = skin->joint("head");
    ASSERT_NE(head, nullptr);
    for (const char* child : {"HealthCanvas", "Point"}) {
      const hv::GameObject* object = world.resolve_path(std::string(c.name) + "/" + child);
      if (object == nullptr) continue;
      carried.push_back({std::string(c.name) + "/" + child, creature, object, head,
                         head->transform().inverse_transform_point(object->transform().position()),
                         creature->transform().inverse_transform_point(object->transform().position())});
    }
  }
  ASSERT_EQ(carried.size(), std::size(k_creatures) + 2) << "every health bar and both strike points";

  float swayed = 0.0f;
  for (int frame = 0; frame < 90; frame += 5) {
    step(5);
    for (const Carried& c : carried) {
      SCOPED_TRACE(c.name);
      const hv::Vec3 at = c.object->transform().position();
      EXPECT_LT(glm::length(c.head->transform().transform_point(c.in_head) - at), 1e-3f) << "left its bone at frame " << frame;
      swayed = std::max(swayed, glm::length(c.creature->transform().inverse_transform_point(at) - c.in_root));
      if (c.name.find("/Point") == std::string::npos) continue;
      for (int deg = 0; deg < 360; deg += 30) {
        const hv::Quat turn = glm::angleAxis(glm::radians(static_cast<float>(deg)), hv::Vec3(0.0f, 1.0f, 0.0f));
        hv::RaycastHit hit;
        if (physics->raycast(at, turn * c.object->transform().forward(), 4.0f, hit)) {
          EXPECT_NE(hit.object, c.creature) << deg << " degrees at frame " << frame;
        }
      }
    }
  }
  EXPECT_GT(swayed, 0.005f) << "nothing moved with a head: the bones carry nothing";
}

// ---------------------------------------------------------------- the fight

class CreatureFight : public CreatureScene {
protected:
  void SetUp() override {
    CreatureScene::SetUp();
    start(k_arena);
    step(5);
  }
  void axis(const char* name, double value) { ask({{"op", "axis"}, {"name", name}, {"value", value}}); }

  // Turns the rabbit to the ant with the stick, as a player would, until it looks within a few
  // degrees of it; false when it never does.
  bool face_the_ant() {
    for (int frame = 0; frame < 300; ++frame) {
      const Json rabbit = inspect("Rabbit");
      const hv::Vec3 to = position(inspect("SoldierAnt")) - position(rabbit);
      const hv::Vec3 flat = glm::normalize(hv::Vec3(to.x, 0.0f, to.z));
      const Json& r = rabbit["rotation"];
      const float yaw = glm::radians(r[1].get<float>());
      const float dot = std::sin(yaw) * flat.x + std::cos(yaw) * flat.z;
      if (dot > std::cos(glm::radians(6.0f))) {
        axis("Horizontal", 0.0);
        axis("Vertical", 0.0);
        step(10);  // settle
        return true;
      }
      // A light push towards the ant turns the rabbit more than it walks it.
      axis("Horizontal", 0.3 * flat.x);
      axis("Vertical", 0.3 * flat.z);
      step(1);
    }
    return false;
  }

  static constexpr const char* k_ant_bar = "SoldierAnt/HealthCanvas/HealthBar";
};

TEST_F(CreatureFight, TheRabbitBitesTheSoldierAntToDeathAndTheAntsRagdollIsGoneTenSecondsLater) {
  ASSERT_TRUE(face_the_ant());
  const hv::Vec3 ant_at = position(inspect("SoldierAnt"));
  float last = fill(k_ant_bar);
  ASSERT_FLOAT_EQ(last, 1.0f);

  int bites = 0;
  while (inspect("SoldierAnt")["active_self"].get<bool>() && bites < 60) {
    ASSERT_TRUE(ok(ask({{"op", "press"}, {"path", k_attack}})));
    step(2);
    ASSERT_TRUE(ok(ask({{"op", "release"}, {"path", k_attack}})));
    step(4);
    ++bites;
    if (!inspect("SoldierAnt")["active_self"].get<bool>()) break;
    const float now = fill(k_ant_bar);
    EXPECT_LT(now, last) << "bite " << bites << " did not hurt the ant";
    last = now;
  }
  // 100 health, 3 per bite ray and two rays: the ant dies on the bite that takes it below a tenth.
  EXPECT_EQ(bites, 16);
  EXPECT_FALSE(inspect("SoldierAnt")["active_self"].get<bool>());
  EXPECT_LE(fill(k_ant_bar), 0.1f);

  std::vector<std::string> ragdoll = found("name", "SoldierAntRagdoll");
  ASSERT_EQ(ragdoll.size(), 1u);
  EXPECT_LT(glm::length(position(inspect(ragdoll[0])) - ant_at), 0.5f) << "the ragdoll lies where the ant stood";
  // The rabbit's fill is untouched: it bit from beyond the ant's one-unit scanners.
  EXPECT_FLOAT_EQ(fill("Canvas/Screen0_PlayView/HealthBarBack/HealthBar"), 0.5f);

  step(9 * 60);
  EXPECT_EQ(found("name", "SoldierAntRagdoll").size(), 1u) << "the ragdoll stays ten seconds";
  step(60 + 5);
  EXPECT_TRUE(found("name", "SoldierAntRagdoll").empty());
  EXPECT_FALSE(inspect("SoldierAnt")["active_self"].get<bool>());
}

TEST_F(CreatureFight, TheAntsScannersBiteTheRabbitThatWalksUpToIt) {
  const std::string rabbit_bar = "Canvas/Screen0_PlayView/HealthBarBack/HealthBar";
  const float before = fill(rabbit_bar);
  ASSERT_TRUE(face_the_ant());
  axis("Vertical", 1.0);
  int frames = 0;
  while (fill(rabbit_bar) >= before && frames < 300) {
    step(1);
    ++frames;
  }
  axis("Vertical", 0.0);
  EXPECT_LT(fill(rabbit_bar), before) << "the ant never bit";
  // A bite of a few hundredths per touching ray and frame: nothing like a death in that time.
  EXPECT_GT(fill(rabbit_bar), 0.4f);
  EXPECT_FLOAT_EQ(fill(k_ant_bar), 1.0f);
}

// The skirmish: a follower left behind meets a snake: the snake's scanners take the follower as its target and
// strike it on the clip's cooldown, the follower's scan and bites kill the snake, and the follower
// lives through it.
TEST_F(CreatureScene, AFollowerLeftBehindKillsTheSnakeThatHuntsIt) {
  start(k_skirmish);
  const std::string follower_bar = "FollowerRabbit/HealthCanvas/HealthBar";
  int frames = 0;
  while (inspect("Snake")["active_self"].get<bool>() && frames < 60 * 60) {
    step(10);
    frames += 10;
  }
  EXPECT_FALSE(inspect("Snake")["active_self"].get<bool>()) << "the snake still lives after a minute";
  EXPECT_EQ(found("name", "SnakeRagdoll").size(), 1u);
  EXPECT_TRUE(inspect("FollowerRabbit")["active_self"].get<bool>());
  const float left = fill(follower_bar);
  EXPECT_LT(left, 1.0f) << "the snake never struck";
  EXPECT_GT(left, 0.3f) << "a fair fight leaves the follower standing";
  EXPECT_EQ(complaints(), std::vector<std::string>{});
}

// Beside them a scorpion finds a clan rabbit with its scanners and stings it on its cooldown; the clan
// rabbit runs at it but its attack is only a show, so it falls as a ragdoll and the scorpion is unhurt.
TEST_F(CreatureScene, TheScorpionStingsTheClanRabbitItHuntsUntilItFallsAsARagdoll) {
  start(k_skirmish);
  int frames = 0;
  while (inspect("ClanRabbit")["active_self"].get<bool>() && frames < 60 * 60) {
    step(10);
    frames += 10;
  }
  EXPECT_FALSE(inspect("ClanRabbit")["active_self"].get<bool>()) << "the clan rabbit still stands after a minute";
  EXPECT_EQ(found("name", "ClanRagdoll").size(), 1u);
  EXPECT_FLOAT_EQ(fill("Scorpion/HealthCanvas/HealthBar"), 1.0f);
  EXPECT_TRUE(inspect("Scorpion")["active_self"].get<bool>());
  EXPECT_EQ(complaints(), std::vector<std::string>{});
}

}  // namespace

#pragma once
// Scene files written into a temporary scenes/ folder, a world that loads them, and a test
// behaviour with one described field of every kind a scene sets.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"
#include "engine/render/material.hpp"
#include "engine/render/register.hpp"
#include "engine/scene/scene_loader.hpp"
#include "engine/ui/register.hpp"
#include "engine/ui/text.hpp"
#include "support/process.hpp"

namespace scene_test {

/// A behaviour other components point at.
class Den : public hv::Behaviour {
public:
  static void describe(hv::Describer<Den>&) {}
};

class Critter : public hv::Behaviour {
public:
  int Level = 1;
  float Attack_Power = 1.0f;
  float Speed = 1.0f;
  bool Flying = false;
  std::string Title;
  hv::Vec3 Offset{0.0f};
  hv::Quat Facing = hv::k_identity;
  hv::Ref<hv::GameObject> Target;
  hv::Ref<hv::GameObject> Ragdoll;
  hv::Ref<hv::Text> Label;
  hv::Ref<Den> Home;
  std::vector<hv::Ref<hv::GameObject>> Stops;
  hv::Ref<hv::Material> Skin;
  int maxhealth = 10;

  // Counts every critter's awake, so a test can show that a scene woke nobody.
  static inline int awakes = 0;
  void awake() override { ++awakes; }

  static void describe(hv::Describer<Critter>& d) {
    d.field("Level", &Critter::Level).range(1, 99);
    d.field("Attack_Power", &Critter::Attack_Power);
    d.field("Speed", &Critter::Speed).positive();
    d.field("Flying", &Critter::Flying);
    d.field("Title", &Critter::Title);
    d.field("Offset", &Critter::Offset);
    d.field("Facing", &Critter::Facing);
    d.field("Target", &Critter::Target);
    d.field("Ragdoll", &Critter::Ragdoll);
    d.field("Label", &Critter::Label);
    d.field("Home", &Critter::Home);
    d.field("Stops", &Critter::Stops);
    d.field("Skin", &Critter::Skin);
    d.field("maxhealth", &Critter::maxhealth);
    d.validate([](const Critter& c) {
      if (c.maxhealth > 0) return hv::Status();
      return hv::Status::failure("maxhealth must be greater than 0, got " + std::to_string(c.maxhealth));
    });
    // Mistakes the critter copes with: logged, and the scene loads.
    d.warn([](const Critter& c, std::vector<std::string>& warnings) {
      if (c.Attack_Power < 0.0f) warnings.push_back("Attack_Power is negative: its bites heal");
      if (c.Flying && c.Level < 5) warnings.push_back("a flying critter below level 5 never lands");
    });
  }
};

inline void register_types() {
  hv::register_ui_types();
  hv::register_render_types();
  hv::ClassRegistry::instance().add<Den>("Den");
  hv::ClassRegistry::instance().add<Critter>("Critter");
}

/// A temporary scenes/ folder and a world whose scene source reads it.
class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    register_types();
    Critter::awakes = 0;
    hv::set_log_to_stderr(false);
  }
  void TearDown() override { hv::set_log_to_stderr(true); }

  std::filesystem::path scenes() const { return m_dir.path() / "scenes"; }

  void write(const std::string& name, std::string_view text) const {
    test_support::write_file(scenes() / name, std::string(text));
  }
  /// Writes build.json listing `files` by build index.
  void write_build_list(std::initializer_list<std::string_view> files) const {
    hv::Json list = hv::Json::array();
    for (auto f : files) list.push_back(std::string(f));
    write("build.json", hv::Json{{"format", 1}, {"scenes", list}}.dump());
  }
  /// Points the world at the folder; false when its build list is bad.
  bool attach_scenes() {
    auto loader = std::make_unique<hv::SceneLoader>(scenes());
    bool ok = loader->ok();
    world.set_scene_source(std::move(loader));
    return ok;
  }
  /// Makes `text` the only scene (scenes/scene.json) and loads it; the error lines go to `error`.
  bool load(std::string_view text) {
    write("scene.json", text);
    write_build_list({"scene.json"});
    attach_scenes();
    return (error = world.load_scene_now(0).text()).empty();
  }

  hv::GameObject& object(std::string_view path) const {
    hv::GameObject* g = world.resolve_path(path);
    if (g == nullptr) throw std::runtime_error("no object at " + std::string(path));
    return *g;
  }
  template <class T>
  T& component(std::string_view path) const {
    T* c = object(path).get_component<T>();
    if (c == nullptr) throw std::runtime_error("no component on " + std::string(path));
    return *c;
  }

  test_support::TempDir m_dir;
  hv::World world;
  std::string error;
};

}  // namespace scene_test

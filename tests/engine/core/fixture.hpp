#pragma once
// A world and a recording behaviour: every hook appends "Object.hook" to one journal, so a test
// reads back the order in which the engine called them. Actions hung on a recorder run inside
// its hooks, which is how a test makes one behaviour act on another mid-frame.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/world.hpp"

namespace core_test {

/// Every hook of every recorder, in call order, as "Object.hook".
inline std::vector<std::string>& journal() {
  static std::vector<std::string> entries;
  return entries;
}

/// Names of the objects whose recorders got `hook`, in call order (from entry `from` on).
inline std::vector<std::string> calls(std::string_view hook, std::size_t from = 0) {
  std::vector<std::string> names;
  const auto& all = journal();
  for (std::size_t i = from; i < all.size(); ++i) {
    std::string_view e = all[i];
    auto dot = e.rfind('.');
    if (dot != std::string_view::npos && e.substr(dot + 1) == hook) names.emplace_back(e.substr(0, dot));
  }
  return names;
}

/// The journal from entry `from` on, leaving out the entries of `hook` (fixed_update falls in
/// some frames and not others at 60 frames per second; most tests do not care).
inline std::vector<std::string> entries_without(std::string_view hook, std::size_t from = 0) {
  std::vector<std::string> out;
  const auto& all = journal();
  for (std::size_t i = from; i < all.size(); ++i) {
    std::string_view e = all[i];
    auto dot = e.rfind('.');
    if (dot == std::string_view::npos || e.substr(dot + 1) != hook) out.push_back(all[i]);
  }
  return out;
}

/// The journal from entry `from` on.
inline std::vector<std::string> entries_since(std::size_t from) {
  const auto& all = journal();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

/// Sets a flag when it dies; a routine keeps one on its frame to show the frame was destroyed.
class Guard {
public:
  explicit Guard(bool& flag) : m_flag(&flag) {}
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  ~Guard() { *m_flag = true; }

private:
  bool* m_flag;
};

class Recorder : public hv::Behaviour {
public:
  using Action = std::function<void(Recorder&)>;
  // Run after the hook is journalled. Not fields: a copy starts without them.
  Action awake_do, enable_do, start_do, fixed_do, update_do, late_do, disable_do, destroy_do;

  hv::Ref<hv::GameObject> target;
  hv::Ref<Recorder> buddy;
  std::vector<hv::Ref<hv::GameObject>> stops;
  int pings = 0;
  float fixed_dt_seen = -1.0f;
  float update_dt_seen = -1.0f;

  // Routine probes: `fire_done` is set when Waitforfire ran to its end, `fire_guard_gone` when its
  // frame was destroyed (finished or cancelled).
  bool fire_done = false;
  bool fire_guard_gone = false;

  void awake() override { note("awake", awake_do); }
  void on_enable() override { note("on_enable", enable_do); }
  void start() override { note("start", start_do); }
  void fixed_update() override {
    fixed_dt_seen = world().time().delta_time();
    note("fixed_update", fixed_do);
  }
  void update() override {
    update_dt_seen = world().time().delta_time();
    note("update", update_do);
  }
  void late_update() override { note("late_update", late_do); }
  void on_disable() override { note("on_disable", disable_do); }
  void on_destroy() override { note("on_destroy", destroy_do); }

  void ping() {
    ++pings;
    note("ping", {});
  }
  void pong() { note("pong", {}); }

  hv::Routine Waitforfire() {
    Guard guard(fire_guard_gone);
    note("fire_begin", {});
    co_await hv::wait_seconds(1.0f);
    fire_done = true;
    note("fire_end", {});
  }

  static void describe(hv::Describer<Recorder>& d) {
    d.field("target", &Recorder::target);
    d.field("buddy", &Recorder::buddy);
    d.field("stops", &Recorder::stops);
    d.field("pings", &Recorder::pings);
    d.method("ping", &Recorder::ping);
    d.method("pong", &Recorder::pong);
    d.method("Waitforfire", &Recorder::Waitforfire);
  }

private:
  void note(std::string_view hook, const Action& action) {
    journal().push_back(game_object().name() + "." + std::string(hook));
    if (action) action(*this);
  }
};

/// A behaviour with no per-frame hook, for type look-ups.
class Marker : public hv::Behaviour {
public:
  static void describe(hv::Describer<Marker>&) {}
};

inline void register_types() {
  hv::ClassRegistry::instance().add<Recorder>("Recorder");
  hv::ClassRegistry::instance().add<Marker>("Marker");
}

/// Builds scenes with callbacks: scene i runs builders[i] while the world is staging.
class TestScenes final : public hv::SceneSource {
public:
  using Builder = std::function<bool(hv::World&, std::string&)>;
  std::vector<Builder> builders;

  int scene_count() const override { return static_cast<int>(builders.size()); }
  hv::Status build(int index, hv::World& world) override {
    world.set_staged_name("scene" + std::to_string(index));
    std::string error;
    if (builders[static_cast<std::size_t>(index)](world, error)) return {};
    return hv::Status::failure(std::move(error));
  }
};

class CoreTest : public ::testing::Test {
protected:
  CoreTest() {
    register_types();
    journal().clear();
    hv::set_log_to_stderr(false);  // refusals are expected here; tests read them through LogCapture
  }
  ~CoreTest() override { hv::set_log_to_stderr(true); }

  /// A new object named `name` (under `parent`, or a root) carrying a recorder.
  Recorder& spawn(std::string_view name, hv::GameObject* parent = nullptr) {
    auto& go = world.create_object(name, parent ? &parent->transform() : nullptr);
    return go.add_component<Recorder>();
  }
  /// The same on an object that is inactive from the start, so its recorder has not awoken.
  Recorder& spawn_inactive(std::string_view name, hv::GameObject* parent = nullptr) {
    auto& go = world.create_object(name, parent ? &parent->transform() : nullptr);
    go.set_active(false);
    return go.add_component<Recorder>();
  }

  /// Builds a scene as a scene file loads: staged objects first, then one commit that wakes them.
  void build_scene(const std::function<void()>& make, int build_index = 0) {
    world.begin_staging();
    make();
    world.commit_staging(build_index, "scene");
  }

  /// Attaches a scene source with these builders and returns it (the world owns it).
  TestScenes& scenes(std::vector<TestScenes::Builder> builders) {
    auto source = std::make_unique<TestScenes>();
    source->builders = std::move(builders);
    TestScenes& ref = *source;
    world.set_scene_source(std::move(source));
    return ref;
  }

  hv::World world;
};

inline ::testing::AssertionResult near(hv::Vec3 actual, hv::Vec3 expected, float tolerance = 1e-4f) {
  if (glm::length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

/// Same rotation (q and -q alike), judged by where both send two axes.
inline ::testing::AssertionResult same_rotation(hv::Quat actual, hv::Quat expected, float tolerance = 1e-4f) {
  for (hv::Vec3 axis : {hv::k_right, hv::k_up}) {
    auto result = near(actual * axis, expected * axis, tolerance);
    if (!result) return result << " (rotating axis " << axis.x << "," << axis.y << "," << axis.z << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace core_test

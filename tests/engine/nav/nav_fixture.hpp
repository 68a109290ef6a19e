#pragma once
// A small world for navigation tests: a 40 x 40 ground with its top at y = 0 and, in the middle,
// a 4 x 2 x 4 box (x and z in [-2, 2]) that paths must go round.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/world.hpp"
#include "engine/nav/nav_geometry.hpp"
#include "engine/nav/nav_mesh.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/nav/nav_system.hpp"
#include "support/temp_dir.hpp"

namespace hv::test {

inline constexpr float k_box_half = 2.0f;

inline NavGeometry ground_with_box(Vec3 box_center = {0.0f, 1.0f, 0.0f}) {
  NavGeometry g;
  g.add_box({0.0f, -0.5f, 0.0f}, {20.0f, 0.5f, 20.0f});
  g.add_box(box_center, {k_box_half, 1.0f, k_box_half});
  return g;
}

inline std::unique_ptr<NavMesh> build_or_fail(const NavGeometry& geometry, const NavMeshSettings& settings = {}) {
  NavMeshResult result = NavMesh::build(geometry, settings);
  EXPECT_TRUE(result) << result.text();
  return result ? std::move(result).value() : nullptr;
}

/// Whether a point at ground level lies inside the box grown by `margin`.
inline bool inside_box(Vec3 p, float margin) {
  return std::fabs(p.x) < k_box_half + margin && std::fabs(p.z) < k_box_half + margin;
}

inline float flat_distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

/// A world with a navigation system on the ground-with-box mesh.
struct NavWorld {
  World world;
  NavSystem nav{world};

  NavWorld() {
    std::string error;
    EXPECT_TRUE((error = nav.build(ground_with_box(), NavMeshSettings{}).text()).empty()) << error;
  }

  NavMeshAgent& agent_at(Vec3 position, std::string_view name = "Walker") {
    GameObject& go = world.create_object(name);
    go.transform().set_position(position);
    return go.add_component<NavMeshAgent>();
  }

  /// Steps until the agent arrives (has a path and stands still) or `seconds` pass; returns frames run.
  int walk(NavMeshAgent& agent, float seconds) {
    const int frames = static_cast<int>(seconds * 60.0f);
    for (int i = 0; i < frames; ++i) {
      world.step();
      if (agent.has_path() && glm::length(agent.velocity()) == 0.0f && i > 0) return i + 1;
    }
    return frames;
  }
};

using test_support::TempDir;

}  // namespace hv::test

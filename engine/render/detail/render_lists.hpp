#pragma once
// Renderer-internal: the components a renderer draws, each a member while it is active and enabled
// (their enable hooks join, their disable and destroy hooks leave), so a frame never scans the world.

#include <cstdint>

#include "engine/core/component_list.hpp"
#include "engine/render/light.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/particle_effect.hpp"

namespace hv::detail {

struct RenderLists {
  ComponentList<MeshRenderer> meshes;
  // Static scenery (static_batch when enabled), kept apart so a frame does not visit it; the count
  // changes with every join or leave, which is when the batches are merged again.
  ComponentList<MeshRenderer> static_meshes;
  std::uint64_t static_changes = 0;
  ComponentList<ParticleEffect> effects;
  ComponentList<Light> lights;
  ComponentList<Environment> environments;
};

/// The lists of the renderer attached to `world`, or null (headless runs draw nothing).
RenderLists* render_lists(const World& world);

}  // namespace hv::detail

#pragma once
// Draws a built-in mesh with a list of materials; code may swap the first material at any time.

#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/material.hpp"

namespace hv {

namespace detail {
class ScenePass;
}

class MeshRenderer : public Component {
public:
  std::string mesh = "box";  ///< Built-in mesh name: box, sphere, capsule, cylinder, plane, or a model name.
  std::vector<Ref<Material>> materials;
  bool cast_shadows = true;
  /// Static scenery (trees, rocks, ground cover): merged with the other static renderers of its
  /// look when the scene's first frame is drawn, and drawn as part of that merged mesh. It must
  /// not move afterwards (the merged copy keeps its first pose); turning it off or on, destroying
  /// it or swapping its material merges the set again, and so does turning this flag on or off.
  /// Its mesh name is read when the set is merged.
  bool static_batch = false;

  /// The first material, or null.
  Material* material() const { return materials.empty() ? nullptr : materials.front().get(); }
  /// Replaces the first material (adds one when the list is empty).
  void set_material(Material* m) {
    if (materials.empty()) materials.emplace_back(m);
    else materials.front() = Ref<Material>(m);
  }

  /// Joins the world's renderer while active and enabled.
  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override { on_disable(); }

  static void describe(Describer<MeshRenderer>& d) {
    d.field("mesh", &MeshRenderer::mesh);
    d.field("materials", &MeshRenderer::materials);
    d.field("cast_shadows", &MeshRenderer::cast_shadows);
    d.field("static_batch", &MeshRenderer::static_batch);
  }

private:
  friend class detail::ScenePass;
  // The renderer's uploaded mesh for `mesh`, checked against the name on every use, so a renamed
  // mesh is looked up again and a frame does no search.
  mutable const void* m_gpu_mesh = nullptr;
};

}  // namespace hv

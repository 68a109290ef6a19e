#pragma once
// A skinned model on an object: the renderer draws it with a joint-matrix palette (in the lit and
// the shadow pass); the AnimationSystem poses it in step 7, after the animators and clip players.
//
// - `model` names an asset: <model directory>/<model>.glb (set_model_directory; by default the
//   game's assets folder, or HOPVALE_MODELS_DIR). Each file is read once per process and shared;
//   a file that cannot be read is logged once and the object draws nothing.
// - The skeleton's joints are child objects named as the bones, nested as the bones are (a root
//   bone is a child of this object), built on first posing or by build_skeleton(). Existing
//   children of those names are reused, so a copied object keeps one skeleton. Every frame the
//   sampled pose is written into their local transforms, so other code hangs things off named
//   bones and reads the pose bone by bone.
// - The clip is chosen by name by the object's Animator (layer 0: the current state's clip and,
//   during a cross-fade, the next state's, blended by the fade's progress) or else by its Animation
//   (the two heaviest playing clips, blended by their weights normalised to one). A name the model
//   has no clip for poses the rest pose in its place (logged once). With neither component the
//   model stands in its rest pose.
// - A clip is sampled at the state's normalised time (its fraction, for a looping state) times the
//   model clip's duration, or at the Animation's sample time: a clip's length in a controller or a
//   clip player need not equal the file's.
// - The palette is built from the sampled pose, not read back from the joint objects.
// Pose buffers are sized when the model loads: a running scene allocates nothing here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/model/skinned_model.hpp"

namespace hv {

/// The folder skinned models are read from.
void set_model_directory(std::filesystem::path directory);
const std::filesystem::path& model_directory();
/// The model of this asset name, read on first use and kept for the process; null (logged once)
/// when the file is missing or refused.
std::shared_ptr<const SkinnedModel> find_skinned_model(std::string_view name);

class SkinnedMeshRenderer final : public Component {
public:
  std::string model;          ///< Asset name, e.g. "rabbit".
  Vec4 color{1.0f};           ///< Multiplies the model's vertex colours.
  float smoothness = 0.2f;
  bool cast_shadows = true;

  /// The loaded model, or null.
  const SkinnedModel* skinned_model() const { return m_model.get(); }
  /// The same, shared (the renderer keeps it while the model is uploaded).
  const std::shared_ptr<const SkinnedModel>& shared_model() const { return m_model; }
  /// Model space of this object: palette[i] = joint world (under the skeleton base) * inverse bind.
  std::span<const Mat4> palette() const { return m_palette; }
  /// Changes whenever the pose is written (the shadow map is drawn again only then).
  std::uint64_t pose_serial() const { return m_pose_serial; }
  /// Builds (or finds) the joint objects now; false without a model.
  bool build_skeleton();
  /// The joint object of this bone, or null.
  GameObject* joint(std::string_view bone) const;
  /// Samples the clips chosen by the Animator or Animation and writes the pose (the AnimationSystem
  /// calls it each frame).
  void update_pose();

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override { on_disable(); }

  static void describe(Describer<SkinnedMeshRenderer>& d) {
    d.field("model", &SkinnedMeshRenderer::model);
    d.field("color", &SkinnedMeshRenderer::color);
    d.field("smoothness", &SkinnedMeshRenderer::smoothness);
    d.field("cast_shadows", &SkinnedMeshRenderer::cast_shadows);
  }

private:
  bool load();
  // Samples clip `name` at `seconds` (or `normalized` x duration when seconds < 0) into `out`.
  void sample(std::string_view name, float seconds, std::span<JointPose> out);
  void warn_once(std::string_view clip);

  std::shared_ptr<const SkinnedModel> m_model;
  std::string m_loaded;  // the name m_model was loaded for
  std::vector<JointPose> m_pose, m_other;
  std::vector<Mat4> m_palette;
  std::vector<Ref<GameObject>> m_joints;
  std::vector<std::string> m_warned;
  JointPose m_base;  // the skeleton base as a transform, applied to the root joints
  std::uint64_t m_pose_serial = 0;
  bool m_failed = false;
  bool m_at_rest = false;  // the joints hold the rest pose already
};

}  // namespace hv

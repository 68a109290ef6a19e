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
// - `animator` and `animation` name the components that choose the clips when they sit on
//   another object (a creature's controller on its root or its rig); left null, the ones on this
//   object serve.
// - A state or clip name becomes a model clip name through `clip_names` (the first entry whose
//   `from` is the name), else it is the model's clip of the same name, else of the same name in
//   another case ("Walk" plays "walk").
// - The palette is built from the sampled pose, not read back from the joint objects, except for
//   a model that follows bodies:
// - `follow` binds bones to objects (a ragdoll's bodies). A model with any binding plays no clip:
//   at its first posing each bound bone keeps the offset it has then to its object (so a ragdoll
//   copied in the live pose starts in it), and from then on every frame a bound bone takes its
//   object's world pose times that offset (bind_followers() keeps the offsets at once, as a ragdoll
//   copied between frames needs before its bodies move), an unbound bone keeps its pose relative to its parent,
//   and the palette is read back from the joint objects. A binding to a missing bone or object
//   does nothing. A ragdoll that dies in a live pose binds in its rest pose (as authored), takes
//   the live pose into its bones, then place_followers() carries the bodies into it.
// - `attach` hangs objects off bones (a mouth's strike point, a health bar over the head): at the
//   first posing each keeps the pose it has then relative to its bone, and after every posing it
//   takes that pose again from the bone (its position only, when `rotate` is false). An object
//   that is missing, or a bone the model lacks, is skipped.
// - A skeleton built by build_skeleton() stands in the last pose sampled (the rest pose before the
//   first), so a copy's bones can be posed bone by bone before it is first drawn.
// Pose buffers are sized when the model loads: a running scene allocates nothing here.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/model/skinned_model.hpp"

namespace hv {

/// One entry of SkinnedMeshRenderer::clip_names: {"from": "Walk", "to": "walk"}.
struct SkinClipName {
  std::string from;  ///< A state or clip name as the Animator or Animation knows it.
  std::string to;    ///< The model's clip played for it.
};

template <>
struct ValueTraits<SkinClipName> {
  static constexpr std::string_view type_name = "a clip name";
  static Json to_json(const SkinClipName& name);
  static Status from_json(const Json& j, SkinClipName& out, const RefResolver& resolver);
};

/// One entry of SkinnedMeshRenderer::follow: {"bone": "head", "object": "Head"}.
struct SkinBoneFollow {
  std::string bone;
  Ref<GameObject> object;
};

template <>
struct ValueTraits<SkinBoneFollow> {
  static constexpr std::string_view type_name = "a bone binding";
  static Json to_json(const SkinBoneFollow& follow);
  static Status from_json(const Json& j, SkinBoneFollow& out, const RefResolver& resolver);
  static void copy(const SkinBoneFollow& from, SkinBoneFollow& to, const RefRemap& remap);
};

/// One entry of SkinnedMeshRenderer::attach: {"bone": "head", "object": "HealthCanvas", "rotate": false}.
struct SkinAttachment {
  std::string bone;
  Ref<GameObject> object;
  bool rotate = true;  ///< Turns with the bone too; false: only carried along.
};

template <>
struct ValueTraits<SkinAttachment> {
  static constexpr std::string_view type_name = "a bone attachment";
  static Json to_json(const SkinAttachment& attachment);
  static Status from_json(const Json& j, SkinAttachment& out, const RefResolver& resolver);
  static void copy(const SkinAttachment& from, SkinAttachment& to, const RefRemap& remap);
};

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
  Ref<Animator> animator;    ///< Chooses the clips; null: the Animator on this object.
  Ref<Animation> animation;  ///< Chooses the clips without an Animator; null: the one on this object.
  std::vector<SkinClipName> clip_names;  ///< State or clip names to model clip names.
  std::vector<SkinBoneFollow> follow;    ///< Bones that follow objects (a ragdoll's bodies).
  std::vector<SkinAttachment> attach;    ///< Objects that bones carry.

  /// The loaded model, or null.
  const SkinnedModel* skinned_model() const { return m_model.get(); }
  /// The same, shared (the renderer keeps it while the model is uploaded).
  const std::shared_ptr<const SkinnedModel>& shared_model() const { return m_model; }
  /// Model space of this object: palette[i] = joint world (under the skeleton base) * inverse bind.
  /// Worked out from the pose on the first read after it changed: a frame nothing draws (headless
  /// play, a creature out of view) never pays for it. Game thread only, as the pose is.
  std::span<const Mat4> palette() const;
  /// Changes whenever the pose is written (the shadow map is drawn again only then).
  std::uint64_t pose_serial() const { return m_pose_serial; }
  /// Builds (or finds) the joint objects now; false without a model.
  bool build_skeleton();
  /// The joint object of this bone, or null.
  GameObject* joint(std::string_view bone) const;
  /// Keeps each bound bone's present offset to its object (see `follow`); false without a skeleton.
  bool bind_followers();
  /// Moves each bound object to where its kept offset puts it from its bone's present pose (its
  /// position and rotation; its scale stays), so bodies bound in the rest pose start in the pose
  /// the bones were given since; false before bind_followers().
  bool place_followers();
  /// The model's clip that a state or clip name plays (see clip_names), or null (also without a model).
  const SkinClip* clip_for(std::string_view name) const;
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
    d.field("animator", &SkinnedMeshRenderer::animator);
    d.field("animation", &SkinnedMeshRenderer::animation);
    d.field("clip_names", &SkinnedMeshRenderer::clip_names);
    d.field("follow", &SkinnedMeshRenderer::follow);
    d.field("attach", &SkinnedMeshRenderer::attach);
  }

private:
  bool load();
  // Samples clip `name` at `seconds` (or `normalized` x duration when seconds < 0) into `out`.
  void sample(std::string_view name, float seconds, std::span<JointPose> out);
  void warn_once(std::string_view clip);
  // Poses the bones from the objects they follow and reads the palette back.
  void follow_bodies();
  // Writes m_pose into the joint objects.
  void write_joints();
  // Fills m_joint_transforms from m_joints unless no object was invalidated since it last did;
  // true when every joint object lives.
  bool resolve_joints();
  // Moves the attached objects with their bones.
  void carry_attachments();

  std::shared_ptr<const SkinnedModel> m_model;
  std::string m_loaded;  // the name m_model was loaded for
  std::vector<JointPose> m_pose, m_other;
  mutable std::vector<Mat4> m_palette;
  mutable bool m_palette_stale = false;  // m_pose changed since m_palette was worked out
  std::vector<Ref<GameObject>> m_joints;
  // The joints' transforms as resolved from m_joints, good while the world's registry invalidates
  // nothing (m_resolved_at): a frame poses the skeleton without a handle look-up per joint.
  std::vector<Transform*> m_joint_transforms;
  std::uint64_t m_resolved_at = 0;
  bool m_resolved = false;
  bool m_all_joints = false;
  std::vector<Mat4> m_follow_offsets;  // per joint: inverse(object world) * bone world
  std::vector<int> m_follow_of;        // per joint: index into `follow`, or -1
  bool m_following = false;            // offsets captured
  struct Carried {
    bool bound = false;
    Vec3 position{0.0f};  // in the bone's space
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  std::vector<Carried> m_carried;  // one per `attach` entry
  std::vector<std::string> m_warned;
  JointPose m_base;  // the skeleton base as a transform, applied to the root joints
  std::uint64_t m_pose_serial = 0;
  bool m_failed = false;
  bool m_at_rest = false;  // the joints hold the rest pose already
};

}  // namespace hv

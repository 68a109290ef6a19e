/*
 * Poses a skinned model frame by frame and keeps its joint objects and matrix palette in step.
 * update_pose() drives it: load() takes a shared model from a process-wide cache and sizes the
 * buffers, build_skeleton() finds or creates the joint objects, then clips are sampled into m_pose
 * and write_joints() copies that out. With `follow` entries, follow_bodies() takes the pose from
 * bound objects instead and fills the palette at once; otherwise palette() computes it on demand.
 * The per-joint vectors share the model's joint index, with parents before children.
 */
#include "engine/anim/skinned_mesh_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/anim/animation.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"
#include "engine/core/world.hpp"

namespace hv {
namespace {

std::filesystem::path initial_model_directory() {
  // A variable that is set but empty counts as unset, so the build's default or "assets" still
  // applies.
  if (const char* env = std::getenv("HOPVALE_MODELS_DIR"); env != nullptr && *env != '\0') return env;
#ifdef HOPVALE_DEFAULT_MODEL_DIR
  return HOPVALE_DEFAULT_MODEL_DIR;
#else
  return "assets";
#endif
}

std::filesystem::path& directory_setting() {
  // The environment is read once, at the first use of the setting; changing the variable later has
  // no effect, while set_model_directory() does.
  static std::filesystem::path directory = initial_model_directory();
  return directory;
}

// Keyed by name and directory together, so after a change of directory the same name is read again
// from the new place.
struct CachedModel {
  std::string name;
  std::filesystem::path directory;
  std::shared_ptr<const SkinnedModel> model;  // null when the file was refused
};

std::vector<CachedModel>& model_cache() {
  static std::vector<CachedModel> cache;
  return cache;
}

// A transform's matrix as translation, rotation and scale (no shear: the skeleton base is an
// armature object's own transform).
JointPose decompose(const Mat4& m) {
  JointPose p;
  p.translation = Vec3(m[3]);
  p.scale = Vec3(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])), glm::length(Vec3(m[2])));
  glm::mat3 r(1.0f);
  // An axis of zero length stays zero instead of being divided by its length, which would put NaN
  // into the rotation.
  for (int c = 0; c < 3; ++c) r[c] = p.scale[c] > 0.0f ? Vec3(m[c]) / p.scale[c] : Vec3(0.0f);
  // A quaternion cannot hold a mirror, so a negative determinant is moved into the x scale. Scale
  // (1, -2, 1) comes back as (-1, 2, 1) with a half turn about z, which is the same matrix.
  if (glm::determinant(r) < 0.0f) {
    p.scale.x = -p.scale.x;
    r[0] = -r[0];
  }
  p.rotation = normalized(glm::quat_cast(r));
  return p;
}

// The time within a clip of this normalised time: a looping state's grows past 1, so its fraction.
float clip_fraction(float normalized_time) {
  if (!std::isfinite(normalized_time)) return 0.0f;
  // Exactly 1 stays 1, so a clip stopped at its end shows its last moment instead of wrapping to
  // its first. Past 1 the whole cycles drop out: 2.25 gives 0.25.
  if (normalized_time <= 1.0f) return std::max(normalized_time, 0.0f);
  return normalized_time - std::floor(normalized_time);
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Status read_string_key(const Json& j, std::string_view key, std::string& out, const RefResolver& resolver) {
  if (Status read = ValueTraits<std::string>::from_json(j, out, resolver); !read)
    return Status::failure(std::string(key) + ": " + read.error().message);
  return {};
}

}  // namespace

Json ValueTraits<SkinClipName>::to_json(const SkinClipName& name) {
  Json j = Json::object();
  j["from"] = name.from;
  j["to"] = name.to;
  return j;
}

Status ValueTraits<SkinClipName>::from_json(const Json& j, SkinClipName& out, const RefResolver& resolver) {
  if (!j.is_object()) return Status::failure(std::string("expected a clip name object, got ") + std::string(detail::json_type_name(j)));
  // Parsed into a local and moved out at the end, so `out` is untouched when a key fails.
  SkinClipName name;
  for (auto it = j.begin(); it != j.end(); ++it) {
    Status read;
    if (it.key() == "from") read = read_string_key(*it, "from", name.from, resolver);
    else if (it.key() == "to") read = read_string_key(*it, "to", name.to, resolver);
    else return Status::failure(it.key() + ": unknown key");
    if (!read) return read;
  }
  // Catches a missing key as well as an empty string, since both leave the field empty.
  if (name.from.empty() || name.to.empty()) return Status::failure("a clip name needs \"from\" and \"to\"");
  out = std::move(name);
  return {};
}

namespace {

// Reads `key` if it is one of the "bone" and "object" keys every bone entry has; false when it is neither.
bool read_bone_entry_key(const std::string& key, const Json& value, std::string& bone, Ref<GameObject>& object,
                         const RefResolver& resolver, Status& read) {
  // The return value tells whether the key was known, `read` whether its value parsed; callers
  // have to check both.
  if (key == "bone") {
    read = read_string_key(value, "bone", bone, resolver);
  } else if (key == "object") {
    read = ValueTraits<Ref<GameObject>>::from_json(value, object, resolver);
    if (!read) read = Status::failure("object: " + read.error().message);
  } else {
    return false;
  }
  return true;
}

}  // namespace

Json ValueTraits<SkinBoneFollow>::to_json(const SkinBoneFollow& follow) {
  Json j = Json::object();
  j["bone"] = follow.bone;
  j["object"] = ValueTraits<Ref<GameObject>>::to_json(follow.object);
  return j;
}

Status ValueTraits<SkinBoneFollow>::from_json(const Json& j, SkinBoneFollow& out, const RefResolver& resolver) {
  if (!j.is_object()) return Status::failure(std::string("expected a bone binding object, got ") + std::string(detail::json_type_name(j)));
  SkinBoneFollow follow;
  for (auto it = j.begin(); it != j.end(); ++it) {
    Status read;
    if (!read_bone_entry_key(it.key(), *it, follow.bone, follow.object, resolver, read)) return Status::failure(it.key() + ": unknown key");
    if (!read) return read;
  }
  // Only the bone is required. An entry without an object loads and is then skipped when bones are
  // bound.
  if (follow.bone.empty()) return Status::failure("bone: a binding needs a bone");
  out = std::move(follow);
  return {};
}

void ValueTraits<SkinBoneFollow>::copy(const SkinBoneFollow& from, SkinBoneFollow& to, const RefRemap& remap) {
  to.bone = from.bone;
  // The reference goes through the remap rather than plain assignment, so a copied binding can
  // point at the copied object.
  ValueTraits<Ref<GameObject>>::copy(from.object, to.object, remap);
}

Json ValueTraits<SkinAttachment>::to_json(const SkinAttachment& attachment) {
  Json j = Json::object();
  j["bone"] = attachment.bone;
  j["object"] = ValueTraits<Ref<GameObject>>::to_json(attachment.object);
  j["rotate"] = attachment.rotate;
  return j;
}

Status ValueTraits<SkinAttachment>::from_json(const Json& j, SkinAttachment& out, const RefResolver& resolver) {
  if (!j.is_object()) return Status::failure(std::string("expected a bone attachment object, got ") + std::string(detail::json_type_name(j)));
  SkinAttachment attachment;
  for (auto it = j.begin(); it != j.end(); ++it) {
    Status read;
    // Tried before the shared keys; when absent, `rotate` keeps its default of true.
    if (it.key() == "rotate") {
      read = ValueTraits<bool>::from_json(*it, attachment.rotate, resolver);
      if (!read) read = Status::failure("rotate: " + read.error().message);
    } else if (!read_bone_entry_key(it.key(), *it, attachment.bone, attachment.object, resolver, read)) {
      return Status::failure(it.key() + ": unknown key");
    }
    if (!read) return read;
  }
  if (attachment.bone.empty()) return Status::failure("bone: an attachment needs a bone");
  out = std::move(attachment);
  return {};
}

void ValueTraits<SkinAttachment>::copy(const SkinAttachment& from, SkinAttachment& to, const RefRemap& remap) {
  to.bone = from.bone;
  to.rotate = from.rotate;
  ValueTraits<Ref<GameObject>>::copy(from.object, to.object, remap);
}

// Affects later look-ups only: a renderer that has loaded its model keeps it until its `model`
// name changes.
void set_model_directory(std::filesystem::path directory) { directory_setting() = std::move(directory); }

const std::filesystem::path& model_directory() { return directory_setting(); }

std::shared_ptr<const SkinnedModel> find_skinned_model(std::string_view name) {
  const std::filesystem::path& directory = model_directory();
  for (const CachedModel& c : model_cache())
    if (c.name == name && c.directory == directory) return c.model;
  CachedModel entry{std::string(name), directory, nullptr};
  SkinnedModelResult result = load_skinned_model((directory / (entry.name + ".glb")).string());
  if (result) entry.model = std::make_shared<const SkinnedModel>(std::move(result.model));
  else log_warning("anim: the skinned model \"", name, "\" is not drawn: ", result.error);
  // A refused file is stored too, with a null model, so it is neither read nor logged again for
  // this name and directory.
  model_cache().push_back(entry);
  return entry.model;
}

bool SkinnedMeshRenderer::load() {
  if (m_model != nullptr && m_loaded == model) return true;
  // Remembers a name that failed, so a missing model costs one comparison per frame until `model`
  // is changed. An empty name ends here too, without a log line.
  if (m_failed && m_loaded == model) return false;
  m_loaded = model;
  m_model = model.empty() ? nullptr : find_skinned_model(model);
  // Drops the references, not the objects; the size mismatch this leaves makes build_skeleton()
  // look the joints up again.
  m_joints.clear();
  m_resolved = false;
  m_failed = m_model == nullptr;
  if (m_failed) return false;
  const std::size_t n = m_model->joints.size();
  m_pose.resize(n);
  m_other.resize(n);
  m_palette.resize(n);
  m_joints.reserve(n);
  m_joint_transforms.reserve(n);
  m_follow_offsets.assign(n, Mat4(1.0f));
  m_follow_of.assign(n, -1);
  // Offsets kept for an earlier model mean nothing for these joints, so the next following frame
  // binds afresh; the attachments below are likewise captured anew.
  m_following = false;
  m_carried.assign(attach.size(), Carried{});
  m_base = decompose(m_model->skeleton_base);
  // Gives m_pose valid content before any clip is sampled, because build_skeleton() writes it to
  // the joints straight away.
  rest_pose(*m_model, m_pose);
  m_palette_stale = true;
  ++m_pose_serial;
  return true;
}

bool SkinnedMeshRenderer::resolve_joints() {
  const std::uint64_t now = registry().invalidations();
  if (m_resolved && m_resolved_at == now) return m_all_joints;
  m_joint_transforms.resize(m_joints.size());
  m_all_joints = true;
  for (std::size_t i = 0; i < m_joints.size(); ++i) {
    GameObject* object = m_joints[i].get();
    // A destroyed joint leaves a null slot, which write_joints() skips and build_skeleton() takes
    // as its cue to find or create the whole skeleton again.
    m_joint_transforms[i] = object != nullptr ? &object->transform() : nullptr;
    m_all_joints = m_all_joints && object != nullptr;
  }
  m_resolved = true;
  m_resolved_at = now;
  return m_all_joints;
}

bool SkinnedMeshRenderer::build_skeleton() {
  if (!load()) return false;
  const std::vector<SkeletonJoint>& joints = m_model->joints;
  if (m_joints.size() == joints.size() && resolve_joints()) return true;
  m_joints.clear();
  m_resolved = false;
  // Without this a model already at rest would return early from update_pose() and skip the new
  // joint objects.
  m_at_rest = false;
  m_following = false;
  for (const SkeletonJoint& j : joints) {
    Transform* parent = &transform();
    if (j.parent >= 0) {
      // Reads m_joints while it is still being filled, so a parent must come earlier in the
      // model's list than its children. A negative parent hangs the joint on this object.
      GameObject* p = m_joints[static_cast<std::size_t>(j.parent)].get();
      if (p != nullptr) parent = &p->transform();
    }
    Transform* existing = nullptr;
    // Only direct, living children of the parent joint are searched, so an equal name elsewhere in
    // the hierarchy is not taken for this bone.
    for (Transform* child : parent->children())
      if (child->game_object().alive() && child->game_object().name() == j.name) {
        existing = child;
        break;
      }
    GameObject& object = existing != nullptr ? existing->game_object() : world().create_object(j.name, parent);
    m_joints.emplace_back(&object);
  }
  m_resolved = false;
  write_joints();
  ++m_pose_serial;
  return true;
}

void SkinnedMeshRenderer::write_joints() {
  resolve_joints();
  for (std::size_t i = 0; i < m_joint_transforms.size() && i < m_pose.size(); ++i) {
    Transform* joint = m_joint_transforms[i];
    if (joint == nullptr) continue;
    JointPose p = m_pose[i];
    // No object stands for the skeleton base, so root joints absorb it: with base scale 2 and
    // offset (0, 1, 0), a root at (0, 3, 0) is written at (0, 7, 0). Working on a copy keeps
    // m_pose free of the base, so writing twice does not apply it twice.
    if (m_model->joints[i].parent < 0) {
      p.translation = m_base.translation + m_base.rotation * (m_base.scale * p.translation);
      p.rotation = m_base.rotation * p.rotation;
      p.scale = m_base.scale * p.scale;
    }
    joint->set_local_pose(p.translation, p.rotation, p.scale);
  }
}

const SkinClip* SkinnedMeshRenderer::clip_for(std::string_view name) const {
  if (m_model == nullptr) return nullptr;
  // Renames once and does not chain: with A to B and B to C listed, A plays B.
  for (const SkinClipName& n : clip_names)
    if (n.from == name) {
      name = n.to;
      break;
    }
  // The exact name goes first, so a model holding both "Walk" and "walk" plays the one asked for.
  if (const SkinClip* exact = m_model->clip(name)) return exact;
  for (const SkinClip& c : m_model->clips)
    if (same_letters(c.name, name)) return &c;
  return nullptr;
}

bool SkinnedMeshRenderer::bind_followers() {
  if (!build_skeleton()) return false;
  const std::size_t n = m_joints.size();
  m_following = true;
  std::fill(m_follow_of.begin(), m_follow_of.end(), -1);
  for (std::size_t k = 0; k < follow.size(); ++k) {
    const int i = m_model->joint_index(follow[k].bone);
    const GameObject* target = follow[k].object.get();
    if (i < 0 || static_cast<std::size_t>(i) >= n || target == nullptr) continue;
    const GameObject* bone = m_joints[static_cast<std::size_t>(i)].get();
    if (bone == nullptr) continue;
    // When two entries name the same bone, the later one wins. The index points into `follow`, so
    // that list must keep its order until the next binding.
    m_follow_of[static_cast<std::size_t>(i)] = static_cast<int>(k);
    // Chosen so that object world times offset gives the bone's world: an object at x = 2 and a
    // bone at x = 5 keep +3, and moving the object to 10 puts the bone at 13.
    m_follow_offsets[static_cast<std::size_t>(i)] = target->transform().world_to_local() * bone->transform().local_to_world();
  }
  return true;
}

bool SkinnedMeshRenderer::place_followers() {
  if (!m_following) return false;
  for (std::size_t i = 0; i < m_joints.size() && i < m_follow_of.size(); ++i) {
    const int k = m_follow_of[i];
    const GameObject* bone = m_joints[i].get();
    GameObject* target = k >= 0 ? follow[static_cast<std::size_t>(k)].object.get() : nullptr;
    if (bone == nullptr || target == nullptr) continue;
    // Solves the binding the other way round: a bone at x = 13 with a kept offset of +3 puts its
    // object at 10.
    const JointPose world = decompose(bone->transform().local_to_world() * glm::inverse(m_follow_offsets[i]));
    target->transform().set_position_and_rotation(world.translation, world.rotation);
  }
  return true;
}

void SkinnedMeshRenderer::carry_attachments() {
  // A change in the number of entries forgets every capture, and each object is then bound again
  // in the pose it has now.
  if (m_carried.size() != attach.size()) m_carried.assign(attach.size(), Carried{});
  for (std::size_t k = 0; k < attach.size(); ++k) {
    GameObject* object = attach[k].object.get();
    const GameObject* bone = joint(attach[k].bone);
    if (object == nullptr || bone == nullptr) continue;
    const Transform& b = bone->transform();
    Transform& t = object->transform();
    Carried& c = m_carried[k];
    // Captured only once both object and bone exist, so an entry whose object appears later binds
    // at that time.
    if (!c.bound) {
      c.bound = true;
      c.position = b.inverse_transform_point(t.position());
      c.rotation = glm::inverse(b.rotation()) * t.rotation();
    }
    if (attach[k].rotate) t.set_position_and_rotation(b.transform_point(c.position), b.rotation() * c.rotation);
    else t.set_position(b.transform_point(c.position));
  }
}

void SkinnedMeshRenderer::follow_bodies() {
  const std::size_t n = m_joints.size();
  if (!m_following) bind_followers();
  const Mat4 to_model = transform().world_to_local();
  for (std::size_t i = 0; i < n; ++i) {
    GameObject* bone = m_joints[i].get();
    if (bone == nullptr) continue;
    Transform& t = bone->transform();
    const int k = m_follow_of[i];
    const GameObject* target = k >= 0 ? follow[static_cast<std::size_t>(k)].object.get() : nullptr;
    if (target != nullptr) {
      // Parents come first, so the parent's world pose is this frame's already.
      const Mat4 world = target->transform().local_to_world() * m_follow_offsets[i];
      const Transform* parent = t.parent();
      const JointPose local = decompose(parent != nullptr ? parent->world_to_local() * world : world);
      t.set_local_pose(local.translation, local.rotation, local.scale);
    }
    // Unbound bones are included, since they move with their parents. The base needs no extra
    // factor here because the root joints' local poses already carry it.
    m_palette[i] = to_model * t.local_to_world() * m_model->joints[i].inverse_bind;
  }
  // The palette must not count as stale here, or palette() would replace it with one made from
  // m_pose, which knows nothing of the followed objects.
  m_palette_stale = false;
  ++m_pose_serial;
  carry_attachments();
}

std::span<const Mat4> SkinnedMeshRenderer::palette() const {
  if (m_palette_stale && m_model != nullptr) joint_matrices(*m_model, m_pose, m_palette);
  m_palette_stale = false;
  return m_palette;
}

GameObject* SkinnedMeshRenderer::joint(std::string_view bone) const {
  if (m_model == nullptr) return nullptr;
  const int i = m_model->joint_index(bone);
  // Before the skeleton is built m_joints is empty, so even a bone the model has gives null.
  if (i < 0 || static_cast<std::size_t>(i) >= m_joints.size()) return nullptr;
  return m_joints[static_cast<std::size_t>(i)].get();
}

void SkinnedMeshRenderer::warn_once(std::string_view clip) {
  // sample() asks for the same missing clip every frame, so names already reported are kept and
  // passed over.
  for (const std::string& w : m_warned)
    if (w == clip) return;
  m_warned.emplace_back(clip);
  log_warning("anim: the model \"", model, "\" on '", game_object().name(), "' has no clip \"", clip,
              "\"; it holds its rest pose instead");
}

void SkinnedMeshRenderer::sample(std::string_view name, float normalized_time, std::span<JointPose> out) {
  const SkinClip* clip = clip_for(name);
  if (clip == nullptr) {
    warn_once(name);
    rest_pose(*m_model, out);
    return;
  }
  // Takes normalised time, not seconds, and scales it by the model clip's own duration: 2.25 on a
  // 0.8 s clip samples at 0.2 s. Needs a loaded model, which update_pose() has checked.
  sample_clip(*m_model, *clip, clip_fraction(normalized_time) * clip->duration, out);
}

void SkinnedMeshRenderer::update_pose() {
  if (!load() || !build_skeleton()) return;
  if (!follow.empty()) {
    follow_bodies();
    return;
  }
  // Up to two clips by name and the weight of the second.
  std::string_view first, second;
  float first_time = 0.0f, second_time = 0.0f, blend = 0.0f;
  const Animator* chooser = animator.get();
  if (chooser == nullptr) chooser = game_object().get_component<Animator>();
  const Animation* player = animation.get();
  if (player == nullptr) player = game_object().get_component<Animation>();
  // An Animator that is disabled, or has no controller or layers, does not block the Animation:
  // the choice falls through to it.
  if (chooser != nullptr && chooser->enabled() && chooser->controller.get() != nullptr && chooser->layer_count() > 0) {
    first = chooser->current_state_name(0);
    first_time = chooser->normalized_time(0);
    if (chooser->is_in_transition(0)) {
      second = chooser->next_state_name(0);
      second_time = chooser->next_normalized_time(0);
      blend = chooser->transition_progress(0);
    }
  } else if (player != nullptr && player->enabled()) {
    float first_weight = 0.0f, second_weight = 0.0f;
    for (const AnimationClipSettings& c : player->clips) {
      if (!player->is_playing(c.name)) continue;
      const float w = player->clip_weight(c.name);
      // Divided by the player's clip length because sample() expects normalised time and
      // multiplies by the file's duration.
      const float t = player->clip_sample_time(c.name) / c.length;
      if (first.empty() || w > first_weight) {
        // The old leader moves down before it is overwritten. Weights 0.2, 0.5, 0.3 end with 0.5
        // first and 0.3 second, so the blend is 0.3 / 0.8 = 0.375. On equal weights the earlier
        // clip stays ahead.
        second = first, second_weight = first_weight, second_time = first_time;
        first = c.name, first_weight = w, first_time = t;
      } else if (second.empty() || w > second_weight) {
        second = c.name, second_weight = w, second_time = t;
      }
    }
    const float total = first_weight + second_weight;
    // The check on the total avoids 0 / 0 when the playing clips all weigh nothing; the first is
    // then shown alone.
    blend = !second.empty() && total > 0.0f ? second_weight / total : 0.0f;
  }

  // A model at rest stays written: a still creature costs nothing and redraws no shadow.
  if (first.empty() && m_at_rest) return;
  m_at_rest = first.empty();
  if (first.empty()) {
    rest_pose(*m_model, m_pose);
  } else {
    sample(first, first_time, m_pose);
    if (!second.empty() && blend > 0.0f) {
      // Sampled into its own buffer, since m_pose holds the first clip and is blended in place.
      sample(second, second_time, m_other);
      for (std::size_t i = 0; i < m_pose.size(); ++i) {
        JointPose& a = m_pose[i];
        const JointPose& b = m_other[i];
        a.translation += (b.translation - a.translation) * blend;
        a.scale += (b.scale - a.scale) * blend;
        // Rotations are interpolated as quaternions; the straight-line mix used for translation
        // and scale would not keep them at unit length.
        a.rotation = slerp_clamped(a.rotation, b.rotation, blend);
      }
    }
  }
  m_palette_stale = true;
  write_joints();
  ++m_pose_serial;
  // Comes after write_joints() because attached objects are placed from the bones' world
  // transforms, which would otherwise still be last frame's.
  carry_attachments();
}

void SkinnedMeshRenderer::on_enable() {
  detail::join_animation_system(*this);
  // Loading here reads the file and sizes the buffers before the first posing; a failure is
  // remembered, and update_pose() then does nothing.
  load();
}

void SkinnedMeshRenderer::on_disable() { detail::leave_animation_system(*this); }

}  // namespace hv

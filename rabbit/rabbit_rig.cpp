/*
 * Animates a rabbit built from separate parts by adding procedural offsets to recorded rest poses.
 * start() stores those rest poses once; late_update() then picks a pose name, advances the gait
 * phase, computes target offsets, eases m_now toward them and writes the result to the parts.
 * Since offsets are added to the rest pose and not to the current one, nothing accumulates from
 * frame to frame. show_skinned() runs last because it may take the carry slot over from the head
 * part that apply() has just posed.
 */
#include "rabbit/rabbit_rig.hpp"

#include <cmath>
#include <numbers>

#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "rabbit/player_scr.hpp"
#include "rabbit/third_person_character.hpp"

namespace {

constexpr float k_two_pi = 2.0f * std::numbers::pi_v<float>;
constexpr float k_ease = 12.0f;       // per second: about a tenth of a second between poses
constexpr float k_walk_cycles = 2.2f;  // hops per second
constexpr float k_run_cycles = 3.4f;

hv::GameObject* part(const hv::Ref<hv::GameObject>& r) { return r.get(); }

void remember(const hv::Ref<hv::GameObject>& r, hv::Vec3& position, hv::Quat& rotation) {
  if (const hv::GameObject* o = r.get()) {
    position = o->transform().local_position();
    rotation = o->transform().local_rotation();
  }
}

void pose_part(const hv::Ref<hv::GameObject>& r, hv::Vec3 position, hv::Quat rest, hv::Vec3 euler) {
  if (hv::GameObject* o = part(r)) {
    o->transform().set_local_position(position);
    // Multiplying on the right applies the offset in the part's own rest frame, so a pitch bends
    // about the joint's axis however the part is oriented at rest.
    o->transform().set_local_rotation(rest * hv::quat_from_euler(euler));
  }
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

void RabbitRig::start() {
  m_character = game_object().get_component<ThirdPersonCharacter>();
  m_scr = static_cast<hv::Component*>(game_object().get_component<player_scr>());
  remember(body, m_body.position, m_body.rotation);
  remember(head, m_head.position, m_head.rotation);
  remember(fore_left, m_fl.position, m_fl.rotation);
  remember(fore_right, m_fr.position, m_fr.rotation);
  remember(hind_left, m_hl.position, m_hl.rotation);
  remember(hind_right, m_hr.position, m_hr.rotation);
  // The slot's pose relative to the head, so it can follow the head's nods and lunges.
  if (const hv::GameObject* h = head.get())
    if (const hv::GameObject* s = carry_slot.get()) {
      m_slot.position = h->transform().inverse_transform_point(s->transform().position());
      m_slot.rotation = glm::inverse(h->transform().rotation()) * s->transform().rotation();
    }
  m_own = game_object().get_component<hv::MeshRenderer>();
  // The index moves on only for parts that exist, so entries are packed from the front and an
  // index does not identify a part; a part without a renderer leaves an empty entry, which users
  // of the array test for.
  std::size_t i = 0;
  for (const hv::Ref<hv::GameObject>* r : {&body, &head, &fore_left, &fore_right, &hind_left, &hind_right})
    if (hv::GameObject* o = r->get()) m_renderers[i++] = o->get_component<hv::MeshRenderer>();
  dress();
}

const player_scr* RabbitRig::scr() const { return static_cast<const player_scr*>(m_scr.get()); }

// Returns string literals, so the pointer stays valid; the same name selects the offsets, fills
// pose and names the animation clip, and a rename must reach all three.
const char* RabbitRig::choose_pose() const {
  const ThirdPersonCharacter* c = m_character.get();
  if (c != nullptr && !c->grounded()) return "jump";
  if (const player_scr* s = scr()) {
    if (const hv::Animator* a = s->anim.get()) {
      if (a->get_bool("Attack")) return "bite";
      if (a->get_bool("eat")) return "eat";
    }
  }
  if (c == nullptr) return "idle";
  if (c->crouching()) return "crouch";
  // Run goes before Walk because ThirdPersonCharacter leaves Walk as it was while running, and the
  // opposite order could then show a walk.
  if (c->Run) return "run";
  if (c->Walk) return "walk";
  return "idle";
}

RabbitRig::Offsets RabbitRig::target_offsets(const char* name) const {
  const std::string_view p = name;
  const float s = std::sin(k_two_pi * m_phase);
  const float c = std::cos(k_two_pi * m_phase);
  Offsets o;
  if (p == "walk" || p == "run") {
    const float stride = p == "run" ? 1.6f : 1.0f;
    // The negative half of the sine is cut to zero, so the body is lifted for half the cycle and
    // level for the rest: at phase 0.25 a run lifts it 0.05 * 1.6 = 0.08, at 0.75 not at all.
    o.body_y = 0.05f * stride * std::max(0.0f, s);
    o.body_pitch = -7.0f * stride * c + (p == "run" ? 6.0f : 0.0f);  // nose dips into each landing; leans when running
    o.fore = 28.0f * stride * s;
    o.hind = -34.0f * stride * c;
    o.head_pitch = 4.0f * stride * c;
  } else if (p == "jump") {
    const ThirdPersonCharacter* ch = m_character.get();
    const hv::Rigidbody* rb = ch != nullptr ? game_object().get_component<hv::Rigidbody>() : nullptr;
    const float vy = rb != nullptr ? rb->velocity().y : 0.0f;
    // The tilt reaches its limit at 10 units per second: rising at 12 gives -30, clamped to -25.
    o.body_pitch = std::clamp(-2.5f * vy, -25.0f, 25.0f);  // nose up rising, down falling
    o.fore = -45.0f;  // reaching forward
    o.hind = 55.0f;   // kicked back
    o.head_pitch = -10.0f;
  } else if (p == "crouch") {
    o.body_y = -0.14f;
    o.body_pitch = 6.0f;
    o.fore = -20.0f;
    o.hind = 25.0f;
    o.head_pitch = 12.0f;
  } else if (p == "eat") {
    o.head_pitch = 28.0f + 9.0f * std::sin(k_two_pi * 3.0f * m_clock);  // chewing nod
    o.body_pitch = 5.0f;
    o.fore = -8.0f;
  } else if (p == "bite") {
    // The absolute value doubles the rate, so a sine of 2.5 cycles per second gives five snaps a
    // second; head pitch runs from -14 at snap 0 to 8 at snap 1.
    const float snap = std::fabs(std::sin(k_two_pi * 2.5f * m_clock));
    o.head_forward = 0.14f * snap;
    o.head_pitch = -14.0f + 22.0f * snap;
    o.body_pitch = 8.0f * snap;
    o.fore = -18.0f * snap;
    o.hind = 12.0f * snap;
  } else {  // idle
    o.body_y = 0.008f * std::sin(k_two_pi * 0.5f * m_clock);
    o.head_yaw = 14.0f * std::sin(k_two_pi * 0.15f * m_clock);
    o.head_pitch = -3.0f * std::sin(k_two_pi * 0.4f * m_clock);
  }
  return o;
}

void RabbitRig::apply(const Offsets& o) {
  pose_part(body, m_body.position + hv::Vec3(0.0f, o.body_y, 0.0f), m_body.rotation, {o.body_pitch, 0.0f, 0.0f});
  pose_part(head, m_head.position + hv::Vec3(0.0f, 0.0f, o.head_forward), m_head.rotation,
            {o.head_pitch, o.head_yaw, 0.0f});
  pose_part(fore_left, m_fl.position, m_fl.rotation, {o.fore, 0.0f, 0.0f});
  pose_part(fore_right, m_fr.position, m_fr.rotation, {o.fore, 0.0f, 0.0f});
  pose_part(hind_left, m_hl.position, m_hl.rotation, {o.hind, 0.0f, 0.0f});
  pose_part(hind_right, m_hr.position, m_hr.rotation, {o.hind, 0.0f, 0.0f});
  // After show_skinned() has attached the slot to the bone, this method no longer moves it.
  if (m_slot_on_bone) return;
  if (const hv::GameObject* h = head.get())
    if (hv::GameObject* s = carry_slot.get()) {
      s->transform().set_position(h->transform().transform_point(m_slot.position));
      s->transform().set_rotation(h->transform().rotation() * m_slot.rotation);
    }
}

bool RabbitRig::show_skinned(float gait_speed) {
  hv::SkinnedMeshRenderer* model = skinned.get();
  if (model == nullptr || !model->is_active_and_enabled() || model->skinned_model() == nullptr) return false;
  if (!m_parts_hidden) {
    m_parts_hidden = true;
    for (const hv::Ref<hv::MeshRenderer>& r : m_renderers)
      if (hv::MeshRenderer* renderer = r.get()) renderer->set_enabled(false);
  }
  const hv::MeshRenderer* own = m_own.get();
  hv::Material* skin = own != nullptr ? own->material() : nullptr;
  // Compares material pointers, so the tint is copied when the renderer gets another material;
  // alpha is forced to 1 whatever the material holds.
  if (skin != nullptr && skin != m_skinned_dress) {
    m_skinned_dress = skin;
    model->color = hv::Vec4(hv::Vec3(skin->color), 1.0f);
  }
  if (hv::Animation* clips = model->game_object().get_component<hv::Animation>()) {
    if (pose == "walk" || pose == "run") clips->set_speed(pose, gait_speed);
    clips->cross_fade(pose, 1.0f / k_ease, hv::PlayMode::stop_all);
  }
  // The slot keeps the pose it had to the head bone when the model first showed.
  const hv::GameObject* bone = model->joint("head");
  hv::GameObject* slot = carry_slot.get();
  if (bone == nullptr || slot == nullptr) return true;
  const hv::Transform& b = bone->transform();
  // Captured once, after apply() has placed the slot by the head part this frame, so the switch to
  // the bone causes no jump; later frames reuse this offset.
  if (!m_slot_on_bone) {
    m_slot_on_bone = true;
    m_bone_slot.position = b.inverse_transform_point(slot->transform().position());
    m_bone_slot.rotation = glm::inverse(b.rotation()) * slot->transform().rotation();
  }
  slot->transform().set_position(b.transform_point(m_bone_slot.position));
  slot->transform().set_rotation(b.rotation() * m_bone_slot.rotation);
  return true;
}

void RabbitRig::dress() {
  const hv::MeshRenderer* own = m_own.get();
  hv::Material* skin = own != nullptr ? own->material() : nullptr;
  if (skin == nullptr || skin == m_dressed) return;
  m_dressed = skin;
  for (const hv::Ref<hv::MeshRenderer>& r : m_renderers)
    if (hv::MeshRenderer* renderer = r.get()) renderer->set_material(skin);
}

void RabbitRig::late_update() {
  const float dt = world().time().delta_time();
  m_clock += dt;
  const char* name = choose_pose();
  pose = name;
  const ThirdPersonCharacter* c = m_character.get();
  const float cycles = pose == "run" ? k_run_cycles : k_walk_cycles;
  // The floor of 0.35 keeps the legs moving under slight input: forward 0.1 while walking still
  // gives 2.2 * 0.35 = 0.77 hops a second. The absolute value makes backward input count too.
  const float speed = c != nullptr ? std::clamp(std::fabs(c->forward_amount()), 0.35f, 1.0f) : 1.0f;
  if (pose == "walk" || pose == "run") m_phase = hv::repeat(m_phase + cycles * speed * dt, 1.0f);
  const Offsets target = target_offsets(name);
  // The exponential makes easing independent of frame rate: at 1/60 s t is 1 - exp(-0.2), about
  // 0.18, and two half-length frames cover the same distance. A zero delta gives t = 0 and holds
  // the pose.
  const float t = 1.0f - std::exp(-k_ease * dt);
  m_now.body_y = lerp(m_now.body_y, target.body_y, t);
  m_now.body_pitch = lerp(m_now.body_pitch, target.body_pitch, t);
  m_now.head_pitch = lerp(m_now.head_pitch, target.head_pitch, t);
  m_now.head_yaw = lerp(m_now.head_yaw, target.head_yaw, t);
  m_now.head_forward = lerp(m_now.head_forward, target.head_forward, t);
  m_now.fore = lerp(m_now.fore, target.fore, t);
  m_now.hind = lerp(m_now.hind, target.hind, t);
  apply(m_now);
  dress();
  show_skinned(speed);
}

// Lists the public fields only; rest poses, phase and eased offsets are rebuilt at run time.
void RabbitRig::describe(hv::Describer<RabbitRig>& d) {
  d.field("body", &RabbitRig::body);
  d.field("head", &RabbitRig::head);
  d.field("fore_left", &RabbitRig::fore_left);
  d.field("fore_right", &RabbitRig::fore_right);
  d.field("hind_left", &RabbitRig::hind_left);
  d.field("hind_right", &RabbitRig::hind_right);
  d.field("carry_slot", &RabbitRig::carry_slot);
  d.field("skinned", &RabbitRig::skinned);
  d.field("pose", &RabbitRig::pose);
}

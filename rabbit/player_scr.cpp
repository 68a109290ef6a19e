/*
 * Turns the player's controls, ray casts and trigger overlaps into carrying, eating and biting,
 * and draws the feedback for them. The pick and eat controls mainly set Pickup and eat_; update
 * then casts the reach rays that take or release an item, and on_trigger_stay shrinks the food
 * being touched. Both depend on food, which update recomputes from the health bar in level 0.
 * Attack casts its rays at once and passes each hit to bite. Damage, bites and eating leave timers
 * and progress behind, which show_feedback plays out at the start of each update.
 */
#include "rabbit/player_scr.hpp"

#include <algorithm>

#include "actors/damage_manager.hpp"
#include "actors/health.hpp"
#include "actors/level_requests.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "savekeys/keys.hpp"

namespace {

// A reference that is unset or whose object is gone is skipped, so the scene may leave these
// controls and effects out.
void show(const hv::Ref<hv::GameObject>& object, bool visible) {
  if (hv::GameObject* o = object.get()) o->set_active(visible);
}

void enable(const hv::Ref<hv::AudioSource>& source, bool on) {
  if (hv::AudioSource* s = source.get()) s->set_enabled(on);
}

bool all_at_most(hv::Vec3 s, float limit) { return s.x <= limit && s.y <= limit && s.z <= limit; }

// Precision matters at the limit: the float nearest 0.2 is slightly above the double 0.2, so an
// axis at exactly 0.2f passes a single-precision test but fails this one.
bool all_at_most_double(hv::Vec3 s, double limit) {
  return static_cast<double>(s.x) <= limit && static_cast<double>(s.y) <= limit && static_cast<double>(s.z) <= limit;
}

constexpr char k_no_physics[] = "player_scr: no physics world is attached; reach and attack rays do nothing";

// The physics world, or null with one warning per world: without it no ray can be cast.
hv::PhysicsWorld* physics_of(const hv::World& world) {
  hv::PhysicsWorld* physics = hv::PhysicsWorld::of(world);
  if (physics == nullptr && world.first_time(k_no_physics)) hv::log_warning(k_no_physics);
  return physics;
}

}  // namespace

void player_scr::start() {
  enable(EATING, false);
  // In levels other than 0 update leaves this alone, so food handling stays on there.
  food = true;
  show(Eat_btn, false);
  show(Drop_btn, false);
}

void player_scr::update() {
  // Runs before the ray loop, whose early exits (food off, no physics world) would otherwise
  // freeze flashes and signs.
  show_feedback();
  if (object_picked.is_null()) show(Drop_btn, false);
  // In level 0 a fill of 0.95 switches food off and 0.85 switches it on again.
  if (keys::read(world().store(), keys::level) == 0)
    food = health::at_or_below_single(health::fill_of(healthbar.get()), k_level0_food_fill);

  hv::PhysicsWorld* physics = nullptr;
  for (const hv::Ref<hv::GameObject>& ray_object : raycast) {
    // With food off neither picking nor dropping happens, so an item already in the mouth stays
    // there.
    if (!food) break;
    hv::GameObject* ray = ray_object.get();
    if (ray == nullptr) continue;
    // Fetched at the first usable ray only, so a rabbit without reach rays causes no warning.
    if (physics == nullptr && (physics = physics_of(world())) == nullptr) return;
    const hv::Transform& t = ray->transform();
    hv::RaycastHit h;
    const bool did_hit = physics->raycast(t.position(), t.forward(), k_reach, h);
    Hitt.assign(did_hit, h);
    if (did_hit) {
      if (h.object->compare_tag("banana") || h.object->compare_tag("carrot")) show(pick_btn, true);
      // Only something with a rigid body can be carried: a ray on the ground or a rock picks nothing.
      if (object_picked.is_null() && Pickup && h.object->get_component<hv::Rigidbody>() != nullptr) {
        if (hv::GameObject* c = carrot.get())
          if (auto* clips = c->get_component<hv::Animation>()) clips->set_enabled(false);
        show(carrot_particle, false);
        hv::log_debug("RayCast Hit");
        object_picked = h.object;
        play(picking);
        pickobj(h.object);
      }
    } else {
      show(pick_btn, false);
      if (!Pickup) {
        // Pressing pick a second time does not release the item by itself; this does, once a reach
        // ray meets nothing. pickobj_ clears object_picked, so further rays in the same frame
        // neither drop it again nor repeat the sound.
        if (hv::GameObject* carried = object_picked.get()) {
          pickobj_(carried);
          play(dropping);
        }
      }
    }
  }
}

// A null item only clears the carried reference. Without a slot the item keeps its parent and
// pose, but its collider and physics are still switched off.
void player_scr::pickobj(hv::GameObject* item) {
  object_picked = item;
  if (item == nullptr) return;
  hv::Transform& t = item->transform();
  if (hv::GameObject* s = slot.get()) {
    t.set_parent(&s->transform());
    t.set_local_position(hv::k_zero3);
    t.set_local_rotation(hv::Quat(1.0f, 0.0f, 0.0f, 0.0f));  // held the way the slot is turned: across the mouth
  }
  if (auto* collider = item->get_component<hv::Collider>()) collider->set_enabled(false);
  if (auto* body = item->get_component<hv::Rigidbody>()) {
    body->use_gravity = false;
    body->is_kinematic = true;
    body->add_force(transform().transform_direction(hv::Vec3(0.0f, 0.0f, k_pick_force)));
  }
}

// Undoes pickobj with fixed values, not remembered ones: an item that was kinematic or weightless
// before it was picked up comes back dynamic and with gravity.
void player_scr::pickobj_(hv::GameObject* item) {
  object_picked = item;
  if (item == nullptr) return;
  item->transform().set_parent(nullptr);
  if (auto* collider = item->get_component<hv::Collider>()) collider->set_enabled(true);
  if (auto* body = item->get_component<hv::Rigidbody>()) {
    body->use_gravity = true;
    body->is_kinematic = false;
  }
  object_picked = nullptr;
}

void player_scr::on_trigger_stay(hv::Collider& other) {
  hv::GameObject& item = other.game_object();
  // Checked ahead of the food test, so the shelter is reported even while food handling is off.
  if (item.compare_tag("Shelter_cube")) report_shelter(item);
  if (!food) return;
  if (item.compare_tag("banana")) {
    show(Eat_btn, Pickup);
    show(Drop_btn, Pickup);
    if (eat_) eat_banana(item);
  } else if (item.compare_tag("carrot")) {
    show(Eat_btn, Pickup);
    // Only ever shown here; hiding is left to update, which does it whenever nothing is carried.
    if (Pickup) show(Drop_btn, true);
    if (eat_)
      eat_carrot(item);
    else
      enable(EATING, false);
  }
}

void player_scr::report_shelter(hv::GameObject& shelter) {
  // Only from step 0: a late overlap must not rewind a level that has moved on (and pay its clear twice).
  actors::report_shelter(world());
  // Without its tag the shelter no longer matches in on_trigger_stay, so further overlap steps do
  // not report it again.
  shelter.set_tag(hv::k_untagged);
}

// Does one step of eating and returns the scale from before it, which the callers test. A banana
// at 1.005 shrinks below 1.0 in one step of 0.02 s but is finished only by the next.
hv::Vec3 player_scr::shrink(hv::GameObject& item, float done_scale) {
  set_anim("eat", true);
  hv::log_debug("eating");
  hv::Transform& t = item.transform();
  const hv::Vec3 before = t.local_scale();
  const float dt = world().time().delta_time();
  // The blend factor is half of dt: at 0.02 s it is 0.01, taking scale 1.0 to 0.991. The scale
  // nears 0.1 without arriving, so finishing thresholds must stay above 0.1; from 1.0 a carrot
  // needs about 4.4 s to reach 0.2.
  t.set_local_scale(hv::lerp_clamped(before, hv::Vec3(k_eaten_scale), (dt + dt) * 0.25f));
  // Progress for the ring: from the scale eating of this item began at, down to where it is finished.
  if (m_eating.get() != &item) {
    m_eating = &item;
    m_eat_start = before.x;
  }
  const float span = m_eat_start - done_scale;
  // A carrot begun at 0.8 has a span of 0.6, so at 0.5 the ring stands at half. Food that starts
  // at or below its threshold has no span to divide by and counts as complete.
  m_eat_progress = span > 0.0f ? std::clamp((m_eat_start - t.local_scale().x) / span, 0.0f, 1.0f) : 1.0f;
  m_eat_frame = world().time().frame_count();
  m_eat_seen = true;
  return before;
}

void player_scr::eat_banana(hv::GameObject& item) {
  if (!all_at_most(shrink(item, k_banana_done), k_banana_done)) return;
  // Untagged first, so an overlap that arrives before the object is gone cannot feed the rabbit
  // twice.
  item.set_tag(hv::k_untagged);
  world().destroy(item);
  show(Eat_btn, false);
  set_anim("eat", false);
  eat_ = false;
  Pickup = false;
  show(pick_btn, false);
  add_to_fill(k_banana_gain);
}

void player_scr::eat_carrot(hv::GameObject& item) {
  enable(EATING, true);
  if (!all_at_most_double(shrink(item, static_cast<float>(k_carrot_done)), k_carrot_done)) return;
  eat_ = false;
  item.set_tag(hv::k_untagged);
  world().destroy(item);
  show(Eat_btn, false);
  set_anim("eat", false);
  Pickup = false;
  show(pick_btn, false);
  show(Drop_btn, false);
  add_to_fill(k_carrot_gain);
}

void player_scr::add_to_fill(float amount) {
  // The sum is not limited here: a fill of 0.9 plus a carrot passes 1.15 to the bar.
  if (hv::Image* bar = healthbar.get()) bar->set_fill_amount(bar->fill_amount() + amount);
}

void player_scr::power(float damage) {
  health::apply_damage(health, maxhealth, healthbar.get(), damage, game_object());
  // Healing starts no blink, and a new hit during a blink restarts it at full length.
  if (damage > 0.0f) m_hurt_left = k_hurt_flash_seconds;
}

void player_scr::flash(hv::GameObject& victim) {
  // Must come first: several rays can bite the same victim in one attack, and without restoring it
  // the flash material would be recorded as the victim's own look and stay on. It also means one
  // victim flashes at a time.
  end_flash();
  hv::Material* look = hit_flash.get();
  if (look == nullptr) return;
  // Every renderer under the victim, down the hierarchy, into the fixed buffer.
  auto visit = [&](auto& self, hv::GameObject& o) -> void {
    // Renderers beyond the buffer's size keep their own look, since there would be nowhere to
    // remember their material.
    if (m_flashed_count >= k_max_flashed) return;
    if (auto* r = o.get_component<hv::MeshRenderer>()) {
      m_flashed[m_flashed_count++] = {hv::Ref<hv::MeshRenderer>(r), hv::Ref<hv::Material>(r->material())};
      r->set_material(look);
    }
    for (hv::Transform* child : o.transform().children()) self(self, child->game_object());
  };
  visit(visit, victim);
  m_flash_left = k_flash_seconds;
}

void player_scr::end_flash() {
  for (std::size_t i = 0; i < m_flashed_count; ++i) {
    // A renderer destroyed during the flash is skipped; the entry is cleared either way so that no
    // stale reference is kept.
    if (hv::MeshRenderer* r = m_flashed[i].renderer.get()) r->set_material(m_flashed[i].material.get());
    m_flashed[i] = {};
  }
  m_flashed_count = 0;
  m_flash_left = 0.0f;
}

void player_scr::show_feedback() {
  const float dt = world().time().delta_time();
  if (m_flash_left > 0.0f) {
    m_flash_left -= dt;
    if (m_flash_left <= 0.0f) end_flash();
  }
  if (hv::Image* bar = healthbar.get()) {
    // Taken once, before the first blink can write to the bar; read any later, it could pick up
    // hurt_color as the normal colour.
    if (!m_bar_color_known) {
      m_bar_color = bar->color;
      m_bar_color_known = true;
    }
    // The 0.45 s are cut into six slices of 0.075 s, and odd slices of the remaining time are lit:
    // 0.40 s left is slice 5, lit; 0.35 s is slice 4, normal. The frame in which the time runs out
    // always restores the normal colour.
    if (m_hurt_left > 0.0f) {
      m_hurt_left -= dt;
      // Blinks three times, back to its own colour at the end.
      const bool lit = m_hurt_left > 0.0f && static_cast<int>(m_hurt_left / (k_hurt_flash_seconds / 6.0f)) % 2 == 1;
      bar->color = lit ? hurt_color : m_bar_color;
    }
  }
  if (hv::Image* ring = eat_ring.get()) {
    // Eating happens in the physics steps; a frame without one (a short frame) keeps the ring up.
    const bool chewing = eat_ && m_eat_seen && !m_eating.is_null() && world().time().frame_count() - m_eat_frame <= 3;
    ring->game_object().set_active(chewing);
    if (chewing) ring->set_fill_amount(m_eat_progress);
  }
  hv::GameObject* sign = follow_sign.get();
  const hv::GameObject* companion = m_companion.get();
  const actors::Follower* buddy = companion != nullptr ? companion->get_component<actors::Follower>() : nullptr;
  if (sign != nullptr) {
    // The sign disappears with a hidden or destroyed companion and returns when a hidden one is
    // shown again.
    const bool on = buddy != nullptr && companion->active_in_hierarchy();
    sign->set_active(on);
    if (on) {
      sign->transform().set_position(companion->transform().position() + hv::k_up * k_sign_height);
      if (hv::Text* label = follow_label.get()) {
        const std::string_view text = buddy->with_player() ? "Following" : "Staying";
        // Compared first so the text is set only when the state changes, not every frame.
        if (label->text() != text) label->set_text(text);
      }
    }
  }
}

void player_scr::bite(const hv::RaycastHit& h, std::string_view tag, actors::Kind kind) {
  hv::log_debug("snakew");
  if (!h.object->compare_tag(tag)) return;
  // A tagged object without the behaviour the tag promises takes no damage.
  actors::Fighter* victim = actors::fighter_of(*h.object, kind);
  if (victim == nullptr) return;
  victim->take_hit(k_bite_damage);
  // Read after take_hit, so the kill test below includes this bite: a bar left at 0.08 means
  // death, one at 0.12 does not.
  const hv::Image* bar = victim->hit_bar();
  play(attacking);
  // Set only after a real victim was hit; a ray that meets a wall still counts as a miss in
  // Attack.
  m_bit_something = true;
  flash(*h.object);
  if (bar != nullptr && health::at_or_below_double(bar->fill_amount(), k_kill_fill)) {
    if (auto* death = h.object->get_component<DamageManager>()) death->Dead(0);
    Attackoff();
  }
}

// Damage adds up per ray: three rays touching one enemy deal 9. Without a physics world it returns
// before the miss sound, while an empty ray list does play it.
void player_scr::Attack() {
  set_anim("Attack", true);
  m_bit_something = false;
  hv::PhysicsWorld* physics = nullptr;
  for (const hv::Ref<hv::GameObject>& ray_object : Rays) {
    hv::GameObject* ray = ray_object.get();
    if (ray == nullptr) continue;
    if (physics == nullptr && (physics = physics_of(world())) == nullptr) return;
    // Two casts with the same parameters, one per kind of enemy; the first may have killed what it hit.
    hv::RaycastHit h;
    bool did_hit = physics->raycast(ray->transform().position(), ray->transform().forward(), k_bite_reach, h);
    hitt.assign(did_hit, h);
    if (did_hit) bite(h, "enemy", actors::Kind::melee_enemy);
    // Cast afresh because the first bite may have changed what the ray meets. The two tags differ,
    // so an object with an unchanged tag is bitten by at most one of the two casts.
    did_hit = physics->raycast(ray->transform().position(), ray->transform().forward(), k_bite_reach, h);
    hitt.assign(did_hit, h);
    if (did_hit) bite(h, "Snake", actors::Kind::snake);
  }
  if (!m_bit_something) play(missing);
}

void player_scr::Attackoff() { set_anim("Attack", false); }

void player_scr::Pickup_btn() {
  if (Pickup) {
    Pickup = false;
    show(Drop_btn, false);
  } else {
    Pickup = true;
  }
}

// Starts the animation even with no food in reach; the shrinking itself waits for an overlap with
// tagged food.
void player_scr::Eat_on() {
  eat_ = true;
  set_anim("eat", true);
}

// The item keeps the size it was eaten down to, so a later Eat_on continues from there.
void player_scr::Eat_off() {
  enable(EATING, false);
  eat_ = false;
  set_anim("eat", false);
}

void player_scr::follow() {
  auto* companion = world().find_object_of_type<actors::Follower>();
  if (companion == nullptr) return;
  companion->set_with_player(true);
  // Follower is reached as an interface, so a cast across to Component is needed to get its
  // object; the reference form throws if the follower is not a component. Remembering the object
  // lets show_feedback place the sign.
  m_companion = &dynamic_cast<hv::Component&>(*companion).game_object();
  show(partner_particle, false);
}

void player_scr::unfollow() {
  if (auto* companion = world().find_object_of_type<actors::Follower>()) {
    companion->set_with_player(false);
    m_companion = &dynamic_cast<hv::Component&>(*companion).game_object();
  }
}

void player_scr::play(std::string_view clip) {
  // An empty clip name in the scene silences that sound.
  if (clip.empty()) return;
  if (hv::AudioSource* source = btn_sound.get()) source->play_one_shot(clip);
}

void player_scr::set_anim(std::string_view parameter, bool value) {
  if (hv::Animator* a = anim.get()) a->set_bool(parameter, value);
}

// The strings are the names the scene data and control bindings use, so changing one breaks
// existing scenes even if the C++ member stays the same.
void player_scr::describe(hv::Describer<player_scr>& d) {
  d.field("slot", &player_scr::slot);
  d.field("object_picked", &player_scr::object_picked);
  d.field("Pickup", &player_scr::Pickup);
  d.field("Eat_btn", &player_scr::Eat_btn);
  d.field("pick_btn", &player_scr::pick_btn);
  d.field("clan_member", &player_scr::clan_member);
  d.field("Drop_btn", &player_scr::Drop_btn);
  d.field("raycast", &player_scr::raycast);
  d.field("Rays", &player_scr::Rays);
  d.field("Rabit", &player_scr::Rabit);
  d.field("healthbar", &player_scr::healthbar);
  d.field("eat_", &player_scr::eat_);
  d.field("food", &player_scr::food);
  d.field("run", &player_scr::run);
  d.field("health", &player_scr::health);
  d.field("maxhealth", &player_scr::maxhealth);
  d.field("dist", &player_scr::dist);
  d.field("anim", &player_scr::anim);
  d.field("counter_storer", &player_scr::counter_storer);
  d.field("counter", &player_scr::counter);
  d.field("partner", &player_scr::partner);
  d.field("player", &player_scr::player);
  d.field("Anim", &player_scr::Anim);
  d.field("animated_carrot", &player_scr::animated_carrot);
  d.field("carrot", &player_scr::carrot);
  d.field("carrot_particle", &player_scr::carrot_particle);
  d.field("trigger_cube", &player_scr::trigger_cube);
  d.field("btn_sound", &player_scr::btn_sound);
  d.field("EATING", &player_scr::EATING);
  d.field("picking", &player_scr::picking);
  d.field("dropping", &player_scr::dropping);
  d.field("attacking", &player_scr::attacking);
  d.field("eating", &player_scr::eating);
  d.field("partner_particle", &player_scr::partner_particle);
  d.field("partner_trigger_cube", &player_scr::partner_trigger_cube);
  d.field("hit_flash", &player_scr::hit_flash);
  d.field("missing", &player_scr::missing);
  d.field("eat_ring", &player_scr::eat_ring);
  d.field("hurt_color", &player_scr::hurt_color);
  d.field("follow_sign", &player_scr::follow_sign);
  d.field("follow_label", &player_scr::follow_label);
  d.method("power", &player_scr::power);
  d.method("Attack", &player_scr::Attack);
  d.method("Attackoff", &player_scr::Attackoff);
  d.method("Pickup_btn", &player_scr::Pickup_btn);
  d.method("Eat_on", &player_scr::Eat_on);
  d.method("Eat_off", &player_scr::Eat_off);
  d.method("follow", &player_scr::follow);
  d.method("unfollow", &player_scr::unfollow);
  d.validate([](const player_scr& p) {
    // The member defaults to 0, so a scene that never sets maxhealth is refused here.
    if (p.maxhealth > 0.0f) return hv::Status();
    return hv::Status::failure("maxhealth must be positive (the damage operation divides by it)");
  });
}

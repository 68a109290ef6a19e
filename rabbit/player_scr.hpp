#pragma once
// The player's rabbit apart from moving: its health bar, carrying food in its mouth, eating,
// biting, telling the companion to follow or stay, and reporting the shelter.
//
// Two measures of health live side by side: `health` / `maxhealth`, used only by `power`, and the
// fill of `healthbar`, which the level script, the enemies and eating read and write. Eating adds
// to the fill only; the next hit starts from the fill (see actors/health.hpp), so what was eaten is kept.
//
// The scene binds the public operations to the on-screen controls; enemies call `power`.
//
// Feedback of our own beside the game's rules: a bite that lands flashes the victim in `hit_flash`
// for k_flash_seconds (every renderer under it) and plays `attacking`; a bite that meets nothing
// plays `missing`; damage to the rabbit flashes the health bar in `hurt_color`; while an item is
// being eaten `eat_ring` shows how far (the shrink from the scale eating began at down to the
// finishing scale); after follow or stay, `follow_sign` hangs over the companion with `follow_label`
// reading "Following" or "Staying".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "actors/fighter.hpp"
#include "actors/ray_hit.hpp"
#include "engine/anim/animation.hpp"
#include "engine/anim/animator.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/text.hpp"

class player_scr final : public hv::Behaviour, public actors::Fighter {
public:
  hv::Ref<hv::GameObject> slot;           ///< Carry point on the rabbit (world scale 1).
  hv::Ref<hv::GameObject> object_picked;  ///< The item being carried; null when nothing is.
  bool Pickup = false;                    ///< Pick toggle: true after one press of pick, false after the next.
  hv::Ref<hv::GameObject> Eat_btn;
  hv::Ref<hv::GameObject> pick_btn;
  hv::Ref<hv::GameObject> clan_member;  ///< Scene wiring only.
  hv::Ref<hv::GameObject> Drop_btn;
  RayHitRecord Hitt;                           ///< Last reach-ray cast.
  RayHitRecord hitt;                           ///< Last attack-ray cast.
  std::vector<hv::Ref<hv::GameObject>> raycast;  ///< Reach rays (k_reach long) along each object's forward axis.
  std::vector<hv::Ref<hv::GameObject>> Rays;     ///< Attack rays (k_bite_reach long).
  hv::Ref<hv::Animator> Rabit;  ///< Scene wiring only.
  hv::Ref<hv::Image> healthbar;  ///< The rabbit's health bar; its fill (0..1) is the health the game tests.
  bool eat_ = false;             ///< Eating in progress (the eat control).
  bool food = false;             ///< Food handling on: reach rays and eating.
  bool run = false;              ///< Scene wiring only.
  float health = 0.0f;           ///< Health points; lowered by `power`, not clamped.
  float maxhealth = 0.0f;        ///< Health points of a full bar [Limits: > 0].
  float dist = 0.0f;             ///< Scene wiring only.
  hv::Ref<hv::Animator> anim;    ///< Bools "Attack" and "eat".
  hv::Ref<hv::Text> counter_storer;  ///< Scene wiring only.
  float counter = 100.0f;            ///< Nothing reads it.
  hv::Ref<hv::GameObject> partner;   ///< Scene wiring only.
  hv::Ref<hv::GameObject> player;    ///< Scene wiring only.
  hv::Ref<hv::Animation> Anim;       ///< Scene wiring only.
  std::string animated_carrot;       ///< Clip name; scene wiring only.
  hv::Ref<hv::GameObject> carrot;           ///< A carrot whose clip player stops at the first pick-up.
  hv::Ref<hv::GameObject> carrot_particle;  ///< Its particle effect, hidden at the first pick-up.
  hv::Ref<hv::GameObject> trigger_cube;     ///< Scene wiring only.
  hv::Ref<hv::AudioSource> btn_sound;       ///< Plays the one-shot sounds.
  hv::Ref<hv::AudioSource> EATING;          ///< Enabled only while a carrot is being eaten.
  std::string picking = "pick";             ///< Clip names (scene assets or built-ins).
  std::string dropping = "drop";
  std::string attacking = "bite";
  std::string eating = "eat";  ///< Scene wiring only.
  hv::Ref<hv::GameObject> partner_particle;  ///< The companion's particle effect, hidden by follow.
  hv::Ref<hv::GameObject> partner_trigger_cube;  ///< Scene wiring only.
  hv::Ref<hv::Material> hit_flash;       ///< Worn for a moment by what a bite hits.
  std::string missing = "miss";          ///< Played by a bite that hits nothing.
  hv::Ref<hv::Image> eat_ring;           ///< Eating progress (0..1), shown while eating.
  hv::Vec4 hurt_color{1.0f, 1.0f, 1.0f, 1.0f};  ///< The health bar's flash colour.
  hv::Ref<hv::GameObject> follow_sign;   ///< Hangs over the companion after follow or stay.
  hv::Ref<hv::Text> follow_label;        ///< Its text.

  /// Reach of a reach ray and of an attack ray, world units.
  static constexpr float k_reach = 1.0f;
  static constexpr float k_bite_reach = 3.0f;
  /// Damage of one attack ray's bite, and the fill at which the bitten enemy dies (double precision).
  static constexpr float k_bite_damage = 3.0f;
  static constexpr double k_kill_fill = 0.1;
  /// In level 0 food is handled only while the fill is at most this (single precision).
  static constexpr float k_level0_food_fill = 0.9f;
  /// Eating shrinks food towards this scale; it is finished once every axis was at most the threshold
  /// before the step (banana in single precision, carrot in double), adding its gain to the fill.
  static constexpr float k_eaten_scale = 0.1f;
  static constexpr float k_banana_done = 1.0f;
  static constexpr double k_carrot_done = 0.2;
  static constexpr float k_banana_gain = 0.12f;
  static constexpr float k_carrot_gain = 0.25f;
  /// Force on a picked item along the rabbit's forward axis, newtons (discarded while kinematic).
  static constexpr float k_pick_force = 40.0f;
  static constexpr float k_flash_seconds = 0.15f;
  static constexpr float k_hurt_flash_seconds = 0.45f;
  static constexpr float k_sign_height = 1.45f;
  static constexpr std::size_t k_max_flashed = 48;

  void start() override;
  void update() override;
  void on_trigger_stay(hv::Collider& other) override;

  /// One hit of `damage` points (negative heals), from the health the bar shows.
  void power(float damage);
  /// One bite: "Attack" on, then each attack ray cast twice (enemy, then snake), 3 damage per touching ray.
  void Attack();
  void Attackoff();
  /// Pick toggle: on; or, when on, off (and hides the drop control).
  void Pickup_btn();
  void Eat_on();
  void Eat_off();
  /// Tells the scene's first active follower (a Partner) to follow; nothing when there is none.
  void follow();
  /// Tells the scene's first active follower (a Partner) to stay; nothing when there is none.
  void unfollow();
  /// Carries `item` in the mouth: under `slot`, collider off, kinematic, no gravity.
  void pickobj(hv::GameObject* item);
  /// Lets `item` go where it is: back to the scene root with its collider and physics on.
  void pickobj_(hv::GameObject* item);

  actors::Kind fighter_kind() const override { return actors::Kind::rabbit; }
  void take_hit(float damage) override { power(damage); }
  hv::Image* hit_bar() const override { return healthbar.get(); }

  static void describe(hv::Describer<player_scr>& d);

private:
  void play(std::string_view clip);
  void set_anim(std::string_view parameter, bool value);
  void eat_banana(hv::GameObject& item);
  void eat_carrot(hv::GameObject& item);
  void report_shelter(hv::GameObject& shelter);

  struct Flashed {
    hv::Ref<hv::MeshRenderer> renderer;
    hv::Ref<hv::Material> material;
  };
  std::array<Flashed, k_max_flashed> m_flashed{};
  std::size_t m_flashed_count = 0;
  float m_flash_left = 0.0f;
  float m_hurt_left = 0.0f;
  hv::Vec4 m_bar_color{1.0f};
  bool m_bar_color_known = false;
  hv::Ref<hv::GameObject> m_eating;  // the item eaten last, and its scale when eating began
  float m_eat_start = 0.0f;
  float m_eat_progress = 0.0f;
  std::uint64_t m_eat_frame = 0;
  bool m_eat_seen = false;
  hv::Ref<hv::GameObject> m_companion;
  bool m_bit_something = false;
  // Shrinks an item being eaten; returns its local scale from before the step.
  hv::Vec3 shrink(hv::GameObject& item, float done_scale);
  void flash(hv::GameObject& victim);
  void end_flash();
  void show_feedback();
  void add_to_fill(float amount);
  void bite(const hv::RaycastHit& h, std::string_view tag, actors::Kind kind);
};

#pragma once
// The animation controller component: an AnimatorController's parameters and state machine,
// running on one object. The AnimationSystem advances it in step 7 of the frame; then its root
// motion goes to the object's on_animator_move hooks, or, when no behaviour takes it, straight to
// the transform (apply_root_motion must be on for either).
//
// Parameters are set and read by name (exact compare, no allocation). A name the controller does
// not have, or a call of the wrong type (set_bool on a float), logs one warning per name and does
// nothing; getters then return false / 0. Without a controller every call logs once and does nothing.
//
// Time: a state's time advances by frame time x speed x state speed (x its speed parameter).
// normalized_time = time / length: it grows past 1 in a looping state (its whole part counts the
// cycles), and stops at 1 in a clamped one. Root motion follows the clip time actually advanced,
// so a clamped state that has ended produces none, and playback speed scales it as it scales time.
// Only layer 0 moves the root; during a cross-fade its motion is blended by the fade's weight.
//
// On disable (the object or the component), parameters and states go back to their defaults
// unless keep_state_on_disable is set, as in the common engines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animator_controller.hpp"
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

class Animator final : public Component {
public:
  Ref<AnimatorController> controller;  ///< Scenes set it by asset name.
  bool apply_root_motion = true;
  /// Playback speed multiplying every layer's time and root motion; negative plays backwards.
  float speed = 1.0f;
  bool keep_state_on_disable = false;

  // ---- Parameters ----
  void set_bool(std::string_view name, bool value);
  bool get_bool(std::string_view name) const;
  /// Sets a float at once (and stops any damping in progress on it).
  void set_float(std::string_view name, float value);
  /// Moves a float towards `value` with a critically damped spring (hv::smooth_damp): `damp_time`
  /// seconds is roughly the time to get there, `delta_time` the step in seconds. It converges
  /// without overshooting; a damp_time of 0 or less sets the value exactly.
  void set_float(std::string_view name, float value, float damp_time, float delta_time);
  float get_float(std::string_view name) const;
  void set_int(std::string_view name, std::int32_t value);
  std::int32_t get_int(std::string_view name) const;
  /// Sets a trigger; it stays set until a transition consumes it or reset_trigger.
  void set_trigger(std::string_view name);
  void reset_trigger(std::string_view name);
  /// Whether a trigger is set (not yet consumed).
  bool get_trigger(std::string_view name) const;
  /// Whether the controller has a parameter of this name (no warning).
  bool has_parameter(std::string_view name) const;

  // ---- States (layer 0 is the base layer; an out-of-range layer logs once and reads as empty) ----
  int layer_count() const;
  /// Name of the current state; the source state while a cross-fade runs. Empty without a controller.
  std::string_view current_state_name(int layer = 0) const;
  bool is_in_state(int layer, std::string_view state_name) const;
  /// Current state's time / length (see the header comment).
  float normalized_time(int layer = 0) const;
  /// Current state's length in seconds (its clip's length).
  float current_state_length(int layer = 0) const;
  bool is_in_transition(int layer = 0) const;
  /// Destination of the running cross-fade, or empty.
  std::string_view next_state_name(int layer = 0) const;
  /// How far the running cross-fade has gone, in [0, 1] (the next state's weight); 0 without one.
  float transition_progress(int layer = 0) const;
  /// The next state's time / length during a cross-fade; 0 without one.
  float next_normalized_time(int layer = 0) const;

  // ---- Root motion of the last evaluation ----
  /// World-space displacement of this frame (units).
  Vec3 delta_position() const { return m_delta_position; }
  /// Rotation of this frame, about the object's own up axis (apply as rotation * delta).
  Quat delta_rotation() const { return m_delta_rotation; }
  /// delta_position / frame time (units per second); zero for a frame of no time.
  Vec3 velocity() const { return m_velocity; }
  /// What the engine does with root motion when no behaviour takes it: moves the transform by
  /// this frame's deltas. A hook that wants the default behaviour calls it.
  void apply_builtin_root_motion();

  /// One frame: evaluates transitions, advances time, computes root motion (no transform change).
  /// The AnimationSystem calls it; `dt` in seconds.
  void evaluate(float dt);

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<Animator>& d) {
    d.field("controller", &Animator::controller);
    d.field("apply_root_motion", &Animator::apply_root_motion);
    d.field("speed", &Animator::speed);
    d.field("keep_state_on_disable", &Animator::keep_state_on_disable);
    d.method("set_trigger", &Animator::set_trigger);
    d.method("reset_trigger", &Animator::reset_trigger);
  }

private:
  struct Value {
    float f = 0.0f;
    float velocity = 0.0f;  // damping state of a float
    std::int32_t i = 0;
    bool b = false;
  };
  // Times are double so that a looping state's normalised time keeps its fraction over hours.
  struct LayerState {
    int state = 0;
    double time = 0.0;
    double checked_from = -1.0;  // normalised time at the previous evaluation (exit-time window)
    int next = -1;  // cross-fade destination, or -1
    double next_time = 0.0;
    float fade_elapsed = 0.0f;
    float fade_duration = 0.0f;
  };

  // Rebinds when the controller changed; false (logged once) without one.
  bool bind() const;
  void reset_to_defaults() const;
  // Index of a parameter of `type` (warned once per name otherwise), or -1.
  int parameter(std::string_view name, AnimatorParameterType type) const;
  const LayerState* layer_state(int layer) const;
  bool conditions_hold(const AnimatorTransition& t) const;
  bool exit_time_due(const AnimatorTransition& t, const AnimatorState& from, const LayerState& l) const;
  void fire(LayerState& l, const AnimatorTransition& t);
  float state_speed(const AnimatorState& s) const;
  float float_or(int parameter, float fallback) const;
  // Advances one state's time by dt; returns the clip seconds actually moved (signed).
  float advance_state(const AnimatorState& s, double& time, float dt) const;
  void warn_once(std::string_view name, std::string_view message) const;

  // Runtime state, rebuilt lazily from the controller (so getters stay const).
  mutable Ref<AnimatorController> m_bound;
  mutable std::vector<Value> m_values;
  mutable std::vector<LayerState> m_layers;
  mutable std::vector<std::string> m_warned;
  mutable bool m_warned_unbound = false;
  mutable bool m_warned_layer = false;
  Vec3 m_delta_position{0.0f};
  Quat m_delta_rotation = k_identity;
  Vec3 m_velocity{0.0f};
};

}  // namespace hv

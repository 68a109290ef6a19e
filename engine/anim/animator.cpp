/*
 * Runs one state machine per controller layer and turns the first layer's motion into a position
 * and rotation change. Parameter access and state queries go through bind, which keeps m_values
 * and m_layers matched to the current controller. Setters just store values; evaluate then picks
 * transitions, advances times and fades, and leaves the result in the delta members for the
 * AnimationSystem to pass on or apply. Parameter and state indices stored in the controller are
 * used unchecked, so they must be valid.
 */
#include "engine/anim/animator.hpp"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation_system.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"

namespace hv {

// False means there is no controller, and the caller must not index m_values or m_layers. It is
// const because getters bind too, so the runtime arrays change under const calls.
bool Animator::bind() const {
  const AnimatorController* c = controller.get();
  if (c == nullptr) {
    if (m_bound.get() != nullptr || !m_values.empty()) {
      m_bound.reset();
      m_values.clear();
      m_layers.clear();
    }
    if (!m_warned_unbound) {
      m_warned_unbound = true;
      log_warning("anim: the Animator on '", game_object().name(), "' has no controller; it does nothing");
    }
    return false;
  }
  // A controller swapped at run time, or one re-read in place, starts from its defaults.
  if (m_bound.get() != c || m_values.size() != c->parameters.size() || m_layers.size() != c->layers.size()) {
    m_bound = controller;
    // Cleared so that losing this controller later logs the warning again.
    m_warned_unbound = false;
    reset_to_defaults();
  }
  return true;
}

// Puts the parameters back to their defaults and each layer into its default state with no fade
// running. Names already warned about stay remembered.
void Animator::reset_to_defaults() const {
  const AnimatorController* c = m_bound.get();
  if (c == nullptr) return;
  m_values.resize(c->parameters.size());
  for (std::size_t i = 0; i < c->parameters.size(); ++i) {
    const AnimatorParameter& p = c->parameters[i];
    // The order is float value, damping velocity, int value, bool value. Triggers use the bool
    // slot too.
    m_values[i] = Value{p.default_float, 0.0f, p.default_int, p.default_bool};
  }
  m_layers.resize(c->layers.size());
  for (std::size_t i = 0; i < c->layers.size(); ++i) {
    m_layers[i] = LayerState{};
    m_layers[i].state = c->layers[i].default_state;
  }
}

// The name alone is the key: once a name has been logged for one reason, a different problem with
// it stays silent.
void Animator::warn_once(std::string_view name, std::string_view message) const {
  for (const std::string& w : m_warned)
    if (w == name) return;
  m_warned.emplace_back(name);
  log_warning("anim: the Animator on '", game_object().name(), "' ", message, " \"", name, "\"");
}

// Gives the index only when the type matches exactly, so set_bool cannot set a trigger although
// both are stored as a bool. On -1 setters do nothing and getters return false or 0.
int Animator::parameter(std::string_view name, AnimatorParameterType type) const {
  if (!bind()) return -1;
  const AnimatorController& c = *m_bound.get();
  int index = c.find_parameter(name);
  if (index < 0) {
    warn_once(name, "has no parameter");
    return -1;
  }
  if (c.parameters[static_cast<std::size_t>(index)].type != type) {
    switch (type) {
      case AnimatorParameterType::boolean: warn_once(name, "used as a bool, but it is not a bool:"); break;
      case AnimatorParameterType::floating: warn_once(name, "used as a float, but it is not a float:"); break;
      case AnimatorParameterType::integer: warn_once(name, "used as an int, but it is not an int:"); break;
      case AnimatorParameterType::trigger: warn_once(name, "used as a trigger, but it is not a trigger:"); break;
    }
    return -1;
  }
  return index;
}

void Animator::set_bool(std::string_view name, bool value) {
  int p = parameter(name, AnimatorParameterType::boolean);
  if (p >= 0) m_values[static_cast<std::size_t>(p)].b = value;
}

bool Animator::get_bool(std::string_view name) const {
  int p = parameter(name, AnimatorParameterType::boolean);
  return p >= 0 && m_values[static_cast<std::size_t>(p)].b;
}

void Animator::set_float(std::string_view name, float value) {
  int p = parameter(name, AnimatorParameterType::floating);
  if (p < 0) return;
  // NaN is kept out because it would persist in the value and spread into speeds and root motion.
  if (!std::isfinite(value)) return warn_once(name, "was given a value that is not finite for");
  Value& v = m_values[static_cast<std::size_t>(p)];
  v.f = value;
  // A plain set ends any damping, so the next damped call starts from rest.
  v.velocity = 0.0f;
}

// Meant to be called every frame: each call moves the value part of the way, and the velocity kept
// beside it carries the motion to the next call. A damp_time of 0, below 0 or NaN sets the value
// at once.
void Animator::set_float(std::string_view name, float value, float damp_time, float delta_time) {
  if (!(damp_time > 0.0f)) return set_float(name, value);
  int p = parameter(name, AnimatorParameterType::floating);
  if (p < 0) return;
  if (!std::isfinite(value) || !std::isfinite(damp_time) || !std::isfinite(delta_time))
    return warn_once(name, "was given a value that is not finite for");
  Value& v = m_values[static_cast<std::size_t>(p)];
  v.f = smooth_damp(v.f, value, v.velocity, damp_time, std::max(0.0f, delta_time));
}

float Animator::get_float(std::string_view name) const {
  int p = parameter(name, AnimatorParameterType::floating);
  return p >= 0 ? m_values[static_cast<std::size_t>(p)].f : 0.0f;
}

void Animator::set_int(std::string_view name, std::int32_t value) {
  int p = parameter(name, AnimatorParameterType::integer);
  if (p >= 0) m_values[static_cast<std::size_t>(p)].i = value;
}

std::int32_t Animator::get_int(std::string_view name) const {
  int p = parameter(name, AnimatorParameterType::integer);
  return p >= 0 ? m_values[static_cast<std::size_t>(p)].i : 0;
}

// Stays set until a transition that lists it fires or reset_trigger clears it. Setting it twice
// before then counts once.
void Animator::set_trigger(std::string_view name) {
  int p = parameter(name, AnimatorParameterType::trigger);
  if (p >= 0) m_values[static_cast<std::size_t>(p)].b = true;
}

void Animator::reset_trigger(std::string_view name) {
  int p = parameter(name, AnimatorParameterType::trigger);
  if (p >= 0) m_values[static_cast<std::size_t>(p)].b = false;
}

bool Animator::get_trigger(std::string_view name) const {
  int p = parameter(name, AnimatorParameterType::trigger);
  return p >= 0 && m_values[static_cast<std::size_t>(p)].b;
}

// Asks the controller directly without binding, so it can probe for an optional parameter and log
// nothing.
bool Animator::has_parameter(std::string_view name) const {
  const AnimatorController* c = controller.get();
  return c != nullptr && c->find_parameter(name) >= 0;
}

// ---------------------------------------------------------------- states

int Animator::layer_count() const { return bind() ? static_cast<int>(m_layers.size()) : 0; }

// The pointer goes into m_layers, so do not keep it across a controller change. One flag covers
// all bad indices: only the first is logged.
const Animator::LayerState* Animator::layer_state(int layer) const {
  if (!bind()) return nullptr;
  if (layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size()) {
    if (!m_warned_layer) {
      m_warned_layer = true;
      log_warning("anim: the Animator on '", game_object().name(), "' has no layer ", layer, " (it has ",
                  m_layers.size(), ")");
    }
    return nullptr;
  }
  return &m_layers[static_cast<std::size_t>(layer)];
}

// During a fade this is still the outgoing state. The view points into the controller's own string
// and must not outlive it.
std::string_view Animator::current_state_name(int layer) const {
  const LayerState* l = layer_state(layer);
  if (l == nullptr) return {};
  return m_bound->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l->state)].name;
}

// The null check keeps a bad layer, whose name reads as empty, from matching an empty state_name.
bool Animator::is_in_state(int layer, std::string_view state_name) const {
  const LayerState* l = layer_state(layer);
  return l != nullptr && current_state_name(layer) == state_name;
}

// A looping state counts its loops: time 5 in a state of length 2 gives 2.5. Other states stay
// within [0, 1], because advance_state clamps their time.
float Animator::normalized_time(int layer) const {
  const LayerState* l = layer_state(layer);
  if (l == nullptr) return 0.0f;
  const AnimatorState& s = m_bound->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l->state)];
  return static_cast<float>(l->time / static_cast<double>(s.length));
}

float Animator::current_state_length(int layer) const {
  const LayerState* l = layer_state(layer);
  if (l == nullptr) return 0.0f;
  return m_bound->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l->state)].length;
}

bool Animator::is_in_transition(int layer) const {
  const LayerState* l = layer_state(layer);
  return l != nullptr && l->next >= 0;
}

std::string_view Animator::next_state_name(int layer) const {
  const LayerState* l = layer_state(layer);
  if (l == nullptr || l->next < 0) return {};
  return m_bound->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l->next)].name;
}

// For example, 0.1 s into a fade of 0.25 s gives 0.4. It drops back to 0 when the fade completes,
// as next is then -1, so do not wait for it to read 1.
float Animator::transition_progress(int layer) const {
  const LayerState* l = layer_state(layer);
  if (l == nullptr || l->next < 0 || !(l->fade_duration > 0.0f)) return 0.0f;
  return clamp01(l->fade_elapsed / l->fade_duration);
}

float Animator::next_normalized_time(int layer) const {
  const LayerState* l = layer_state(layer);
  if (l == nullptr || l->next < 0) return 0.0f;
  const AnimatorState& s = m_bound->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(l->next)];
  return static_cast<float>(l->next_time / static_cast<double>(s.length));
}

// ---------------------------------------------------------------- evaluation

float Animator::float_or(int p, float fallback) const {
  return p >= 0 ? m_values[static_cast<std::size_t>(p)].f : fallback;
}

// A negative parameter index means no parameter and a factor of 1. With one, the two multiply:
// speed 1.5 and value 2 give 3, and value 0 freezes the state.
float Animator::state_speed(const AnimatorState& s) const { return s.speed * float_or(s.speed_parameter, 1.0f); }

// All conditions must hold, and an empty list holds at once, leaving the transition to its exit
// time alone.
bool Animator::conditions_hold(const AnimatorTransition& t) const {
  for (const AnimatorCondition& c : t.conditions) {
    const Value& v = m_values[static_cast<std::size_t>(c.parameter)];
    bool is_int = m_bound->parameters[static_cast<std::size_t>(c.parameter)].type == AnimatorParameterType::integer;
    // Double holds any 32-bit int exactly, where float would round large ones before the
    // comparison.
    double number = is_int ? static_cast<double>(v.i) : static_cast<double>(v.f);
    bool holds = false;
    switch (c.mode) {
      case AnimatorConditionMode::if_true:
      case AnimatorConditionMode::trigger: holds = v.b; break;
      case AnimatorConditionMode::if_false: holds = !v.b; break;
      case AnimatorConditionMode::greater: holds = number > static_cast<double>(c.threshold); break;
      case AnimatorConditionMode::less: holds = number < static_cast<double>(c.threshold); break;
      case AnimatorConditionMode::equals: holds = v.i == c.int_threshold; break;
      case AnimatorConditionMode::not_equals: holds = v.i != c.int_threshold; break;
    }
    if (!holds) return false;
  }
  return true;
}

bool Animator::exit_time_due(const AnimatorTransition& t, const AnimatorState& from, const LayerState& l) const {
  if (!t.has_exit_time) return true;
  double now = l.time / static_cast<double>(from.length);
  double exit = static_cast<double>(t.exit_time);
  // Time stops at the length in a state that does not loop, so an exit time above 1 counts as 1;
  // otherwise it could never be reached.
  if (!from.loop) return now >= std::min(exit, 1.0);
  // Due when some exit + k (k = 0, 1, 2...) lies in the window the last advance covered.
  double lo = std::min(l.checked_from, now), hi = std::max(l.checked_from, now);
  // Smallest k that puts exit + k above lo. With exit 0.75 and a window from 2.6 to 2.8, k is 2
  // and 2.75 is due. From 2.8 to 2.9, k is 3 and 3.75 is not, so a condition that turns true too
  // late waits for the next loop.
  double k = std::max(0.0, std::floor(lo - exit) + 1.0);
  return exit + k <= hi;
}

void Animator::fire(LayerState& l, const AnimatorTransition& t) {
  // Only the triggers this transition lists are consumed. Layers run in order, so a later layer no
  // longer sees a trigger that an earlier one used.
  for (const AnimatorCondition& c : t.conditions)
    if (c.mode == AnimatorConditionMode::trigger) m_values[static_cast<std::size_t>(c.parameter)].b = false;
  // With a duration the old state stays current until evaluate finishes the fade; without one the
  // switch is immediate.
  if (t.duration > 0.0f) {
    l.next = t.to;
    l.next_time = 0.0;
    l.fade_elapsed = 0.0f;
    l.fade_duration = t.duration;
  } else {
    l.state = t.to;
    l.time = 0.0;
    // Starting below 0 lets an exit time of 0 count in the first window, which excludes its lower
    // end.
    l.checked_from = -1.0;
  }
}

// Returns the seconds the state really moved, after clamping. From 0.9 in a state of length 1 that
// does not loop, a step of 0.2 returns 0.1, so root motion stops where the state ends.
float Animator::advance_state(const AnimatorState& s, double& time, float dt) const {
  double before = time;
  time += static_cast<double>(dt) * static_cast<double>(state_speed(s));
  if (!s.loop) time = std::clamp(time, 0.0, static_cast<double>(s.length));
  return static_cast<float>(time - before);
}

void Animator::evaluate(float dt) {
  // Cleared before bind, so an animator without a controller reports no motion instead of the last
  // frame's.
  m_delta_position = k_zero3;
  m_delta_rotation = k_identity;
  m_velocity = k_zero3;
  if (!bind()) return;
  const AnimatorController& c = *m_bound.get();
  float scaled = dt * speed;
  float forward = 0.0f, turn = 0.0f;
  for (std::size_t li = 0; li < c.layers.size(); ++li) {
    const AnimatorLayer& layer = c.layers[li];
    LayerState& l = m_layers[li];

    // No transition is looked for during a fade, so a fade cannot be interrupted, and a trigger
    // set meanwhile waits until it is over.
    if (l.next < 0) {
      const AnimatorState& current = layer.states[static_cast<std::size_t>(l.state)];
      const AnimatorTransition* chosen = nullptr;
      // Transitions from any state come before the current state's own, and within each list the
      // first that is due wins.
      for (const AnimatorTransition& t : layer.any_state_transitions) {
        if (t.to == l.state && !t.can_transition_to_self) continue;
        if (conditions_hold(t) && exit_time_due(t, current, l)) {
          chosen = &t;
          break;
        }
      }
      if (chosen == nullptr)
        for (const AnimatorTransition& t : current.transitions)
          if (conditions_hold(t) && exit_time_due(t, current, l)) {
            chosen = &t;
            break;
          }
      // Must follow both searches, which need the old window start, and precede fire, which resets
      // it when it switches at once.
      l.checked_from = l.time / static_cast<double>(current.length);
      if (chosen != nullptr) fire(l, *chosen);
    }

    // Read again after fire, so a state entered without a fade already advances in this frame.
    const AnimatorState& from = layer.states[static_cast<std::size_t>(l.state)];
    float moved = advance_state(from, l.time, scaled);
    // Speed times the state's own seconds: a forward speed of 2, a scale of 0.5 and 0.1 s give 0.1
    // units.
    float layer_forward = from.root_motion.forward_speed * float_or(from.root_motion.scale_parameter, 1.0f) * moved;
    float layer_turn = from.root_motion.turn_speed_degrees * float_or(from.root_motion.turn_parameter, 1.0f) * moved;
    if (l.next >= 0) {
      const AnimatorState& to = layer.states[static_cast<std::size_t>(l.next)];
      float moved_to = advance_state(to, l.next_time, scaled);
      // The absolute value lets a fade finish at negative speed; at speed 0 it stands still.
      l.fade_elapsed += std::fabs(scaled);
      float w = clamp01(l.fade_elapsed / l.fade_duration);
      float to_forward = to.root_motion.forward_speed * float_or(to.root_motion.scale_parameter, 1.0f) * moved_to;
      float to_turn = to.root_motion.turn_speed_degrees * float_or(to.root_motion.turn_parameter, 1.0f) * moved_to;
      // Blends by fade progress: 0.1 from the old state and 0.3 from the new one at w 0.25 give
      // 0.15.
      layer_forward += (to_forward - layer_forward) * w;
      layer_turn += (to_turn - layer_turn) * w;
      // The new state keeps the time it built up while fading in. Resetting checked_from lets exit
      // times it passed during the fade still count at the next check.
      if (l.fade_elapsed >= l.fade_duration) {
        l.state = l.next;
        l.time = l.next_time;
        l.next = -1;
        l.checked_from = -1.0;
      }
    }
    // Other layers advance and switch states, but their root motion is dropped.
    if (li == 0) {
      forward = layer_forward;
      turn = layer_turn;
    }
  }
  // The step follows the rotation the object has before this frame's turn.
  if (forward != 0.0f) m_delta_position = transform().rotation() * Vec3(0.0f, 0.0f, forward);
  if (turn != 0.0f) m_delta_rotation = angle_axis(turn, k_up);
  // Divides by the frame time, not the scaled one, so the velocity is what the object really
  // covers. A frame of 0 s keeps the velocity at 0.
  if (dt > 0.0f) m_velocity = m_delta_position / dt;
}

void Animator::apply_builtin_root_motion() {
  // Writing an unchanged pose would still count as a teleport for a rigid body on this object.
  Transform& t = transform();
  if (m_delta_position != k_zero3) t.set_position(t.position() + m_delta_position);
  // Multiplying on the right turns the object about its own up axis.
  if (m_delta_rotation != k_identity) t.set_rotation(t.rotation() * m_delta_rotation);
}

void Animator::on_enable() { detail::join_animation_system(*this); }

void Animator::on_marked_for_destroy() { detail::leave_animation_system(*this); }

// Motion is cleared so that nothing reads a stale delta while disabled. Unless
// keep_state_on_disable is set, parameters go back to their defaults along with the states.
void Animator::on_disable() {
  detail::leave_animation_system(*this);
  m_delta_position = k_zero3;
  m_delta_rotation = k_identity;
  m_velocity = k_zero3;
  if (!keep_state_on_disable && m_bound.get() != nullptr) reset_to_defaults();
}

}  // namespace hv

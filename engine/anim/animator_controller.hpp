#pragma once
// An animation controller: named parameters, and per layer a state machine whose transitions fire
// on parameter conditions. It is shared data; each Animator keeps its own parameter values and
// state times. There are no poses: a state is its name, its clip's length, its playback speed and
// the root motion it produces.
//
// File format (JSON, one file per controller under scenes/, named by a scene asset):
//   {"format": 1, "name": "Rabbit",
//    "parameters": [{"name": "Forward", "type": "float", "default": 0}, ...],
//    "layers": [{"name": "Base", "default_state": "Grounded",
//                "states": [STATE, ...],
//                "any_state_transitions": [TRANSITION, ...]}]}
//   parameter "type": "bool" | "float" | "int" | "trigger"; "default" (optional) is a bool for bools
//     and triggers, a number for floats, an integer for ints.
//   STATE: {"name": "Grounded", "length": 1.0, "loop": true, "speed": 1.0,
//           "speed_parameter": "AnimSpeed",           // optional float, multiplies speed
//           "root_motion": {"forward_speed": 3.0,     // units per second of clip time
//                           "scale_parameter": "Forward",   // optional float, multiplies forward_speed
//                           "turn_speed_degrees": 90, // degrees per second about the object's up axis
//                           "turn_parameter": "Turn"},      // optional float, multiplies the turn
//           "transitions": [TRANSITION, ...]}
//     length (s, > 0) defaults to 1, loop to false, speed to 1, root motion to none.
//   TRANSITION: {"to": "Airborne", "conditions": [CONDITION, ...],
//                "has_exit_time": false, "exit_time": 1.0, "duration": 0.1,
//                "can_transition_to_self": false}    // any-state transitions only
//   CONDITION: {"parameter": "OnGround", "mode": "false"}, modes:
//     "true" / "false"          bool parameters;
//     "greater" / "less"        float or int parameters, against "threshold" (strictly);
//     "equals" / "not_equals"   int parameters, against an integer "threshold";
//     "trigger"                 trigger parameters: set; the firing transition resets it.
// "default_state" defaults to the layer's first state. Unknown keys are errors, so typos show.
//
// Evaluation, once per frame for each layer in order (AnimationSystem, step 7 of the frame):
// - While a layer cross-fades (a transition with duration > 0 is running) it evaluates nothing;
//   the current state stays the source until the fade ends, as in the common engines.
// - Otherwise any-state transitions are tried first, then the current state's, each in file order;
//   the first whose conditions all hold (and whose exit time is due) fires. At most one per layer.
// - Firing resets every trigger the transition names; a trigger is never reset otherwise (until
//   reset_trigger), so it stays set until some transition consumes it, in any later frame.
// - Exit time is in normalised time (state time / length). A transition with has_exit_time is due:
//   in a looping state, in the evaluation that follows the normalised time passing exit_time + k
//   for a whole k >= 0 (0.9 fires near the end of every cycle, 2.5 once, in the third cycle);
//   in a clamped state, from the moment the normalised time reaches exit_time (above 1 counts as 1).
//   A newly entered state counts as having just passed 0.
// - Any-state transitions never lead to the current state unless can_transition_to_self is set.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

enum class AnimatorParameterType { boolean, floating, integer, trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::floating;
  bool default_bool = false;  ///< Bools and triggers.
  float default_float = 0.0f;
  std::int32_t default_int = 0;
};

enum class AnimatorConditionMode { if_true, if_false, greater, less, equals, not_equals, trigger };

struct AnimatorCondition {
  int parameter = 0;  ///< Index into the controller's parameters.
  AnimatorConditionMode mode = AnimatorConditionMode::if_true;
  float threshold = 0.0f;  ///< greater / less (an int parameter is compared as a number).
  std::int32_t int_threshold = 0;  ///< equals / not_equals.
};

struct AnimatorTransition {
  int to = 0;  ///< Index of the destination state in the same layer.
  std::vector<AnimatorCondition> conditions;
  bool has_exit_time = false;
  float exit_time = 1.0f;  ///< Normalised time, >= 0.
  float duration = 0.0f;  ///< Cross-fade seconds, >= 0; 0 switches at once.
  bool can_transition_to_self = false;  ///< Any-state transitions only.
};

struct AnimatorRootMotion {
  float forward_speed = 0.0f;  ///< Units per second of clip time along the object's forward axis.
  int scale_parameter = -1;  ///< Float parameter multiplying forward_speed, or -1.
  float turn_speed_degrees = 0.0f;  ///< Degrees per second of clip time about the object's up axis.
  int turn_parameter = -1;  ///< Float parameter multiplying the turn, or -1.
};

struct AnimatorState {
  std::string name;
  float length = 1.0f;  ///< Seconds at speed 1 (the clip's length), > 0.
  bool loop = false;
  float speed = 1.0f;
  int speed_parameter = -1;  ///< Float parameter multiplying speed, or -1.
  AnimatorRootMotion root_motion;
  std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
  std::string name;
  int default_state = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> any_state_transitions;
};

class AnimatorController final : public Asset {
public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;  ///< At least one once parsed.

  /// Reads the file format above into `out` (replacing its contents; the asset's name is set from
  /// "name" only when it has none). Fails with "JSON/path: message" for the first problem.
  static Status from_json(const Json& json, AnimatorController& out);

  /// Index of a parameter by exact name, or -1.
  int find_parameter(std::string_view name) const;
  /// Index of a state of `layer` by exact name, or -1 (also for a layer out of range).
  int find_state(int layer, std::string_view name) const;

  // Nothing for scenes to set: a controller comes whole from its file.
  static void describe(Describer<AnimatorController>&) {}
};

/// Reads a controller file (the scene loader's file loader for "AnimatorController" assets).
/// Fails naming the JSON path or the parse position; the caller adds the file name.
Status load_animator_controller(const std::filesystem::path& file, Asset& asset);

}  // namespace hv

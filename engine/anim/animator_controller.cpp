/*
 * Turns a JSON document into an AnimatorController and finds the controller's parameters and
 * states by name. load_animator_controller checks the file's size, reads and parses its text, and
 * passes the document to from_json, which empties the target and runs a Parser over it. The parser
 * writes straight into the target and resolves names to indices as it goes, so the order matters:
 * parameters first, then per layer the state names, then the states' contents and transitions. The
 * first error ends the walk, and from_json then leaves the target without parameters or layers.
 */
#include "engine/anim/animator_controller.hpp"

#include <cmath>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>

namespace hv {

namespace {

// The one value of "format" the parser accepts; a document with another number, or with none, is
// refused.
constexpr int k_format = 1;
// A controller file is small; anything bigger is not one.
constexpr std::uintmax_t k_max_file_bytes = 4u << 20;

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The article is part of the text because the result is set into error sentences, such as:
// parameter "jump" is a trigger, expected a float.
std::string_view type_name(AnimatorParameterType type) {
  switch (type) {
    case AnimatorParameterType::boolean: return "a bool";
    case AnimatorParameterType::floating: return "a float";
    case AnimatorParameterType::integer: return "an int";
    case AnimatorParameterType::trigger: return "a trigger";
  }
  return "?";
}

// Walks one document, keeping the first error with its JSON path.
class Parser {
public:
  // Both references are kept, so the two objects must outlive the parser. The error string must
  // start empty, since an empty string is how later steps know that nothing has failed.
  Parser(AnimatorController& out, std::string& error) : m_out(out), m_error(error) {}

  bool parse(const Json& root) {
    if (!root.is_object()) return fail("", "expected an object");
    // Unknown keys are errors at every level, so a misspelt optional key is reported instead of
    // silently leaving its default in place.
    if (!keys(root, "", {"format", "name", "parameters", "layers"})) return false;
    auto format = root.find("format");
    // The number must be stored as an integer: 1 passes, 1.0 does not.
    if (format == root.end() || !format->is_number_integer() || *format != k_format)
      return fail("/format", "expected format " + std::to_string(k_format));
    std::string name;
    if (!optional_string(root, "", "name", name)) return false;
    if (!parameters(root)) return false;
    if (!layers(root)) return false;
    // A name the target already has wins over the one in the document. This runs last, so a
    // document that fails never changes the name.
    if (m_out.name().empty()) m_out.set_name(name);
    return true;
  }

private:
  // Returns false so that callers can write return fail(...). It overwrites the message, so
  // keeping the first error relies on every caller stopping at once. The message is never empty,
  // which array's callers depend on.
  bool fail(const std::string& path, std::string_view message) {
    m_error = (path.empty() ? std::string("/") : path) + ": " + std::string(message);
    return false;
  }

  // Builds the path one step at a time: at(at("/layers", 0), "states") gives "/layers/0/states".
  static std::string at(const std::string& path, std::string_view key) { return path + "/" + std::string(key); }
  static std::string at(const std::string& path, std::size_t index) { return path + "/" + std::to_string(index); }

  // The value must already be known to be an object, because the iterator's key() is only valid on
  // one. Callers check that first.
  bool keys(const Json& object, const std::string& path, std::initializer_list<std::string_view> allowed) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool known = false;
      for (std::string_view a : allowed) known = known || it.key() == a;
      if (!known) return fail(at(path, it.key()), "unknown key");
    }
    return true;
  }

  // A missing key succeeds and leaves the output untouched, so the caller's default stands; the
  // other optional_ readers do the same. A key that is present with null counts as the wrong type.
  bool optional_string(const Json& object, const std::string& path, std::string_view key, std::string& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_string()) return fail(at(path, key), "expected a string");
    out = it->get<std::string>();
    return true;
  }

  bool required_string(const Json& object, const std::string& path, std::string_view key, std::string& out) {
    // Checked separately because optional_string accepts a missing key.
    if (!object.contains(key)) return fail(at(path, key), "missing");
    if (!optional_string(object, path, key, out)) return false;
    if (out.empty()) return fail(at(path, key), "must not be empty");
    return true;
  }

  bool optional_bool(const Json& object, const std::string& path, std::string_view key, bool& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_boolean()) return fail(at(path, key), "expected a bool");
    out = it->get<bool>();
    return true;
  }

  bool optional_number(const Json& object, const std::string& path, std::string_view key, float& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    if (!it->is_number()) return fail(at(path, key), "expected a number");
    double d = it->get<double>();
    // Checked as a double before narrowing, since a value beyond float's range cannot be
    // converted: 1e39 is refused here. Very small values pass and may round to 0.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
      return fail(at(path, key), "number out of range");
    out = static_cast<float>(d);
    return true;
  }

  bool optional_int(const Json& object, const std::string& path, std::string_view key, std::int32_t& out) {
    auto it = object.find(key);
    if (it == object.end()) return true;
    // A float with no fractional part counts as an integer: 3.0 reads as 3, while 3.5 is refused.
    // The finite test is needed because infinity equals its own floor.
    bool integral = it->is_number_integer() ||
                    (it->is_number_float() && std::isfinite(it->get<double>()) &&
                     it->get<double>() == std::floor(it->get<double>()));
    if (!integral) return fail(at(path, key), "expected an integer");
    double d = it->get<double>();
    // A double holds every 32-bit integer exactly, so both bounds compare exactly: 2147483647
    // passes and 2147483648 is refused. The cast below is then well defined.
    if (d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
      return fail(at(path, key), "integer out of range");
    out = static_cast<std::int32_t>(d);
    return true;
  }

  // A null result means either that an optional key is absent or that an error was recorded.
  // Callers with an optional key tell the two apart by whether m_error is empty; with a required
  // key null is always a failure. The pointer leads into the document and is valid only while that
  // stays unchanged.
  const Json* array(const Json& object, const std::string& path, std::string_view key, bool required) {
    auto it = object.find(key);
    if (it == object.end()) {
      if (required) fail(at(path, key), "missing");
      return nullptr;
    }
    if (!it->is_array()) {
      fail(at(path, key), "expected an array");
      return nullptr;
    }
    return &*it;
  }

  bool parameters(const Json& root) {
    const Json* list = array(root, "", "parameters", false);
    if (list == nullptr) return m_error.empty();
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& p = (*list)[i];
      std::string path = at("/parameters", i);
      if (!p.is_object()) return fail(path, "expected an object");
      if (!keys(p, path, {"name", "type", "default"})) return false;
      AnimatorParameter parameter;
      if (!required_string(p, path, "name", parameter.name)) return false;
      // Finds duplicates among the entries before this one, because the current parameter is added
      // only at the end of the loop body.
      if (m_out.find_parameter(parameter.name) >= 0)
        return fail(at(path, "name"), "a second parameter named " + in_quotes(parameter.name));
      std::string type;
      if (!required_string(p, path, "type", type)) return false;
      if (type == "bool") parameter.type = AnimatorParameterType::boolean;
      else if (type == "float") parameter.type = AnimatorParameterType::floating;
      else if (type == "int") parameter.type = AnimatorParameterType::integer;
      else if (type == "trigger") parameter.type = AnimatorParameterType::trigger;
      else return fail(at(path, "type"), "expected one of bool, float, int, trigger");
      bool ok = true;
      // The declared type decides how "default" is read: an int accepts 2 or 2.0, while a bool
      // given 1 is an error. A trigger shares the bool's default, so it may start set.
      switch (parameter.type) {
        case AnimatorParameterType::boolean:
        case AnimatorParameterType::trigger: ok = optional_bool(p, path, "default", parameter.default_bool); break;
        case AnimatorParameterType::floating: ok = optional_number(p, path, "default", parameter.default_float); break;
        case AnimatorParameterType::integer: ok = optional_int(p, path, "default", parameter.default_int); break;
      }
      if (!ok) return false;
      // Added in document order and only once complete. Conditions and states store positions in
      // this list, so its order must not change after they are read.
      m_out.parameters.push_back(std::move(parameter));
    }
    return true;
  }

  // A float parameter named by `key`, or -1 when the key is absent.
  bool float_parameter(const Json& object, const std::string& path, std::string_view key, int& out) {
    std::string name;
    if (!optional_string(object, path, key, name)) return false;
    // Comes after the type check, so a missing key succeeds and keeps the index the caller had,
    // while a wrongly typed one has already failed.
    if (!object.contains(key)) return true;
    int index = m_out.find_parameter(name);
    if (index < 0) return fail(at(path, key), "unknown parameter " + in_quotes(name));
    if (m_out.parameters[static_cast<std::size_t>(index)].type != AnimatorParameterType::floating)
      return fail(at(path, key), "parameter " + in_quotes(name) + " is " +
                                     std::string(type_name(m_out.parameters[static_cast<std::size_t>(index)].type)) +
                                     ", expected a float");
    out = index;
    return true;
  }

  // Reads each layer in two passes over its states: the first creates them with names only, the
  // second fills them in. Parameters must already be loaded, as states and conditions look them
  // up.
  bool layers(const Json& root) {
    const Json* list = array(root, "", "layers", true);
    if (list == nullptr) return false;
    if (list->empty()) return fail("/layers", "a controller needs at least one layer");
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Json& l = (*list)[i];
      std::string path = at("/layers", i);
      if (!l.is_object()) return fail(path, "expected an object");
      if (!keys(l, path, {"name", "default_state", "states", "any_state_transitions"})) return false;
      // The layer goes into the controller before it is filled because find_state searches the
      // controller itself. The reference below stays valid for this round, since the next layer is
      // added only in the next one.
      m_out.layers.emplace_back();
      AnimatorLayer& layer = m_out.layers.back();
      if (!optional_string(l, path, "name", layer.name)) return false;
      const Json* states = array(l, path, "states", true);
      if (states == nullptr) return false;
      if (states->empty()) return fail(at(path, "states"), "a layer needs at least one state");
      // Names first, so transitions may lead to states further down.
      for (std::size_t s = 0; s < states->size(); ++s) {
        const Json& st = (*states)[s];
        std::string state_path = at(at(path, "states"), s);
        if (!st.is_object()) return fail(state_path, "expected an object");
        AnimatorState state;
        if (!required_string(st, state_path, "name", state.name)) return false;
        for (const AnimatorState& earlier : layer.states)
          if (earlier.name == state.name) return fail(at(state_path, "name"), "a second state named " + in_quotes(state.name));
        // One state is added per array element, so index s means the same state in the document
        // and in the layer. The list does not grow after this loop, which keeps the references
        // passed to state() valid.
        layer.states.push_back(std::move(state));
      }
      std::string default_state;
      if (!optional_string(l, path, "default_state", default_state)) return false;
      // Without the key the layer keeps its initial default index; an unknown name is an error,
      // not a fallback.
      if (l.contains("default_state")) {
        layer.default_state = m_out.find_state(static_cast<int>(i), default_state);
        if (layer.default_state < 0) return fail(at(path, "default_state"), "unknown state " + in_quotes(default_state));
      }
      for (std::size_t s = 0; s < states->size(); ++s)
        if (!state((*states)[s], at(at(path, "states"), s), static_cast<int>(i), layer.states[s])) return false;
      if (const Json* any = array(l, path, "any_state_transitions", false)) {
        for (std::size_t t = 0; t < any->size(); ++t) {
          layer.any_state_transitions.emplace_back();
          if (!transition((*any)[t], at(at(path, "any_state_transitions"), t), static_cast<int>(i), true,
                          layer.any_state_transitions.back()))
            return false;
        }
      } else if (!m_error.empty()) {
        return false;
      }
    }
    return true;
  }

  // Fills a state whose name the first pass has stored; "name" is still among the allowed keys
  // because the object is the same. That pass also checked that it is an object.
  bool state(const Json& st, const std::string& path, int layer, AnimatorState& state) {
    if (!keys(st, path, {"name", "length", "loop", "speed", "speed_parameter", "root_motion", "transitions"}))
      return false;
    if (!optional_number(st, path, "length", state.length)) return false;
    // Tests the stored float, so 1e-50, which rounds to 0, is refused too, and a missing length is
    // judged by the state's initial value. Normalised time divides by the length, so zero must not
    // get through.
    if (!(state.length > 0.0f)) return fail(at(path, "length"), "must be greater than 0");
    if (!optional_bool(st, path, "loop", state.loop)) return false;
    if (!optional_number(st, path, "speed", state.speed)) return false;
    if (!float_parameter(st, path, "speed_parameter", state.speed_parameter)) return false;
    if (auto rm = st.find("root_motion"); rm != st.end()) {
      std::string rm_path = at(path, "root_motion");
      if (!rm->is_object()) return fail(rm_path, "expected an object");
      if (!keys(*rm, rm_path, {"forward_speed", "scale_parameter", "turn_speed_degrees", "turn_parameter"}))
        return false;
      AnimatorRootMotion& motion = state.root_motion;
      if (!optional_number(*rm, rm_path, "forward_speed", motion.forward_speed)) return false;
      if (!float_parameter(*rm, rm_path, "scale_parameter", motion.scale_parameter)) return false;
      if (!optional_number(*rm, rm_path, "turn_speed_degrees", motion.turn_speed_degrees)) return false;
      if (!float_parameter(*rm, rm_path, "turn_parameter", motion.turn_parameter)) return false;
    }
    const Json* list = array(st, path, "transitions", false);
    // No transitions is valid: the state is then left only through the layer's any-state
    // transitions, if it has some.
    if (list == nullptr) return m_error.empty();
    for (std::size_t t = 0; t < list->size(); ++t) {
      state.transitions.emplace_back();
      if (!transition((*list)[t], at(at(path, "transitions"), t), layer, false, state.transitions.back())) return false;
    }
    return true;
  }

  // Shared by both kinds of transition. With any_state set, the extra key can_transition_to_self
  // is allowed; on an ordinary transition it is reported as unknown.
  bool transition(const Json& tr, const std::string& path, int layer, bool any_state, AnimatorTransition& out) {
    if (!tr.is_object()) return fail(path, "expected an object");
    if (any_state) {
      if (!keys(tr, path, {"to", "conditions", "has_exit_time", "exit_time", "duration", "can_transition_to_self"}))
        return false;
    } else if (!keys(tr, path, {"to", "conditions", "has_exit_time", "exit_time", "duration"})) {
      return false;
    }
    std::string to;
    if (!required_string(tr, path, "to", to)) return false;
    // Stored as an index within this layer. All of the layer's state names are in place by now, so
    // a transition may lead forwards, backwards or to its own state.
    out.to = m_out.find_state(layer, to);
    if (out.to < 0) return fail(at(path, "to"), "unknown state " + in_quotes(to) + " (states lead only within their layer)");
    if (!optional_bool(tr, path, "has_exit_time", out.has_exit_time)) return false;
    if (!optional_number(tr, path, "exit_time", out.exit_time)) return false;
    // There is no upper limit: in normalised time 2.5 means halfway through the third cycle of a
    // looping state.
    if (out.exit_time < 0.0f) return fail(at(path, "exit_time"), "must be at least 0");
    if (!optional_number(tr, path, "duration", out.duration)) return false;
    if (out.duration < 0.0f) return fail(at(path, "duration"), "must be at least 0");
    if (any_state && !optional_bool(tr, path, "can_transition_to_self", out.can_transition_to_self)) return false;
    if (const Json* list = array(tr, path, "conditions", false)) {
      for (std::size_t c = 0; c < list->size(); ++c) {
        out.conditions.emplace_back();
        if (!condition((*list)[c], at(at(path, "conditions"), c), out.conditions.back())) return false;
      }
    } else if (!m_error.empty()) {
      return false;
    }
    // Such a transition would fire in every frame.
    if (out.conditions.empty() && !out.has_exit_time)
      return fail(path, "a transition needs conditions or an exit time");
    return true;
  }

  // The parameter is resolved before the mode because its type decides which modes are allowed.
  bool condition(const Json& c, const std::string& path, AnimatorCondition& out) {
    if (!c.is_object()) return fail(path, "expected an object");
    if (!keys(c, path, {"parameter", "mode", "threshold"})) return false;
    std::string name, mode;
    if (!required_string(c, path, "parameter", name)) return false;
    out.parameter = m_out.find_parameter(name);
    if (out.parameter < 0) return fail(at(path, "parameter"), "unknown parameter " + in_quotes(name));
    AnimatorParameterType type = m_out.parameters[static_cast<std::size_t>(out.parameter)].type;
    if (!required_string(c, path, "mode", mode)) return false;

    struct ModeInfo {
      std::string_view name;
      AnimatorConditionMode mode;
      bool bools, floats, ints, triggers;
    };
    // The four flags say which parameter types a mode accepts, in the order bool, float, int,
    // trigger. Equality is offered for ints but not for floats.
    static constexpr ModeInfo modes[] = {
        {"true", AnimatorConditionMode::if_true, true, false, false, false},
        {"false", AnimatorConditionMode::if_false, true, false, false, false},
        {"greater", AnimatorConditionMode::greater, false, true, true, false},
        {"less", AnimatorConditionMode::less, false, true, true, false},
        {"equals", AnimatorConditionMode::equals, false, false, true, false},
        {"not_equals", AnimatorConditionMode::not_equals, false, false, true, false},
        {"trigger", AnimatorConditionMode::trigger, false, false, false, true},
    };
    const ModeInfo* info = nullptr;
    for (const ModeInfo& m : modes)
      if (m.name == mode) info = &m;
    if (info == nullptr)
      return fail(at(path, "mode"), "expected one of true, false, greater, less, equals, not_equals, trigger");
    // Only the flag for the parameter's own type counts: "equals" on a float finds floats false
    // and fails, while "greater" passes for a float or an int.
    bool fits = (type == AnimatorParameterType::boolean && info->bools) ||
                (type == AnimatorParameterType::floating && info->floats) ||
                (type == AnimatorParameterType::integer && info->ints) ||
                (type == AnimatorParameterType::trigger && info->triggers);
    if (!fits)
      return fail(at(path, "mode"), "mode " + in_quotes(mode) + " does not apply to " + in_quotes(name) + ", which is " +
                                        std::string(type_name(type)));
    out.mode = info->mode;
    // The modes that compare numbers are exactly those that accept floats or ints, so the same
    // flags tell whether a threshold is required or forbidden. A new mode in the table must keep
    // to that.
    bool needs_threshold = info->floats || info->ints;
    if (!needs_threshold) {
      if (c.contains("threshold")) return fail(at(path, "threshold"), "mode " + in_quotes(mode) + " takes no threshold");
      return true;
    }
    if (!c.contains("threshold")) return fail(at(path, "threshold"), "missing");
    // Equality needs a whole number and fills int_threshold. The ordering modes fill the float
    // threshold even for an int parameter, so "greater" with 2.5 is valid there.
    if (out.mode == AnimatorConditionMode::equals || out.mode == AnimatorConditionMode::not_equals)
      return optional_int(c, path, "threshold", out.int_threshold);
    return optional_number(c, path, "threshold", out.threshold);
  }

  AnimatorController& m_out;
  // Empty for as long as nothing has failed.
  std::string& m_error;
};

}  // namespace

// Replaces the old contents. The parser may stop with half a controller built, so both lists are
// cleared again on failure and no partly read layer or unresolved index remains.
Status AnimatorController::from_json(const Json& json, AnimatorController& out) {
  out.parameters.clear();
  out.layers.clear();
  std::string error;
  Parser parser(out, error);
  if (parser.parse(json)) return {};
  out.parameters.clear();
  out.layers.clear();
  return Status::failure(std::move(error));
}

// Exact, case-sensitive search from the front; the index is the position in the list, or -1 when
// nothing matches. The parser calls it while the list is still growing and then sees only the
// parameters added so far.
int AnimatorController::find_parameter(std::string_view parameter_name) const {
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == parameter_name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::find_state(int layer, std::string_view state_name) const {
  // The negative test comes first, because a negative layer cast to an unsigned type would become
  // a huge number. A layer out of range reads as not found.
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return -1;
  const auto& states = layers[static_cast<std::size_t>(layer)].states;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state_name) return static_cast<int>(i);
  return -1;
}

// Failures up to and including the JSON parse leave the controller as it was; from from_json
// onwards its previous parameters and layers are gone.
Status load_animator_controller(const std::filesystem::path& file, Asset& asset) {
  auto* controller = dynamic_cast<AnimatorController*>(&asset);
  if (controller == nullptr) return Status::failure("not an AnimatorController asset");
  // With an error code file_size reports a missing or unreadable file here instead of throwing.
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Status::failure("cannot read the file: " + ec.message());
  if (size > k_max_file_bytes) return Status::failure("file too large for a controller");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Status::failure("cannot open the file");
  // The extra parentheses around the first argument are needed: without them the line would
  // declare a function instead of a string.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json json;
  // Only syntax errors are caught here. Valid JSON of the wrong shape is found by the parser,
  // which checks each value's type before reading it and reports the path.
  try {
    json = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return Status::failure(std::string("invalid JSON: ") + e.what());
  }
  return AnimatorController::from_json(json, *controller);
}

}  // namespace hv

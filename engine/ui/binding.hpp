#pragma once
// A bound call of a UI event: a described method of a component on a target object, with its
// one argument. Buttons and sliders keep lists of them; scene files write them as
//
//   {"target": "Canvas/Play_code_holder", "component": "Play_code", "method": "new_screen", "arg": 3}
//
// "arg" may be left out: the method then gets the default of its argument type, or, from a
// slider's value-changed event, the slider's new value when the method takes a number.
// Reading a binding checks what can be checked before the scene runs: the target exists, the
// class is registered and the target carries it, the method is described, and the argument is
// of the kind the method takes.

#include <string>
#include <string_view>

#include "engine/core/game_object.hpp"
#include "engine/core/object.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

struct Binding {
  Ref<GameObject> target;
  std::string component;  ///< Registered class name; the call goes to the first such component on the target.
  std::string method;     ///< Described method of that class.
  Json arg;               ///< The one argument; null for none.

  // Resolved once (when read, or at the first call) so a call looks nothing up by name.
  mutable const ClassInfo* resolved_class = nullptr;
  mutable const MethodInfo* resolved_method = nullptr;
  mutable bool warned = false;  // a failing call logs once per binding
};

/// Calls the bound method. False (logged once per binding) when the target is gone, holds no such
/// component, the method is unknown or the argument does not fit.
bool invoke(const Binding& binding);
/// The same, passing `value` when the binding has no argument and the method takes a number.
bool invoke(const Binding& binding, float value);

template <>
struct ValueTraits<Binding> {
  static constexpr std::string_view type_name = "a binding";
  static Json to_json(const Binding& b);
  static Status from_json(const Json& j, Binding& out, const RefResolver& resolver);
  static void copy(const Binding& from, Binding& to, const RefRemap& remap);
};

}  // namespace hv

/*
 * Turns a UI binding (a target object, a component class name, a method name and an optional
 * argument) into a call on a live component. from_json() checks the names, the component and the
 * argument type at load time, and call() looks everything up again at each invocation because the
 * target or its components may be gone by then. Both go through resolve(), which caches the class
 * and method pointers in the binding itself, even through a const reference. A call that cannot be
 * made returns false and logs at most one warning per binding.
 */
#include "engine/ui/binding.hpp"

#include <cmath>

#include "engine/core/log.hpp"

namespace hv {
namespace {

std::string_view arg_kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::none: return "no argument";
    case ArgKind::boolean: return "a bool";
    case ArgKind::integer: return "an integer";
    case ArgKind::number: return "a number";
    case ArgKind::string: return "a string";
    case ArgKind::object: return "a value";
  }
  return "a value";
}

bool arg_fits(ArgKind kind, const Json& arg) {
  if (arg.is_null()) return true;  // the method gets its argument's default (or a slider's value)
  switch (kind) {
    // A null argument was accepted above, so whatever reaches this case is a surplus argument.
    case ArgKind::none: return false;
    case ArgKind::boolean: return arg.is_boolean();
    case ArgKind::integer:
      if (arg.is_number_integer()) return true;
      // A whole number written as a float passes: 3.0 fits, 3.5 does not. The finite check is
      // needed because infinity equals its own floor.
      return arg.is_number_float() && std::isfinite(arg.get<double>()) && arg.get<double>() == std::floor(arg.get<double>());
    case ArgKind::number: return arg.is_number();
    case ArgKind::string: return arg.is_string();
    case ArgKind::object: return true;
  }
  return false;
}

// Finds class and method by name once; later calls only confirm the names still match.
Status resolve(const Binding& b) {
  if (b.resolved_class != nullptr && b.resolved_method != nullptr && b.resolved_class->name == b.component &&
      b.resolved_method->name == b.method)
    return {};
  // Cleared before the lookup, so a failure leaves both null instead of a pair that belongs to the
  // old names.
  b.resolved_class = nullptr;
  b.resolved_method = nullptr;
  const ClassInfo* info = ClassRegistry::instance().find(b.component);
  if (info == nullptr || !info->component) return Status::failure("unknown component class \"" + b.component + "\"");
  const MethodInfo* method = info->find_method(b.method);
  if (method == nullptr) return Status::failure("no method \"" + b.method + "\" in class " + b.component);
  b.resolved_class = info;
  b.resolved_method = method;
  return {};
}

// Returns the first live component whose ClassInfo is the very same object, so a component of a
// derived class does not match.
Component* component_of(const GameObject& object, const ClassInfo& info) {
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    Component& c = object.component(i);
    if (c.alive() && &c.class_info() == &info) return &c;
  }
  return nullptr;
}

// The flag stays set after a later success, so a different problem on the same binding is silent
// too; only a copy starts afresh.
void warn(const Binding& b, std::string_view problem) {
  if (b.warned) return;
  b.warned = true;
  LogLine line;
  line << "ui: bound call " << b.component << "." << b.method << " skipped: " << problem;
  log(LogLevel::warning, line.view());
}

bool call(const Binding& b, const float* value) {
  // Must come first: the component search and the method call below dereference the pointers it
  // caches.
  if (Status resolved = resolve(b); !resolved) {
    warn(b, resolved.error().message);
    return false;
  }
  GameObject* target = b.target.get();
  if (target == nullptr) {
    warn(b, "its target object is gone");
    return false;
  }
  Component* component = component_of(*target, *b.resolved_class);
  if (component == nullptr) {
    warn(b, "the target has no such component");
    return false;
  }
  const MethodInfo& method = *b.resolved_method;
  // Copied before the call: the callee may change the list this binding lives in.
  // Numbers and bools are stored inline, so this allocates nothing for them.
  Json arg = b.arg;
  // A fixed argument in the binding wins over the widget's value. With no argument, a value of
  // 0.25 reaches a number method as 0.25, while a method of another kind gets a null pointer.
  if (arg.is_null() && value != nullptr && method.arg == ArgKind::number) arg = static_cast<double>(*value);
  if (Status called = method.call(*component, arg.is_null() ? nullptr : &arg); !called) {
    warn(b, called.error().message);
    return false;
  }
  return true;
}

}  // namespace

bool invoke(const Binding& binding) { return call(binding, nullptr); }
bool invoke(const Binding& binding, float value) { return call(binding, &value); }

Json ValueTraits<Binding>::to_json(const Binding& b) {
  Json j{{"target", ValueTraits<Ref<GameObject>>::to_json(b.target)}, {"component", b.component}, {"method", b.method}};
  // Left out when null, since from_json() reads a missing argument as null anyway.
  if (!b.arg.is_null()) j["arg"] = b.arg;
  return j;
}

Status ValueTraits<Binding>::from_json(const Json& j, Binding& out, const RefResolver& resolver) {
  if (!j.is_object())
    return Status::failure(std::string("expected a binding {\"target\", \"component\", \"method\", \"arg\"}, got ") +
                   std::string(detail::json_type_name(j)));
  // Rejecting unknown keys makes a typo such as "args" an error instead of a silently dropped
  // argument.
  for (const auto& [key, value] : j.items())
    if (key != "target" && key != "component" && key != "method" && key != "arg")
      return Status::failure("unknown key \"" + key + "\" in a binding");
  auto target = j.find("target");
  if (target == j.end() || target->is_null()) return Status::failure("target: expected an object path");
  // Filled locally and moved out at the end, so a failed read leaves `out` untouched.
  Binding b;
  if (Status read = ValueTraits<Ref<GameObject>>::from_json(*target, b.target, resolver); !read)
    return Status::failure("target: " + read.error().message);
  auto component = j.find("component");
  if (component == j.end() || !component->is_string()) return Status::failure("component: expected a class name");
  b.component = component->get<std::string>();
  auto method = j.find("method");
  if (method == j.end() || !method->is_string()) return Status::failure("method: expected a method name");
  b.method = method->get<std::string>();
  if (auto arg = j.find("arg"); arg != j.end()) b.arg = *arg;

  if (Status resolved = resolve(b); !resolved) {
    const bool class_known = ClassRegistry::instance().find(b.component) != nullptr;
    return Status::failure((class_known ? "method: " : "component: ") + resolved.error().message);
  }
  // Skipped when the reference yields no object; call() then reports the missing target when
  // invoked.
  if (GameObject* object = b.target.get(); object != nullptr && component_of(*object, *b.resolved_class) == nullptr)
    return Status::failure("component: no " + b.component + " component on \"" + object_path(*object) + "\"");
  if (!arg_fits(b.resolved_method->arg, b.arg))
    return Status::failure("arg: " + b.component + "." + b.method + " takes " + std::string(arg_kind_name(b.resolved_method->arg)) +
                   ", got " + std::string(detail::json_type_name(b.arg)));
  out = std::move(b);
  return {};
}

void ValueTraits<Binding>::copy(const Binding& from, Binding& to, const RefRemap& remap) {
  ValueTraits<Ref<GameObject>>::copy(from.target, to.target, remap);
  to.component = from.component;
  to.method = from.method;
  to.arg = from.arg;
  // The cached pointers describe the class, not the target object, so they hold for the copy even
  // when its target is remapped.
  to.resolved_class = from.resolved_class;
  to.resolved_method = from.resolved_method;
  to.warned = false;
}

}  // namespace hv

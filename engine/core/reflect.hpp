#pragma once
// Reflection: each engine component and game class describes its fields and public methods once,
// beside its declaration:
//
//   static void describe(hv::Describer<Play_code>& d) {
//     d.field("number", &Play_code::number);
//     d.method("new_screen", &Play_code::new_screen);
//   }
//
// One registry maps class names to a factory and that description. The scene loader, UI
// bindings, delayed calls and routines by name, and the headless runner all go through it.
// Values travel as JSON: numbers, bools, strings, vectors as arrays, rotations as Euler degrees,
// references as {"ref": PATH} (or a plain path string in scene files) or null.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/result.hpp"
#include "engine/core/routine.hpp"

namespace hv {

using Json = nlohmann::json;
class GameObject;
class Asset;

/// Resolves references while values are read from outside data (scene files, the runner).
class RefResolver {
public:
  virtual ~RefResolver() = default;
  /// The game object at an object path, or an error saying why there is none.
  virtual Result<GameObject*> resolve_object(std::string_view path) const = 0;
  /// A named asset (material, controller, clip), or an error.
  virtual Result<Asset*> resolve_asset(std::string_view name) const = 0;
};

/// Re-points references while a template is copied: originals inside the copy map to their copies.
class RefRemap {
public:
  virtual ~RefRemap() = default;
  virtual Object* remap(Object* original) const = 0;
};

/// Path of an object from its scene root, `Food/Carrot[2]` style (see world.hpp).
std::string object_path(const GameObject& object);

namespace detail {
Json ref_to_json(const Object* target);
/// Reads a reference value: null, "path", {"ref": "path"}, with an optional "component" class and "index".
/// The target, null for a null reference.
Result<Object*> read_ref(const Json& value, const RefResolver& resolver, bool is_asset,
                         const std::function<Result<Object*>(GameObject&, const Json&)>& pick_component);
std::string_view json_type_name(const Json& value);
}  // namespace detail

/// Names of an enum's values, for scene files and the runner. Specialise for each enum used in a field:
///   template <> struct EnumNames<BannerType> { static constexpr std::pair<std::string_view, BannerType> entries[] = {...}; };
template <class E>
struct EnumNames;

/// How a field type reads, writes and copies itself. Specialised below for every supported type.
/// from_json fails with the message alone; the caller adds the JSON path and the file.
template <class T, class Enable = void>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
  static constexpr std::string_view type_name = "a bool";
  static Json to_json(bool v) { return v; }
  static Status from_json(const Json& j, bool& out, const RefResolver&) {
    if (!j.is_boolean()) return Status::failure(std::string("expected a bool, got ") + std::string(detail::json_type_name(j)));
    out = j.get<bool>();
    return {};
  }
};

template <class I>
struct ValueTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
  static constexpr std::string_view type_name = "an integer";
  static Json to_json(I v) { return v; }
  static Status from_json(const Json& j, I& out, const RefResolver&) {
    if (j.is_number_unsigned()) {
      // Read as unsigned: 2^64 - 1 read as int64 would pass as -1.
      auto wide = j.get<std::uint64_t>();
      if (wide > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return Status::failure("integer out of range");
      out = static_cast<I>(wide);
      return {};
    }
    if (j.is_number_integer()) {
      auto wide = j.get<std::int64_t>();
      if (wide < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
          (wide > 0 && static_cast<std::uint64_t>(wide) > static_cast<std::uint64_t>(std::numeric_limits<I>::max())))
        return Status::failure("integer out of range");
      out = static_cast<I>(wide);
      return {};
    }
    if (j.is_number_float()) {
      double d = j.get<double>();
      if (std::isfinite(d) && d == std::floor(d) && d >= static_cast<double>(std::numeric_limits<I>::min()) &&
          d <= static_cast<double>(std::numeric_limits<I>::max())) {
        out = static_cast<I>(d);
        return {};
      }
    }
    return Status::failure(std::string("expected an integer, got ") + std::string(detail::json_type_name(j)));
  }
};

template <class F>
struct ValueTraits<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static constexpr std::string_view type_name = "a number";
  static Json to_json(F v) {
    if (!std::isfinite(v)) return nullptr;
    return static_cast<double>(v);
  }
  static Status from_json(const Json& j, F& out, const RefResolver&) {
    if (!j.is_number()) return Status::failure(std::string("expected a number, got ") + std::string(detail::json_type_name(j)));
    double d = j.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<F>::max()))
      return Status::failure("number out of range");
    out = static_cast<F>(d);
    return {};
  }
};

template <>
struct ValueTraits<std::string> {
  static constexpr std::string_view type_name = "a string";
  static Json to_json(const std::string& v) { return v; }
  static Status from_json(const Json& j, std::string& out, const RefResolver&) {
    if (!j.is_string()) return Status::failure(std::string("expected a string, got ") + std::string(detail::json_type_name(j)));
    out = j.get<std::string>();
    return {};
  }
};

template <glm::length_t N>
struct ValueTraits<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static constexpr std::string_view type_name = "an array of numbers";
  static Json to_json(const V& v) {
    Json a = Json::array();
    for (glm::length_t i = 0; i < N; ++i) a.push_back(static_cast<double>(v[i]));
    return a;
  }
  static Status from_json(const Json& j, V& out, const RefResolver&) {
    if (!j.is_array() || j.size() != static_cast<std::size_t>(N))
      return Status::failure("expected an array of " + std::to_string(N) + " numbers");
    V v;
    for (glm::length_t i = 0; i < N; ++i) {
      const Json& e = j[static_cast<std::size_t>(i)];
      if (!e.is_number() || !std::isfinite(e.get<double>()))
        return Status::failure("expected an array of " + std::to_string(N) + " numbers");
      v[i] = e.get<float>();
    }
    out = v;
    return {};
  }
};

/// Rotations travel as Euler degrees [x, y, z].
template <>
struct ValueTraits<Quat> {
  static constexpr std::string_view type_name = "Euler degrees";
  static Json to_json(const Quat& q) { return ValueTraits<Vec3>::to_json(euler_from_quat(q)); }
  static Status from_json(const Json& j, Quat& out, const RefResolver& r) {
    Vec3 e;
    if (Status read = ValueTraits<Vec3>::from_json(j, e, r); !read) return read;
    out = quat_from_euler(e);
    return {};
  }
};

template <class E>
struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static constexpr std::string_view type_name = "an enum name";
  static Json to_json(E v) {
    for (const auto& [name, value] : EnumNames<E>::entries)
      if (value == v) return std::string(name);
    return static_cast<std::int64_t>(v);
  }
  static Status from_json(const Json& j, E& out, const RefResolver&) {
    if (j.is_string()) {
      auto text = j.get<std::string>();
      for (const auto& [name, value] : EnumNames<E>::entries)
        if (name == text) return out = value, Status();
    }
    std::string names;
    for (const auto& entry : EnumNames<E>::entries) names += (names.empty() ? "" : ", ") + std::string(entry.first);
    return Status::failure("expected one of " + names);
  }
};

template <class T>
struct ValueTraits<Ref<T>> {
  static constexpr std::string_view type_name = "a reference";
  static Json to_json(const Ref<T>& v) { return detail::ref_to_json(v.get()); }
  static Status from_json(const Json& j, Ref<T>& out, const RefResolver& resolver);
  static void copy(const Ref<T>& from, Ref<T>& to, const RefRemap& remap) {
    to = Ref<T>(static_cast<T*>(remap.remap(from.get())));
  }
};

template <class T>
struct ValueTraits<std::vector<T>> {
  static constexpr std::string_view type_name = "an array";
  static Json to_json(const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(ValueTraits<T>::to_json(e));
    return a;
  }
  static Status from_json(const Json& j, std::vector<T>& out, const RefResolver& resolver) {
    if (!j.is_array()) return Status::failure(std::string("expected an array, got ") + std::string(detail::json_type_name(j)));
    std::vector<T> result(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (Status read = ValueTraits<T>::from_json(j[i], result[i], resolver); !read) {
        // The element's index leads the message ("[2]: expected a number"), after the field's path.
        // Appended, not `"[" + ...`: GCC 12 at -O3 warns falsely on that form (-Wrestrict, GCC bug 105651).
        std::string& message = read.error().message;
        message = std::string("[").append(std::to_string(i)).append("]: ").append(message);
        return read;
      }
    }
    out = std::move(result);
    return {};
  }
  static void copy(const std::vector<T>& from, std::vector<T>& to, const RefRemap& remap);
};

namespace detail {
template <class T>
concept HasRemapCopy = requires(const T& a, T& b, const RefRemap& r) { ValueTraits<T>::copy(a, b, r); };

template <class T>
void copy_value(const T& from, T& to, const RefRemap& remap) {
  if constexpr (HasRemapCopy<T>)
    ValueTraits<T>::copy(from, to, remap);
  else
    to = from;
}
}  // namespace detail

template <class T>
void ValueTraits<std::vector<T>>::copy(const std::vector<T>& from, std::vector<T>& to, const RefRemap& remap) {
  to.resize(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) detail::copy_value(from[i], to[i], remap);
}

/// One described field of a class.
struct FieldInfo {
  std::string name;
  std::string_view type_name;
  std::optional<double> min;  ///< Inclusive lower bound for numbers, checked when values are read.
  std::optional<double> max;
  bool positive = false;  ///< Numbers must be greater than zero.
  std::function<Json(const Object&)> get;
  std::function<Status(Object&, const Json&, const RefResolver&)> set;
  std::function<void(const Object&, Object&, const RefRemap&)> copy;

  /// Reads `value` into the field of `target`, checking type and range.
  Status assign(Object& target, const Json& value, const RefResolver& resolver) const;
};

enum class ArgKind { none, boolean, integer, number, string, object };

/// One described public method; takes at most one argument.
struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::none;
  bool is_routine = false;
  /// Calls the method; `arg` may be null for a method without argument. Fails on a bad argument.
  std::function<Status(Object&, const Json* arg)> call;
};

struct ClassInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Object>()> factory;  ///< Null for abstract classes.
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::uint32_t hook_mask = 0;
  bool behaviour = false;
  bool component = false;  ///< Derives from Component (else an asset).
  bool bare = false;       ///< Made by info_for<T>() for a class nobody has registered (yet).
  /// Checks a component after its fields were read from a scene (e.g. a non-positive maximum).
  std::function<Status(const Object&)> validate;
  /// Finds the scene mistakes the class tolerates (e.g. a negative speed), one line each; the scene
  /// loads and each line is logged once as a warning.
  std::function<void(const Object&, std::vector<std::string>& warnings)> warn;

  const FieldInfo* find_field(std::string_view field_name) const;
  const MethodInfo* find_method(std::string_view method_name) const;
};

class ClassRegistry;

/// Builds one class's description; handed to T::describe.
template <class T>
class Describer {
public:
  explicit Describer(ClassInfo& info) : m_info(info) {}

  class FieldBuilder {
  public:
    explicit FieldBuilder(FieldInfo& f) : m_field(f) {}
    /// Accepted range for a number, inclusive.
    FieldBuilder& range(double lo, double hi) { return m_field.min = lo, m_field.max = hi, *this; }
    FieldBuilder& at_least(double lo) { return m_field.min = lo, *this; }
    FieldBuilder& positive() { return m_field.positive = true, *this; }

  private:
    FieldInfo& m_field;
  };

  /// Describes a data member (of T or one of its bases).
  template <class M, class Owner>
    requires std::is_base_of_v<Owner, T>
  FieldBuilder field(std::string_view name, M Owner::*member) {
    FieldInfo f;
    f.name = std::string(name);
    f.type_name = ValueTraits<M>::type_name;
    f.get = [member](const Object& c) { return ValueTraits<M>::to_json(static_cast<const T&>(c).*member); };
    f.set = [member](Object& c, const Json& j, const RefResolver& r) -> Status {
      M value{};
      if (Status read = ValueTraits<M>::from_json(j, value, r); !read) return read;
      static_cast<T&>(c).*member = std::move(value);
      return {};
    };
    f.copy = [member](const Object& from, Object& to, const RefRemap& remap) {
      detail::copy_value(static_cast<const T&>(from).*member, static_cast<T&>(to).*member, remap);
    };
    return FieldBuilder(add(std::move(f)));
  }

  /// Describes a field read and written through accessors (e.g. a fill amount that clamps).
  template <class V, class Owner>
    requires std::is_base_of_v<Owner, T>
  FieldBuilder property(std::string_view name, V (Owner::*getter)() const, void (Owner::*setter)(V)) {
    using M = std::remove_cvref_t<V>;
    FieldInfo f;
    f.name = std::string(name);
    f.type_name = ValueTraits<M>::type_name;
    f.get = [getter](const Object& c) { return ValueTraits<M>::to_json((static_cast<const T&>(c).*getter)()); };
    f.set = [setter](Object& c, const Json& j, const RefResolver& r) -> Status {
      M value{};
      if (Status read = ValueTraits<M>::from_json(j, value, r); !read) return read;
      (static_cast<T&>(c).*setter)(std::move(value));
      return {};
    };
    f.copy = [getter, setter](const Object& from, Object& to, const RefRemap& remap) {
      M value{};
      detail::copy_value(M((static_cast<const T&>(from).*getter)()), value, remap);
      (static_cast<T&>(to).*setter)(std::move(value));
    };
    return FieldBuilder(add(std::move(f)));
  }

  /// Describes a public method with no argument, or one bool, integer, number or string argument.
  template <class R, class Owner>
    requires std::is_base_of_v<Owner, T>
  void method(std::string_view name, R (Owner::*fn)()) {
    MethodInfo m;
    m.name = std::string(name);
    if constexpr (std::is_same_v<R, Routine>) m.is_routine = true;
    m.call = [fn](Object& c, const Json*) -> Status {
      if constexpr (std::is_same_v<R, Routine>)
        start_routine_of(c, (static_cast<T&>(c).*fn)());
      else
        (static_cast<T&>(c).*fn)();
      return {};
    };
    m_info.methods.push_back(std::move(m));
  }

  template <class R, class Owner, class A>
    requires std::is_base_of_v<Owner, T>
  void method(std::string_view name, R (Owner::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    MethodInfo m;
    m.name = std::string(name);
    if constexpr (std::is_same_v<Arg, bool>) m.arg = ArgKind::boolean;
    else if constexpr (std::is_integral_v<Arg>) m.arg = ArgKind::integer;
    else if constexpr (std::is_floating_point_v<Arg>) m.arg = ArgKind::number;
    else if constexpr (std::is_same_v<Arg, std::string> || std::is_same_v<Arg, std::string_view>) m.arg = ArgKind::string;
    else m.arg = ArgKind::object;
    if constexpr (std::is_same_v<R, Routine>) m.is_routine = true;
    m.call = [fn](Object& c, const Json* arg) -> Status {
      static const Json null_json;
      const Json& j = arg ? *arg : null_json;
      Arg value{};
      if constexpr (std::is_same_v<Arg, std::string_view>) {
        if (!j.is_string()) return Status::failure("expected a string argument");
        const std::string& s = j.get_ref<const std::string&>();
        value = s;
      } else if constexpr (std::is_same_v<Arg, bool>) {
        // A binding without an argument passes the type's default, as scene event bindings do.
        if (j.is_null()) value = false;
        else if (Status read = ValueTraits<Arg>::from_json(j, value, null_resolver()); !read) return read;
      } else if constexpr (std::is_arithmetic_v<Arg> || std::is_same_v<Arg, std::string>) {
        if (!j.is_null())
          if (Status read = ValueTraits<Arg>::from_json(j, value, null_resolver()); !read) return read;
      } else {
        if (Status read = ValueTraits<Arg>::from_json(j, value, null_resolver()); !read) return read;
      }
      if constexpr (std::is_same_v<R, Routine>)
        start_routine_of(c, (static_cast<T&>(c).*fn)(value));
      else
        (static_cast<T&>(c).*fn)(value);
      return {};
    };
    m_info.methods.push_back(std::move(m));
  }

  /// Takes in the fields and methods a base class describes.
  template <class Base>
    requires std::is_base_of_v<Base, T>
  void inherit() {
    Describer<Base> base(m_info);
    Base::describe(base);
  }

  /// A check run after a scene has set the fields; fails with a message for values that would
  /// break the class (a divisor of 0): the scene is refused.
  void validate(std::function<Status(const T&)> check) {
    m_info.validate = [check = std::move(check)](const Object& c) { return check(static_cast<const T&>(c)); };
  }

  /// A check run after a scene has set the fields, for mistakes the class copes with (a minimum
  /// above its maximum, a negative speed): it appends one line per mistake, and the scene still
  /// loads, each line logged once as a warning with the file, the JSON path and the object's path.
  void warn(std::function<void(const T&, std::vector<std::string>&)> check) {
    m_info.warn = [check = std::move(check)](const Object& c, std::vector<std::string>& warnings) {
      check(static_cast<const T&>(c), warnings);
    };
  }

private:
  FieldInfo& add(FieldInfo f) {
    for (auto& existing : m_info.fields)
      if (existing.name == f.name) return existing = std::move(f);
    m_info.fields.push_back(std::move(f));
    return m_info.fields.back();
  }
  static const RefResolver& null_resolver();
  static void start_routine_of(Object& c, Routine routine);

  ClassInfo& m_info;
};

/// All described classes, by name and by C++ type: the one process-wide table, since a description
/// is the same in every world. Written only at start-up: once seal() has run
/// (the game seals it when every class is registered) nothing writes it again, so worlds on any
/// thread read it without a lock. After the seal, registering a class again is a no-op, a new class
/// is refused (logged) and gets a description of its own outside the table, and info_for<T>() of a
/// class nobody registered gives such a description too.
class ClassRegistry {
public:
  static ClassRegistry& instance();

  /// Ends start-up: the table is read-only from now on.
  void seal() { m_sealed = true; }
  bool sealed() const { return m_sealed; }

  /// Registers T under `name` with its describe(); registering again is a no-op.
  template <class T>
  const ClassInfo& add(std::string_view name) {
    if (const ClassInfo* existing = find(typeid(T)); existing != nullptr && !existing->bare) return *existing;
    if (m_sealed) {
      refuse_after_seal(name);
      return unlisted<T>();
    }
    if (const ClassInfo* existing = find(typeid(T))) {
      // Components made before the class was registered point at this entry: describe it in place.
      ClassInfo& info = *m_bare_owned.at(existing->type);
      info.bare = false;
      info.name = std::string(name);
      if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        info.factory = [] { return std::unique_ptr<Object>(std::make_unique<T>()); };
      Describer<T> d(info);
      T::describe(d);
      m_bare_owned.erase(existing->type);
      m_by_name[info.name] = &info;
      return info;
    }
    auto info = std::make_unique<ClassInfo>();
    info->name = std::string(name);
    info->type = typeid(T);
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      info->factory = [] { return std::unique_ptr<Object>(std::make_unique<T>()); };
    info->hook_mask = detail::hook_mask_of<T>();
    info->behaviour = std::is_base_of_v<Behaviour, T>;
    info->component = std::is_base_of_v<Component, T>;
    Describer<T> d(*info);
    T::describe(d);
    return insert(std::move(info));
  }

  const ClassInfo* find(std::string_view name) const;
  const ClassInfo* find(std::type_index type) const;
  /// The description of T, or a bare one (no fields) for a class nobody registered, such as a test's.
  template <class T>
  const ClassInfo& info_for() {
    if (const ClassInfo* existing = find(typeid(T))) return *existing;
    if (m_sealed) return unlisted<T>();
    auto info = std::make_unique<ClassInfo>();
    info->name = typeid(T).name();
    info->type = typeid(T);
    info->hook_mask = detail::hook_mask_of<T>();
    info->behaviour = std::is_base_of_v<Behaviour, T>;
    info->component = std::is_base_of_v<Component, T>;
    info->bare = true;
    m_bare_owned[info->type] = info.get();
    return insert(std::move(info));
  }
  std::vector<const ClassInfo*> all() const;

private:
  const ClassInfo& insert(std::unique_ptr<ClassInfo> info);
  void refuse_after_seal(std::string_view name) const;
  // A bare description of T kept outside the table, made once and never changed.
  template <class T>
  static const ClassInfo& unlisted() {
    static const ClassInfo info = [] {
      ClassInfo made;
      made.name = typeid(T).name();
      made.type = typeid(T);
      made.hook_mask = detail::hook_mask_of<T>();
      made.behaviour = std::is_base_of_v<Behaviour, T>;
      made.component = std::is_base_of_v<Component, T>;
      made.bare = true;
      return made;
    }();
    return info;
  }

  bool m_sealed = false;

  std::vector<std::unique_ptr<ClassInfo>> m_classes;
  std::unordered_map<std::string, const ClassInfo*> m_by_name;
  std::unordered_map<std::type_index, const ClassInfo*> m_by_type;
  std::unordered_map<std::type_index, ClassInfo*> m_bare_owned;  // entries add<T>() may still describe
};

namespace detail {
const RefResolver& null_resolver();
void start_routine_of(Object& c, Routine routine);
Result<Object*> pick_component_of_type(GameObject& object, const Json& value,
                                       const std::function<bool(const Component&)>& matches, std::string_view wanted);
bool is_game_object(const Object* o);
Object* as_object(GameObject& object);
}  // namespace detail

template <class T>
const RefResolver& Describer<T>::null_resolver() {
  return detail::null_resolver();
}
template <class T>
void Describer<T>::start_routine_of(Object& c, Routine routine) {
  detail::start_routine_of(c, std::move(routine));
}

template <class T>
Status ValueTraits<Ref<T>>::from_json(const Json& j, Ref<T>& out, const RefResolver& resolver) {
  constexpr bool is_asset = std::is_base_of_v<Asset, T>;
  auto pick = [](GameObject& object, const Json& value) -> Result<Object*> {
    if constexpr (std::is_same_v<T, GameObject> || std::is_same_v<T, Object>) {
      if (value.is_object() && value.contains("component"))
        return detail::pick_component_of_type(object, value, [](const Component&) { return true; }, "Component");
      return detail::as_object(object);
    } else if constexpr (std::is_base_of_v<Component, T>) {
      return detail::pick_component_of_type(
          object, value, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
          ClassRegistry::instance().info_for<T>().name);
    } else {
      return Error("not a game object reference");
    }
  };
  Result<Object*> target = detail::read_ref(j, resolver, is_asset, pick);
  if (!target) return target.status();
  if (*target == nullptr) {
    out = nullptr;
    return {};
  }
  T* typed = dynamic_cast<T*>(*target);
  if (typed == nullptr) return Status::failure("reference points at an object of another kind");
  out = Ref<T>(typed);
  return {};
}

}  // namespace hv

/*
 * Looks up class descriptions and turns object references into JSON and back. Reading a reference
 * field goes from FieldInfo::assign() through the field's set function to read_ref(), which asks a
 * RefResolver for the target and lets a callback choose between the game object and one of its
 * components. WorldRefResolver answers from a world, while the null resolver refuses each lookup.
 * Descriptions are owned by the registry's class list, and its name and type maps only point into
 * it.
 */
#include "engine/core/reflect.hpp"

#include "engine/core/asset.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace hv {

// Bounds are tested before set runs, so a refused number leaves the field untouched. A value that
// is not a number skips them and goes to set, which does the type check.
Status FieldInfo::assign(Object& target, const Json& value, const RefResolver& resolver) const {
  if (value.is_number() && (min || max || positive)) {
    double v = value.get<double>();
    // Written as a negated comparison so that NaN is refused too.
    if (positive && !(v > 0.0)) return Status::failure("must be greater than 0, got " + value.dump());
    if (min && v < *min) return Status::failure("must be at least " + Json(*min).dump() + ", got " + value.dump());
    if (max && v > *max) return Status::failure("must be at most " + Json(*max).dump() + ", got " + value.dump());
  }
  return set(target, value, resolver);
}

const FieldInfo* ClassInfo::find_field(std::string_view field_name) const {
  for (const auto& f : fields)
    if (f.name == field_name) return &f;
  return nullptr;
}

// Describer::method() appends without replacing, so when two entries share a name the one
// described first is found.
const MethodInfo* ClassInfo::find_method(std::string_view method_name) const {
  for (const auto& m : methods)
    if (m.name == method_name) return &m;
  return nullptr;
}

ClassRegistry& ClassRegistry::instance() {
  static ClassRegistry registry;
  return registry;
}

void ClassRegistry::refuse_after_seal(std::string_view name) const {
  log_error("reflection: class ", name, " is registered after start-up; register it before the first world is built");
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
  auto it = m_by_name.find(std::string(name));
  return it == m_by_name.end() ? nullptr : it->second;
}

const ClassInfo* ClassRegistry::find(std::type_index type) const {
  auto it = m_by_type.find(type);
  return it == m_by_type.end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> ClassRegistry::all() const {
  std::vector<const ClassInfo*> out;
  for (const auto& c : m_classes) out.push_back(c.get());
  return out;
}

const ClassInfo& ClassRegistry::insert(std::unique_ptr<ClassInfo> info) {
  // The description lives on the heap, so this reference and the map pointers stay valid after the
  // unique_ptr is moved and when the vector grows.
  const ClassInfo& ref = *info;
  m_by_type[info->type] = &ref;
  if (info->bare) {
    // Found by type only: a bare entry's name is the compiler's, not a scene's.
  } else if (info->factory) {
    m_by_name[info->name] = &ref;  // only creatable classes are found by name
  } else {
    // emplace leaves an existing entry in place, so a class without a factory gets the name only
    // if it is free, and a creatable class inserted later under that name takes it over.
    m_by_name.emplace(info->name, &ref);
  }
  m_classes.push_back(std::move(info));
  return ref;
}

namespace detail {

std::string_view json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a value";
  }
}

Object* as_object(GameObject& object) { return &object; }

bool is_game_object(const Object* o) { return dynamic_cast<const GameObject*>(o) != nullptr; }

// The game object test comes first, then the component test; any other live object is written as
// an asset by its name. A null or dead target becomes JSON null.
Json ref_to_json(const Object* target) {
  if (target == nullptr || !target->alive()) return nullptr;
  if (auto* g = dynamic_cast<const GameObject*>(target)) return Json{{"ref", object_path(*g)}};
  if (auto* c = dynamic_cast<const Component*>(target)) {
    Json j{{"ref", object_path(c->game_object())}, {"component", c->class_info().name}};
    // Name the index only when the object holds more than one of the class.
    std::size_t index = 0, total = 0;
    const GameObject& g = c->game_object();
    for (std::size_t i = 0; i < g.component_count(); ++i) {
      const Component& other = g.component(i);
      // Descriptions are compared by address, which matches the exact class and leaves out
      // subclasses with a description of their own.
      if (&other.class_info() != &c->class_info()) continue;
      // The index is the number of same-class components before this one: for the middle of three,
      // index is 1 and total ends at 3.
      if (&other == c) index = total;
      ++total;
    }
    if (total > 1) j["index"] = index;
    return j;
  }
  return Json{{"asset", target->name()}};
}

Result<Object*> read_ref(const Json& value, const RefResolver& resolver, bool is_asset,
                         const std::function<Result<Object*>(GameObject&, const Json&)>& pick_component) {
  // Null succeeds without asking the resolver, so a null reference is accepted even where the null
  // resolver is in use.
  if (value.is_null()) return static_cast<Object*>(nullptr);
  std::string path;
  if (value.is_string()) {
    path = value.get<std::string>();
  } else if (value.is_object()) {
    const char* key = is_asset ? "asset" : "ref";
    auto it = value.find(key);
    // An asset may also be written under "ref"; the error below still names "asset" as the
    // expected key.
    if (it == value.end() && is_asset) it = value.find("ref");
    if (it == value.end() || !it->is_string())
      return Error(std::string("expected {\"") + key + "\": NAME} or null");
    path = it->get<std::string>();
  } else {
    return Error(std::string("expected a reference, got ") + std::string(json_type_name(value)));
  }
  if (is_asset) {
    Result<Asset*> asset = resolver.resolve_asset(path);
    if (!asset) return asset.status();
    return static_cast<Object*>(*asset);
  }
  Result<GameObject*> object = resolver.resolve_object(path);
  if (!object) return object.status();
  // The whole value is passed on, not just the path, because the callback reads "component" and
  // "index" from it.
  return pick_component(**object, value);
}

Result<Object*> pick_component_of_type(GameObject& object, const Json& value,
                                       const std::function<bool(const Component&)>& matches, std::string_view wanted) {
  std::string class_name;
  std::size_t index = 0;
  if (value.is_object()) {
    // A missing or wrongly typed "component" or "index" is no error: the class stays unrestricted
    // and the index stays 0.
    if (auto it = value.find("component"); it != value.end() && it->is_string()) class_name = it->get<std::string>();
    if (auto it = value.find("index"); it != value.end() && it->is_number_unsigned()) index = it->get<std::size_t>();
  }
  std::size_t seen = 0;
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    Component& c = object.component(i);
    if (!c.alive() || !matches(c)) continue;
    if (!class_name.empty() && c.class_info().name != class_name) continue;
    // Only components that passed both filters are counted. With components A, B, A, class A and
    // index 1, the first A makes seen 1, B is skipped and the last A is returned.
    if (seen++ == index) return static_cast<Object*>(&c);
  }
  return Error("no " + (class_name.empty() ? std::string(wanted) : class_name) + " component on " + object_path(object));
}

namespace {
// Used when method arguments are read from JSON, where no world is at hand to look up a path or a
// name.
class NullResolver final : public RefResolver {
public:
  Result<GameObject*> resolve_object(std::string_view) const override { return Error("references are not accepted here"); }
  Result<Asset*> resolve_asset(std::string_view) const override { return Error("references are not accepted here"); }
};
}  // namespace

const RefResolver& null_resolver() {
  static const NullResolver resolver;
  return resolver;
}

void start_routine_of(Object& o, Routine routine) {
  // Routines are started through a component's world, so for an object of another kind the routine
  // is dropped without being started.
  if (auto* c = dynamic_cast<Component*>(&o)) c->world().start_routine(*c, std::move(routine));
}

}  // namespace detail

Result<GameObject*> WorldRefResolver::resolve_object(std::string_view path) const {
  if (GameObject* object = m_world.resolve_path(path)) return object;
  return Error("no object at path \"" + std::string(path) + "\"");
}

Result<Asset*> WorldRefResolver::resolve_asset(std::string_view name) const {
  // Looked up as plain Asset, so the kind is not checked here; the dynamic_cast in
  // ValueTraits<Ref<T>>::from_json() refuses an asset of the wrong type.
  if (Asset* asset = m_world.find_asset<Asset>(name)) return asset;
  return Error("no asset named \"" + std::string(name) + "\"");
}

}  // namespace hv

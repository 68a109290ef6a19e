#include "engine/core/reflect.hpp"

#include "engine/core/asset.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace hv {

bool FieldInfo::assign(Object& target, const Json& value, const RefResolver& resolver, std::string& error) const {
  if (value.is_number() && (min || max || positive)) {
    double v = value.get<double>();
    if (positive && !(v > 0.0)) return error = "must be greater than 0, got " + value.dump(), false;
    if (min && v < *min) return error = "must be at least " + Json(*min).dump() + ", got " + value.dump(), false;
    if (max && v > *max) return error = "must be at most " + Json(*max).dump() + ", got " + value.dump(), false;
  }
  return set(target, value, resolver, error);
}

const FieldInfo* ClassInfo::find_field(std::string_view field_name) const {
  for (const auto& f : fields)
    if (f.name == field_name) return &f;
  return nullptr;
}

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
  const ClassInfo& ref = *info;
  m_by_type[info->type] = &ref;
  if (info->bare) {
    // Found by type only: a bare entry's name is the compiler's, not a scene's.
  } else if (info->factory) {
    m_by_name[info->name] = &ref;  // only creatable classes are found by name
  } else {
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
      if (&other.class_info() != &c->class_info()) continue;
      if (&other == c) index = total;
      ++total;
    }
    if (total > 1) j["index"] = index;
    return j;
  }
  return Json{{"asset", target->name()}};
}

bool read_ref(const Json& value, const RefResolver& resolver, bool is_asset, Object*& out, std::string& error,
              const std::function<Object*(GameObject&, const Json&, std::string&)>& pick_component) {
  out = nullptr;
  if (value.is_null()) return true;
  std::string path;
  if (value.is_string()) {
    path = value.get<std::string>();
  } else if (value.is_object()) {
    const char* key = is_asset ? "asset" : "ref";
    auto it = value.find(key);
    if (it == value.end() && is_asset) it = value.find("ref");
    if (it == value.end() || !it->is_string())
      return error = std::string("expected {\"") + key + "\": NAME} or null", false;
    path = it->get<std::string>();
  } else {
    return error = std::string("expected a reference, got ") + std::string(json_type_name(value)), false;
  }
  if (is_asset) {
    out = resolver.resolve_asset(path, error);
    return out != nullptr;
  }
  GameObject* object = resolver.resolve_object(path, error);
  if (object == nullptr) return false;
  out = pick_component(*object, value, error);
  return out != nullptr;
}

Object* pick_component_of_type(GameObject& object, const Json& value, std::string& error,
                               const std::function<bool(const Component&)>& matches, std::string_view wanted) {
  std::string class_name;
  std::size_t index = 0;
  if (value.is_object()) {
    if (auto it = value.find("component"); it != value.end() && it->is_string()) class_name = it->get<std::string>();
    if (auto it = value.find("index"); it != value.end() && it->is_number_unsigned()) index = it->get<std::size_t>();
  }
  std::size_t seen = 0;
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    Component& c = object.component(i);
    if (!c.alive() || !matches(c)) continue;
    if (!class_name.empty() && c.class_info().name != class_name) continue;
    if (seen++ == index) return &c;
  }
  error = "no " + (class_name.empty() ? std::string(wanted) : class_name) + " component on " + object_path(object);
  return nullptr;
}

namespace {
class NullResolver final : public RefResolver {
public:
  GameObject* resolve_object(std::string_view, std::string& error) const override {
    error = "references are not accepted here";
    return nullptr;
  }
  Asset* resolve_asset(std::string_view, std::string& error) const override {
    error = "references are not accepted here";
    return nullptr;
  }
};
}  // namespace

const RefResolver& null_resolver() {
  static const NullResolver resolver;
  return resolver;
}

void start_routine_of(Object& o, Routine routine) {
  if (auto* c = dynamic_cast<Component*>(&o)) c->world().start_routine(*c, std::move(routine));
}

}  // namespace detail

GameObject* WorldRefResolver::resolve_object(std::string_view path, std::string& error) const {
  GameObject* object = m_world.resolve_path(path);
  if (object == nullptr) error = "no object at path \"" + std::string(path) + "\"";
  return object;
}

Asset* WorldRefResolver::resolve_asset(std::string_view name, std::string& error) const {
  Asset* asset = m_world.find_asset<Asset>(name);
  if (asset == nullptr) error = "no asset named \"" + std::string(name) + "\"";
  return asset;
}

}  // namespace hv

/*
 * Turns a scene's JSON into game objects, components and assets inside a staging World, gathering
 * mistakes with their file and JSON path instead of stopping at the first. SceneLoader reads the
 * build list, picks a file by index and hands it to a Builder that lives for one load. The Builder
 * makes assets and templates before the objects that use them, and queues the objects' field
 * values until all objects exist, so a reference may point forward. Class checks run last. Layer
 * names and warnings are let out only when the load added no error.
 */
#include "engine/scene/scene_loader.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <list>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "engine/core/log.hpp"

namespace hv {
namespace {

// The one format number accepted, by the build list, by scenes and by included files alike.
constexpr int k_format = 1;
// Errors past this count are dropped, but the load has failed by then anyway.
constexpr std::size_t k_max_errors = 200;
// Deeper hierarchies are refused rather than recursed into: a hostile file must not exhaust the stack.
constexpr int k_max_depth = 100;
// Templates may hold instances of templates, so a short file could ask for billions of copies.
// A template weighs the JSON values that define it (strings by their length) plus the copies made
// inside it; the instances of one file copy at most this much in all.
constexpr std::size_t k_max_copied = 100000;

// Loaders by asset class name. A static inside a function is made on first use, so registering
// works even from another file's static initialiser. The table itself has no lock.
std::unordered_map<std::string, AssetFileLoader>& asset_loaders() {
  static std::unordered_map<std::string, AssetFileLoader> loaders;
  return loaders;
}

// Binary mode keeps the bytes as they are on disk, so positions in parse errors match the file. An
// empty file counts as read and gives empty text, which the parser then refuses.
bool read_text(const std::filesystem::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

// Parses JSON text; the message carries nlohmann's line and column.
Result<Json> parse_json(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // The library's messages start with a bracketed tag such as "[json.exception.parse_error.101]
    // "; what follows the first "] " is kept, or the whole message when there is no such tag.
    auto colon = what.find("] ");
    std::string error = colon == std::string::npos ? what : what.substr(colon + 2);
    // A number too large for a double ("1e400") comes without its place: find it in the text.
    auto open = error.find('\''), close = error.rfind('\'');
    // Id 406 is the library's number overflow error, whose message quotes the number. The quotes
    // must hold at least one character, as an empty search would match at the start of the text.
    if (e.id == 406 && open != std::string::npos && close > open + 1) {
      auto at = text.find(error.substr(open + 1, close - open - 1));
      if (at != std::string::npos) {
        auto line_start = text.rfind('\n', at);
        std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        std::size_t column = line_start == std::string::npos ? at + 1 : at - line_start;
        error = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + error;
      }
    }
    return Error(std::move(error));
  }
}

// Values in a document, a string also counting one per 64 bytes; without recursion, as the
// document may nest as deep as the parser allows.
std::size_t json_weight(const Json& document) {
  // An explicit stack takes the place of recursion. {"name":"a","children":[]} weighs 3: the
  // object, the string and the empty array; keys add nothing. A string of 640 bytes weighs 11.
  std::size_t weight = 0;
  std::vector<const Json*> stack{&document};
  while (!stack.empty()) {
    const Json* j = stack.back();
    stack.pop_back();
    weight += 1;
    if (j->is_string())
      weight += j->get_ref<const std::string&>().size() / 64;
    else if (j->is_structured())
      for (const Json& element : *j) stack.push_back(&element);
  }
  return weight;
}

// Levels of the hierarchy from this object down: 1 for an object without children, 2 for a parent
// with one child. It recurses once per level, so the hierarchy must be of bounded depth.
int height_of(const GameObject& object) {
  int height = 0;
  for (const Transform* child : object.transform().children()) height = std::max(height, height_of(child->game_object()));
  return height + 1;
}

// Pointer-style JSON path pieces ("/objects/3/components/0").
std::string key_path(const std::string& base, std::string_view key) { return base + "/" + std::string(key); }
// Array positions count from 0, as in JSON pointers.
std::string index_path(const std::string& base, std::size_t i) { return base + "/" + std::to_string(i); }

using AssetTable = std::unordered_map<std::string, Asset*>;

// Looks up the references in one set of field values. It keeps references to the world and the
// asset table, so it must not outlive them; apply_fields makes one on the stack for each call.
class ScopedResolver final : public RefResolver {
public:
  ScopedResolver(const World& world, const AssetTable& assets, GameObject* scope, bool template_only)
      : m_world(world), m_assets(assets), m_scope(scope), m_template_only(template_only) {}

  // Tries the scope first, where "." or an empty path is the scope object itself, then the whole
  // world. A template's fields reach the world lookup only with a path that starts with '@', so a
  // template cannot come to depend on one scene's objects. Without a scope every path goes
  // straight to the world.
  Result<GameObject*> resolve_object(std::string_view path) const override {
    if (m_scope != nullptr) {
      if (path == "." || path.empty()) return m_scope;
      if (Transform* t = m_scope->transform().find(path)) return &t->game_object();
      if (m_template_only && (path.empty() || path.front() != '@'))
        return Error("no object \"" + std::string(path) +
                     "\" inside the template (templates may refer only to themselves and other templates)");
    }
    if (GameObject* object = m_world.resolve_path(path)) return object;
    return Error("no object at path \"" + std::string(path) + "\"");
  }

  // Only the file's own assets: those of the running scene are freed when this one goes live.
  Result<Asset*> resolve_asset(std::string_view name) const override {
    auto it = m_assets.find(std::string(name));
    if (it != m_assets.end()) return it->second;
    return Error("no asset named \"" + std::string(name) + "\"");
  }

private:
  const World& m_world;
  const AssetTable& m_assets;
  GameObject* m_scope;
  bool m_template_only;
};

// Plain keys of objects (name, tag, pose) hold no references.
class NoReferences final : public RefResolver {
public:
  Result<GameObject*> resolve_object(std::string_view) const override { return Error("a reference is not allowed here"); }
  Result<Asset*> resolve_asset(std::string_view) const override { return Error("a reference is not allowed here"); }
};

// Field values waiting to be set. Nothing here is owned: fields points into a parsed document,
// which must stay in place and unchanged until apply_fields has run. scope is the object that
// relative paths start from, or null for the world.
struct PendingFields {
  Object* target;
  const ClassInfo* info;
  const Json* fields;
  std::string path;
  GameObject* scope;
};

// Builds one file into the world, once: its members gather state over a single run and are not
// reset. The file is opened by its real path, while errors are named by the display path.
class Builder {
public:
  Builder(const std::filesystem::path& file, const std::filesystem::path& display, World& world,
          std::vector<Error>& errors)
      : m_file(file), m_display(display.generic_string()), m_world(world), m_errors(errors) {}

  // Returns true when the file added no error. Reading and parsing come first, as nothing can be
  // built without a document; from there on, build goes as far as it can, to report many mistakes
  // in one go.
  bool run() {
    std::string text;
    if (!read_text(m_file, text)) return fail("", "cannot read the file");
    Result<Json> parsed = parse_json(text);
    if (!parsed) return fail("", parsed.error().message);
    m_root = std::move(parsed).value();
    // Conversions of JSON values may throw; here such an exception becomes an ordinary error of
    // the file, and the load fails like any other.
    try {
      build();
    } catch (const std::exception& e) {
      fail("", std::string("unreadable value: ") + e.what());
    }
    // Success is judged by the growth of the error list, not by return values, so helpers may
    // ignore the result of fail and carry on.
    bool ok = m_errors.size() == m_errors_before;
    // Layer names are world-wide, so a file that fails must not leave its names behind.
    if (ok)
      for (int layer = 0; layer < 32; ++layer)
        if (!m_layers[layer].empty()) m_world.set_layer_name(layer, m_layers[layer]);
    // Tolerated mistakes are told only about a scene that goes live, once per load.
    if (ok)
      for (const Warning& w : m_warnings) log(LogLevel::warning, w.line, w.object);
    return ok;
  }

private:
  bool fail(const std::string& path, std::string_view message) { return fail_in(m_display, path, message); }
  // Returns false in every case, so a caller can report and return in one statement. An empty path
  // means the document's root and is shown as "/".
  bool fail_in(const std::string& file, const std::string& path, std::string_view message) {
    if (m_errors.size() < k_max_errors)
      m_errors.emplace_back(std::string(message), path.empty() ? std::string("/") : path, file);
    return false;
  }

  // Reports each unknown key instead of stopping at the first, so a misspelt key fails the load
  // rather than being silently ignored.
  bool check_keys(const Json& object, const std::string& path, std::initializer_list<std::string_view> allowed) {
    bool ok = true;
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (auto a : allowed) known |= a == key;
      if (!known) ok = fail(key_path(path, key), "unknown key \"" + key + "\"");
    }
    return ok;
  }

  // Reads an optional key. A missing key is a success and leaves out as it was, so callers put the
  // default, or the value copied from a template, in out beforehand. False means the value was
  // there but could not be read, which has already been reported.
  template <class T>
  bool read(const Json& object, std::string_view key, const std::string& path, T& out) {
    auto it = object.find(std::string(key));
    if (it == object.end()) return true;
    if (Status read = ValueTraits<T>::from_json(*it, out, null_resolver()); !read)
      return fail(key_path(path, key), read.error().message);
    return true;
  }

  static const RefResolver& null_resolver() {
    static const NoReferences none;
    return none;
  }

  // The order matters: layer names must be known before objects use them, included templates
  // before the scene's own may copy them, and templates before objects. Field values wait until
  // all objects are made, and the class checks wait for the field values.
  void build() {
    m_errors_before = m_errors.size();
    if (!m_root.is_object()) {
      fail("", "a scene file holds one JSON object");
      return;
    }
    check_keys(m_root, "", {"format", "name", "layers", "includes", "assets", "templates", "objects"});
    auto format = m_root.find("format");
    // Without the right format the other keys cannot be relied on to mean the same, so nothing
    // more is read.
    if (format == m_root.end() || !format->is_number_integer() || *format != k_format) {
      fail("/format", "expected format " + std::to_string(k_format));
      return;
    }
    // A scene without a "name" takes its file's name without the extension: "maps/forest.json"
    // gives "forest".
    std::string name = m_file.stem().string();
    read(m_root, "name", "", name);
    m_world.set_staged_name(name);
    build_layers();
    build_includes();
    build_assets(m_root);
    build_templates(m_root);
    build_objects();
    for (const PendingFields& p : m_pending) apply_fields(p, false);
    validate();
  }

  void build_layers() {
    auto it = m_root.find("layers");
    if (it == m_root.end()) return;
    if (!it->is_object()) return void(fail("/layers", "expected an object of layer numbers to names"));
    for (const auto& [key, value] : it->items()) {
      int layer = -1;
      const char* end = key.data() + key.size();
      const auto [stop, ec] = std::from_chars(key.data(), end, layer);
      // Exactly the digits of a number 0..31: no sign, no padding, nothing after it.
      const bool canonical = ec == std::errc() && stop == end && !(key.size() > 1 && key[0] == '0');
      if (!canonical || layer < 0 || layer > 31)
        fail(key_path("/layers", key), "expected a layer number 0..31");
      else if (!value.is_string())
        fail(key_path("/layers", key), "expected a layer name");
      else
        m_layers[layer] = value.get<std::string>();
    }
  }

  // A layer this file names, else one the world knows (unless the file renames that number).
  int layer_named(const std::string& name) const {
    // The file's own names are searched here because the world learns them only after a load
    // without errors. If the world calls layer 5 "enemy" and this file calls 5 "water", then
    // "enemy" gives -1 here, as number 5 no longer bears that name.
    for (int layer = 0; layer < 32; ++layer)
      if (m_layers[layer] == name) return layer;
    int known = m_world.layer_from_name(name);
    return known >= 0 && m_layers[known].empty() ? known : -1;
  }

  // Shared libraries of assets and templates, each in its own file beside the scene, so that a
  // creature is defined once and several scenes (and people) can work on their own files.
  void build_includes() {
    auto it = m_root.find("includes");
    if (it == m_root.end()) return;
    if (!it->is_array()) return void(fail("/includes", "expected an array of file names"));
    std::string scene_display = m_display;
    for (std::size_t i = 0; i < it->size(); ++i) {
      std::string path = index_path("/includes", i);
      if (!(*it)[i].is_string()) {
        fail(path, "expected a file name");
        continue;
      }
      std::string name = (*it)[i].get<std::string>();
      std::filesystem::path file = m_file.parent_path() / name;
      std::string text;
      if (!read_text(file, text)) {
        fail(path, "cannot read \"" + name + "\"");
        continue;
      }
      // Errors, and the files noted for components, are named by m_display, so it points at the
      // included file while that is built. It is put back at the end of the loop, and the next
      // include's name is worked out from the scene's.
      m_display = (std::filesystem::path(scene_display).parent_path() / name).generic_string();
      Result<Json> parsed = parse_json(text);
      Json root = parsed ? std::move(parsed).value() : Json();
      if (!parsed) {
        fail("", parsed.error().message);
      } else if (!root.is_object()) {
        fail("", "an included file holds one JSON object");
      } else {
        // "includes" is not among the keys, so an included file cannot include others and no
        // circle of files can arise. Objects belong to the scene file alone.
        check_keys(root, "", {"format", "assets", "templates"});
        auto format = root.find("format");
        if (format == root.end() || !format->is_number_integer() || *format != k_format) {
          fail("/format", "expected format " + std::to_string(k_format));
        } else {
          m_includes.push_back(std::move(root));
          build_assets(m_includes.back());
          build_templates(m_includes.back());
        }
      }
      m_display = scene_display;
    }
  }

  void build_assets(const Json& document) {
    auto it = document.find("assets");
    if (it == document.end()) return;
    if (!it->is_array()) return void(fail("/assets", "expected an array"));
    std::vector<PendingFields> fields;
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& entry = (*it)[i];
      std::string path = index_path("/assets", i);
      if (!entry.is_object()) {
        fail(path, "expected an object");
        continue;
      }
      check_keys(entry, path, {"class", "name", "fields", "file"});
      // All three keys are read before giving up on the entry, so that one pass reports each bad
      // value.
      std::string class_name, name, file;
      bool readable = read(entry, "class", path, class_name);
      readable = read(entry, "name", path, name) && readable;
      readable = read(entry, "file", path, file) && readable;
      if (!readable) continue;
      const ClassInfo* info = ClassRegistry::instance().find(class_name);
      if (info == nullptr || info->component || !info->factory) {
        fail(key_path(path, "class"), "unknown asset class \"" + class_name + "\"");
        continue;
      }
      if (name.empty()) {
        fail(key_path(path, "name"), "an asset needs a name");
        continue;
      }
      if (m_assets.contains(name)) {
        fail(key_path(path, "name"), "a second asset named \"" + name + "\"");
        continue;
      }
      // The object stays owned by made until the cast has shown it to be an asset, so one of the
      // wrong class is freed on the early exit. Ownership then passes to owned and on to the
      // world.
      std::unique_ptr<Object> made = info->factory();
      auto* asset = dynamic_cast<Asset*>(made.get());
      if (asset == nullptr) {
        fail(key_path(path, "class"), "class \"" + class_name + "\" is not an asset");
        continue;
      }
      made.release();
      std::unique_ptr<Asset> owned(asset);
      owned->set_name(name);
      // The file path starts from the scene's folder, also for an asset listed in an included
      // file, as m_file stays the same throughout the load.
      if (!file.empty()) {
        auto loader = asset_loaders().find(class_name);
        if (loader == asset_loaders().end())
          fail(key_path(path, "file"), "class \"" + class_name + "\" is not loaded from files");
        else if (Status loaded = loader->second(m_file.parent_path() / file, *owned); !loaded)
          fail(key_path(path, "file"), file + ": " + loaded.text());
      }
      // An asset whose file failed to load is added all the same. The load has failed by then, but
      // references to the asset still resolve and add no misleading errors of their own.
      Asset& added = m_world.add_asset(std::move(owned));
      m_assets.emplace(name, &added);
      if (auto f = entry.find("fields"); f != entry.end())
        m_pending_assets.push_back({&added, info, &*f, key_path(path, "fields"), nullptr});
    }
    // Done after the loop, so assets of one document may refer to each other in any order. Values
    // set here come after the asset's file was loaded, and so may replace what the file gave.
    for (const PendingFields& p : m_pending_assets) apply_fields(p, false);
    m_pending_assets.clear();
  }

  void build_templates(const Json& document) {
    auto it = document.find("templates");
    if (it == document.end()) return;
    if (!it->is_array()) return void(fail("/templates", "expected an array"));
    for (std::size_t i = 0; i < it->size(); ++i) {
      std::string path = index_path("/templates", i);
      std::size_t first_pending = m_pending.size();
      // The growth of m_copied while the template is built is the weight of the instances inside
      // it, which each later copy of the template repeats.
      std::size_t copied_before = m_copied;
      GameObject* root = build_object((*it)[i], path, nullptr, nullptr, 0);
      if (root == nullptr) continue;
      // Built under the depth limit, so measuring its height recurses a bounded way.
      m_copy_costs[root] = {json_weight((*it)[i]) + (m_copied - copied_before), height_of(*root)};
      // Asked before make_template, as afterwards the new template could be found under its own
      // name.
      if (m_world.find_template(root->name()) != nullptr) fail(key_path(path, "name"), "a second template named \"" + root->name() + "\"");
      m_world.make_template(*root);
      // A template's fields are set before anything copies it.
      for (std::size_t p = first_pending; p < m_pending.size(); ++p) {
        // Fields outside any nested instance were queued without a scope, because the template's
        // root did not exist yet as a pointer to pass; they get it here. Fields of a nested
        // instance keep that instance as their scope.
        if (m_pending[p].scope == nullptr) m_pending[p].scope = root;
        apply_fields(m_pending[p], true);
      }
      // Drops the entries just applied, so that build does not apply them again with the rules for
      // scene objects.
      m_pending.resize(first_pending);
    }
  }

  void build_objects() {
    auto it = m_root.find("objects");
    if (it == m_root.end()) return;
    if (!it->is_array()) return void(fail("/objects", "expected an array"));
    for (std::size_t i = 0; i < it->size(); ++i) build_object((*it)[i], index_path("/objects", i), nullptr, nullptr, 0);
  }

  // Makes an object and its children, from nothing or as a copy of a template. Returns null when
  // the object could not be made at all; other mistakes are reported and the object is kept, so
  // its children are still checked. depth is 0 for a root, and scope is the enclosing instance, if
  // there is one.
  GameObject* build_object(const Json& j, const std::string& path, Transform* parent, GameObject* scope, int depth) {
    if (!j.is_object()) {
      fail(path, "expected an object");
      return nullptr;
    }
    check_keys(j, path, {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children",
                         "instance", "overrides"});
    GameObject* object = nullptr;
    if (auto inst = j.find("instance"); inst != j.end()) {
      if (!inst->is_string()) return fail(key_path(path, "instance"), "expected a template name"), nullptr;
      GameObject* tmpl = m_world.find_template(inst->get<std::string>());
      if (tmpl == nullptr)
        return fail(key_path(path, "instance"), "no template named \"" + inst->get<std::string>() + "\""), nullptr;
      auto known = m_copy_costs.find(tmpl);
      // A template that this load did not build has no recorded weight. It counts as one value,
      // and its height is measured on the spot.
      const CopyCost cost = known != m_copy_costs.end() ? known->second : CopyCost{1, height_of(*tmpl)};
      // The copy's deepest level must fit too: at depth 98 a template of height 2 reaches exactly
      // 100 and is accepted, at depth 99 it would need 101 and is refused.
      if (depth + cost.height > k_max_depth)
        return fail(key_path(path, "instance"), "objects nest deeper than " + std::to_string(k_max_depth) + " levels"), nullptr;
      // Comparing with what is left, rather than adding first, cannot overflow, and m_copied stays
      // within the limit, so the subtraction cannot wrap. Say A weighs 40 and B has 10 values of
      // its own plus one instance of A: B costs 50, building it used up 40, and the remaining
      // 99960 allow 1999 instances of B.
      if (cost.parts > k_max_copied - m_copied) {
        // Reported once per load, as one oversized file could otherwise fill the error list with
        // the same message. Later instances that do not fit are skipped without a word.
        if (!std::exchange(m_copy_limit_reported, true))
          fail(key_path(path, "instance"),
               "instances would copy more than " + std::to_string(k_max_copied) + " values of templates in all");
        return nullptr;
      }
      m_copied += cost.parts;
      object = m_world.instantiate(*tmpl, parent);
      if (object == nullptr) return fail(path, "the template could not be copied"), nullptr;
      // An instance sits where the template sits relative to its parent, not in the world.
      object->transform().set_local_position(tmpl->transform().local_position());
      object->transform().set_local_rotation(tmpl->transform().local_rotation());
    } else {
      if (j.contains("overrides")) fail(key_path(path, "overrides"), "overrides belong to an instance");
      object = &m_world.create_object("GameObject", parent);
    }
    // The object's present values serve as defaults here and below, so an instance keeps what its
    // template gave for each key the JSON leaves out.
    std::string name = object->name();
    if (read(j, "name", path, name)) object->set_name(name);
    std::string tag = object->tag();
    if (read(j, "tag", path, tag)) object->set_tag(tag);
    if (auto layer = j.find("layer"); layer != j.end()) {
      if (layer->is_number_integer() && layer->get<long long>() >= 0 && layer->get<long long>() <= 31)
        object->set_layer(layer->get<int>());
      else if (layer->is_string() && layer_named(layer->get<std::string>()) >= 0)
        object->set_layer(layer_named(layer->get<std::string>()));
      else
        fail(key_path(path, "layer"), "expected a layer number 0..31 or a layer name");
    }
    bool active = object->active_self();
    if (read(j, "active", path, active)) object->set_active(active);
    Vec3 position = object->transform().local_position();
    Quat rotation = object->transform().local_rotation();
    Vec3 scale = object->transform().local_scale();
    read(j, "position", path, position);
    read(j, "rotation", path, rotation);
    read(j, "scale", path, scale);
    object->transform().set_local_position(position);
    object->transform().set_local_rotation(rotation);
    object->transform().set_local_scale(scale);

    // Components and children added to an instance resolve their paths from that instance first;
    // those of a plain object inherit the scope around it.
    GameObject* own_scope = j.contains("instance") ? object : scope;
    if (auto comps = j.find("components"); comps != j.end()) {
      if (!comps->is_array()) {
        fail(key_path(path, "components"), "expected an array");
      } else {
        for (std::size_t i = 0; i < comps->size(); ++i) build_component((*comps)[i], index_path(key_path(path, "components"), i), *object, own_scope);
      }
    }
    // After the components, so an override can also reach a component that this same entry adds,
    // but before the children, which it therefore cannot name.
    if (auto over = j.find("overrides"); over != j.end()) build_overrides(*over, key_path(path, "overrides"), *object);
    if (auto children = j.find("children"); children != j.end()) {
      if (!children->is_array()) {
        // A root has depth 0, so an object at depth 99 is on the hundredth level and may have no
        // children.
        fail(key_path(path, "children"), "expected an array");
      } else if (depth + 1 >= k_max_depth && !children->empty()) {
        fail(key_path(path, "children"), "objects nest deeper than " + std::to_string(k_max_depth) + " levels");
      } else {
        for (std::size_t i = 0; i < children->size(); ++i)
          build_object((*children)[i], index_path(key_path(path, "children"), i), &object->transform(), own_scope, depth + 1);
      }
    }
    return object;
  }

  // What one instance of a template costs: parts counts against k_max_copied, and height against
  // k_max_depth.
  struct CopyCost {
    std::size_t parts = 0;
    int height = 0;
  };

  // Adds the component at once but only queues its fields, since they may refer to objects not
  // made yet. An unreadable "enabled" is reported and leaves the component as it was created.
  void build_component(const Json& j, const std::string& path, GameObject& object, GameObject* scope) {
    if (!j.is_object()) return void(fail(path, "expected an object"));
    check_keys(j, path, {"class", "enabled", "fields"});
    std::string class_name;
    if (!read(j, "class", path, class_name)) return;
    const ClassInfo* info = ClassRegistry::instance().find(class_name);
    if (info == nullptr || !info->component || !info->factory)
      return void(fail(key_path(path, "class"), "unknown component class \"" + class_name + "\""));
    Component* component = object.add_component(*info);
    if (component == nullptr) return void(fail(key_path(path, "class"), "class \"" + class_name + "\" cannot be created"));
    bool enabled = true;
    if (read(j, "enabled", path, enabled)) component->set_enabled(enabled);
    m_components.push_back(Ref<Component>(component));
    m_component_paths.push_back(path);
    m_component_files.push_back(m_display);  // a template's own file, when it comes from an include
    if (auto f = j.find("fields"); f != j.end()) m_pending.push_back({component, info, &*f, key_path(path, "fields"), scope});
  }

  // Changes single objects inside a fresh copy without touching the template. Each entry finds its
  // object by a path from the instance's root, where "." or no path is the root itself.
  void build_overrides(const Json& list, const std::string& path, GameObject& root) {
    if (!list.is_array()) return void(fail(path, "expected an array"));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& o = list[i];
      std::string p = index_path(path, i);
      if (!o.is_object()) {
        fail(p, "expected an object");
        continue;
      }
      check_keys(o, p, {"path", "component", "index", "fields", "active"});
      std::string target_path, class_name;
      std::size_t index = 0;
      bool readable = read(o, "path", p, target_path);
      readable = read(o, "component", p, class_name) && readable;
      readable = read(o, "index", p, index) && readable;
      if (!readable) continue;
      GameObject* target = &root;
      if (!target_path.empty() && target_path != ".") {
        Transform* t = root.transform().find(target_path);
        if (t == nullptr) {
          fail(key_path(p, "path"), "no object \"" + target_path + "\" in the instance");
          continue;
        }
        target = &t->game_object();
      }
      bool active = target->active_self();
      if (read(o, "active", p, active)) target->set_active(active);
      // An entry may switch an object on or off without naming a component.
      if (!o.contains("fields")) continue;
      Component* component = nullptr;
      std::size_t seen = 0;
      // The index counts components of the named class alone, since seen grows only on a match.
      // With components A, B, A, class A and index 1 give the third component.
      for (std::size_t c = 0; c < target->component_count(); ++c)
        if (target->component(c).class_info().name == class_name && seen++ == index) {
          component = &target->component(c);
          break;
        }
      if (component == nullptr) {
        fail(key_path(p, "component"), "no " + class_name + " component [" + std::to_string(index) + "] on \"" + target->name() + "\"");
        continue;
      }
      // The template's own fields were set before it was copied, so these values, applied later,
      // win. Paths in them start from the instance's root, not from the object being changed.
      m_pending.push_back({component, &component->class_info(), &o["fields"], key_path(p, "fields"), &root});
      // The class's own check must see what the override wrote (a maximum health set to 0).
      bool listed = false;
      for (const auto& c : m_components) listed |= c.get() == component;
      // Copies made by an instance are not listed for the class checks until an override touches
      // them. Its path and file are noted, so a failed check points at the override. A component
      // listed already keeps its first place and is checked once.
      if (!listed) {
        m_components.push_back(Ref<Component>(component));
        m_component_paths.push_back(p);
        m_component_files.push_back(m_display);
      }
    }
  }

  // Unknown keys are reported first, then known fields are set in the order the class lists them,
  // not the order in the JSON. A field that fails does not stop the rest.
  void apply_fields(const PendingFields& p, bool template_scope) {
    if (!p.fields->is_object()) return void(fail(p.path, "expected an object of field values"));
    for (const auto& [key, value] : p.fields->items())
      if (p.info->find_field(key) == nullptr) fail(key_path(p.path, key), "unknown field \"" + key + "\" of class " + p.info->name);
    ScopedResolver resolver(m_world, m_assets, p.scope, template_scope);
    for (const FieldInfo& f : p.info->fields) {
      auto it = p.fields->find(f.name);
      if (it == p.fields->end()) continue;
      if (Status set = f.assign(*p.target, *it, resolver); !set) fail(key_path(p.path, f.name), set.error().message);
    }
  }

  // Each component's class checks, named by the file its JSON lives in: a template's by the file
  // that defines it, not the scene that uses it.
  void validate() {
    std::vector<std::string> warnings;
    for (std::size_t i = 0; i < m_components.size(); ++i) {
      Component* c = m_components[i].get();
      // The list holds references rather than owning the components, so an entry that no longer
      // leads to one is passed over.
      if (c == nullptr) continue;
      const ClassInfo& info = c->class_info();
      if (info.validate)
        if (Status valid = info.validate(*c); !valid) fail_in(m_component_files[i], m_component_paths[i], valid.error().message);
      // Warnings do not fail the load. They are kept in m_warnings and logged by run once the
      // whole file has turned out to be without errors.
      if (info.warn) {
        warnings.clear();
        info.warn(*c, warnings);
        for (const std::string& w : warnings)
          m_warnings.push_back({m_component_files[i] + ": " + m_component_paths[i] + ": " + w, object_path(c->game_object())});
      }
    }
  }

  struct Warning {
    std::string line;    // "FILE: /json/path: message"
    std::string object;  // the object's path, the log line's context
  };

  // Stays the scene's own path for the whole load; m_display below changes while an included file
  // is built.
  std::filesystem::path m_file;
  std::string m_display;
  World& m_world;
  std::vector<Error>& m_errors;
  std::size_t m_errors_before = 0;
  // Queued fields point into this document, so it must not be changed after build starts.
  Json m_root;
  std::list<Json> m_includes;  // pending fields point into these documents
  std::vector<PendingFields> m_pending;
  std::vector<PendingFields> m_pending_assets;
  AssetTable m_assets;
  std::unordered_map<const GameObject*, CopyCost> m_copy_costs;
  // Total weight copied so far, in templates as well as in the scene's objects.
  std::size_t m_copied = 0;
  bool m_copy_limit_reported = false;
  std::string m_layers[32];  // names this file gives, applied to the world only when it loads
  // Three lists in step: entry i of each describes the same component, so they must grow together.
  std::vector<Ref<Component>> m_components;
  std::vector<std::string> m_component_paths;
  std::vector<std::string> m_component_files;
  std::vector<Warning> m_warnings;
};

}  // namespace

void register_asset_loader(std::string_view class_name, AssetFileLoader loader) {
  // Written at start-up only: a class that has its loader keeps it, so a second host's registration writes nothing.
  asset_loaders().try_emplace(std::string(class_name), std::move(loader));
}

// Reads the list of scenes once. Nothing is thrown for a bad list: the reason is kept in m_status,
// which build hands back on each call. The scene files themselves are not opened here.
SceneLoader::SceneLoader(std::filesystem::path directory) : m_directory(std::move(directory)) {
  std::filesystem::path list = m_directory / "build.json";
  std::string display = (m_directory.filename() / "build.json").generic_string();
  std::string text;
  if (!read_text(list, text)) {
    m_status = Error("cannot read the build list", "", display);
    return;
  }
  Result<Json> parsed = parse_json(text);
  if (!parsed) {
    m_status = std::move(parsed.error().in(display));
    return;
  }
  const Json& root = *parsed;
  if (!root.is_object() || !root.contains("format") || root["format"] != k_format) {
    m_status = Error("expected format " + std::to_string(k_format), "/format", display);
    return;
  }
  auto scenes = root.find("scenes");
  if (scenes == root.end() || !scenes->is_array() || scenes->empty()) {
    m_status = Error("expected a non-empty array of scene file names", "/scenes", display);
    return;
  }
  for (std::size_t i = 0; i < scenes->size(); ++i) {
    const Json& s = (*scenes)[i];
    if (!s.is_string() || s.get<std::string>().empty()) {
      m_status = Error("expected a file name", "/scenes/" + std::to_string(i), display);
      // One bad entry voids the list, so scene indices cannot refer to a half-read one.
      m_files.clear();
      return;
    }
    m_files.push_back(s.get<std::string>());
  }
}

// Gives an empty path for an index outside the list, and does not check that the file exists.
std::filesystem::path SceneLoader::scene_file(int index) const {
  if (index < 0 || index >= scene_count()) return {};
  return m_directory / m_files[static_cast<std::size_t>(index)];
}

// Builds the scene at this place in the build list and folds its errors into one Status. The
// display name starts with the directory's own name, so messages do not show the full path.
Status SceneLoader::build(int index, World& world) {
  if (!ok()) return m_status;
  if (index < 0 || index >= scene_count()) return Status::failure("no scene with build index " + std::to_string(index));
  auto file = m_files[static_cast<std::size_t>(index)];
  std::vector<Error> errors = build_file(m_directory / file, m_directory.filename() / file, world);
  if (errors.empty()) return {};
  // A single error keeps its separate file and path; several are joined into one message, one line
  // each.
  if (errors.size() == 1) return std::move(errors.front());
  std::string lines;
  for (const Error& e : errors) {
    if (!lines.empty()) lines += '\n';
    lines += e.text();
  }
  return Status::failure(std::move(lines));
}

// Can be called without the build list, for any scene file. On errors, what was built so far is
// left in the staging world, and staging is not ended here either way; that is up to the caller.
std::vector<Error> SceneLoader::build_file(const std::filesystem::path& file, const std::filesystem::path& display_name,
                                           World& world) {
  // A caller that has begun staging already keeps it, so the file is built into what is there.
  if (!world.staging()) world.begin_staging();
  std::vector<Error> errors;
  Builder builder(file, display_name, world, errors);
  builder.run();  // fails exactly when it wrote an error
  return errors;
}

}  // namespace hv

#pragma once
// Scene files: JSON under scenes/, listed by build index in scenes/build.json.
//
// build.json:  {"format": 1, "scenes": ["menu.json", "gameplay.json"]}
//
// A scene file:
//   {"format": 1, "name": "gameplay",
//    "layers": {"8": "Ground"},                                   // optional layer names
//    "includes": ["templates/creatures.json"],                    // files of shared "assets" and "templates"
//    "assets": [{"class": "Material", "name": "Skin0", "fields": {"color": [1, 1, 1, 1]}},
//               {"class": "AnimatorController", "name": "Rabbit", "file": "controllers/rabbit.controller.json"}],
//    "templates": [OBJECT, ...],                                   // prefabs: never live, copied by "instance"
//    "objects": [OBJECT, ...]}
//
// OBJECT: {"name": "Rabbit", "tag": "Player", "layer": 0 | "Ignore Raycast", "active": true,
//          "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//          "components": [{"class": "Rigidbody", "enabled": true, "fields": {"mass": 2}}],
//          "children": [OBJECT, ...]}
//   or an instance of a template, with the same keys for its root plus overrides:
//         {"instance": "Banana", "name": "Banana", "position": [...],
//          "overrides": [{"path": "Trigger", "component": "SphereCollider", "index": 0, "fields": {...}}],
//          "children": [...]}
//
// Fields left at their defaults are not written. Fields are applied in the order the class
// describes them (so a range is known before a value), whatever their order in the file.
// References are object paths: names from the root with '/' between them; a sibling that shares
// its name is written with its index among those siblings ("Food/Carrot[2]"); "@Name" names a
// template. Inside a template (and in an instance's overrides) a path is first looked up below
// the template's (instance's) root, "." being the root itself, then in the scene.
// A reference to a component is {"ref": PATH, "component": CLASS, "index": N}; for a field whose
// type names the class, the path alone is enough.
// An asset reference names an asset of this file or of its includes, never one of the scene it replaces.
// Layer names given under "layers" take effect when the scene loads; a file that fails changes none.
//
// Limits, so that no file can exhaust the stack or memory: objects nest at most 100 levels deep
// (instances counted with their template's levels), and the instances of one file copy at most
// 100000 JSON values of template definitions in all (a string counting one more per 64 bytes).
//
// Loading checks everything before anything goes live: an unknown class or field, a value of the
// wrong type or range, a reference that resolves to nothing, a failed class check (such as a
// non-positive maximum) each give one error line "FILE: /json/path: message", and the scene is
// not loaded. Nothing in a bad file can crash the game. FILE is the file the JSON lives in: for a
// template from an include, the include, not the scene that uses the template.
//
// Mistakes a class copes with (its `warn` check: a minimum above its maximum, a negative speed)
// do not stop the load: once the scene has loaded, each is logged once as a warning
// "FILE: /json/path: message" whose context is the object's path. A template's line is logged once,
// for the template, however many instances copy it.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.hpp"

namespace hv {

/// Loads an asset's outside file (e.g. an animation controller) into an asset made by the registry;
/// a failure's text follows the file's name in the scene's error line.
using AssetFileLoader = std::function<Status(const std::filesystem::path& file, Asset& asset)>;

/// Registers the file loader of an asset class ("AnimatorController", "AudioClip"), at start-up;
/// the first loader registered for a class stays.
void register_asset_loader(std::string_view class_name, AssetFileLoader loader);

class SceneLoader final : public SceneSource {
public:
  /// Reads `directory`/build.json. Check ok() and error() before use.
  explicit SceneLoader(std::filesystem::path directory);

  bool ok() const { return m_status.ok(); }
  /// The build list's problem ("scenes/build.json: /scenes: ..."), ok when it has none.
  const Status& status() const { return m_status; }
  /// The same as one line, empty when ok().
  std::string error() const { return m_status.text(); }
  const std::filesystem::path& directory() const { return m_directory; }
  /// File of a scene by build index (empty when out of range).
  std::filesystem::path scene_file(int index) const;

  int scene_count() const override { return static_cast<int>(m_files.size()); }
  Status build(int index, World& world) override;

  /// Builds a scene file into a world's staging area (the world must be staging). The file's
  /// errors, each with its file and JSON path (at most 200); none when it built.
  [[nodiscard]] static std::vector<Error> build_file(const std::filesystem::path& file,
                                                     const std::filesystem::path& display_name, World& world);

private:
  std::filesystem::path m_directory;
  std::vector<std::string> m_files;
  Status m_status;
};

}  // namespace hv

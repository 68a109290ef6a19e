/*
 * Builds the store, the world and its systems in dependency order, and takes them down in reverse.
 * The world works with pointers and references to the store, and the systems refer to both, so
 * each must exist before its users and outlive them. A build list that cannot be read does not
 * abort construction: the error is kept, and start returns it instead of loading a scene.
 */
#include "app/game_host.hpp"

#include <cstdlib>

#include "ads/register.hpp"
#include "cameras/register.hpp"
#include "companions/register.hpp"
#include "enemies/register.hpp"
#include "enemies/wildlife/register.hpp"
#include "engine/anim/animation_system.hpp"
#include "engine/anim/animator_controller.hpp"
#include "engine/anim/register.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_system.hpp"
#include "engine/audio/register.hpp"
#include "engine/audio/sdl_audio_backend.hpp"
#include "engine/input/input.hpp"
#include "engine/nav/nav_system.hpp"
#include "engine/nav/register.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/register.hpp"
#include "engine/render/register.hpp"
#include "engine/ui/register.hpp"
#include "engine/ui/ui_system.hpp"
#include "levelflow/register.hpp"
#include "menus/register.hpp"
#include "minimap/register.hpp"
#include "rabbit/register.hpp"

namespace hopvale {

// Runs more than once in a process: main calls it before sealing the class registry, and each
// GameHost constructor calls it again, so repeating it has to stay harmless.
void register_all_types() {
  hv::register_ui_types();
  hv::register_render_types();
  hv::register_physics_types();
  hv::register_nav_types();
  hv::register_anim_types();
  hv::register_audio_types();
  hv::register_asset_loader("AnimatorController", hv::load_animator_controller);
  hv::register_asset_loader("AudioClip", hv::load_audio_clip);
  register_levelflow_types();
  register_menus_types();
  register_ads_types();
  register_minimap_types();
  register_cameras_types();
  register_wildlife_types();
  register_rabbit_types();
  register_companions_types();
  register_enemies_types();
}

// The systems a world runs with; each attaches itself to the world it is given.
class GameHost::Systems {
public:
  // Order matters: systems run their phase hooks in the order they attach.
  Systems(hv::World& world, hv::Store& store, const HostSettings& settings)
      : m_input(world), m_ui(world), m_physics(world), m_nav(world), m_animation(world), m_audio_backend(make_audio_backend(settings.sound)),
        m_audio(world, *m_audio_backend), m_ads(world, settings.ads), m_commit(world, store) {}

  hv::AdNetworkSystem& ads() { return m_ads; }
  hv::NavSystem& nav() { return m_nav; }

private:
  // Step 10: one transaction per frame with changes, none otherwise.
  class StoreCommit final : public hv::System {
  public:
    // Attaches when constructed, and as the last member of Systems it does so after the others.
    // Its frame-end hook therefore runs after theirs, and the commit takes in what they write to
    // the store in that hook.
    StoreCommit(hv::World& world, hv::Store& store) : m_world(world), m_store(store) { world.add_system(*this); }
    ~StoreCommit() override { m_world.remove_system(*this); }
    StoreCommit(const StoreCommit&) = delete;
    StoreCommit& operator=(const StoreCommit&) = delete;
    void on_frame_end() override { m_store.commit(); }

  private:
    hv::World& m_world;
    hv::Store& m_store;
  };

  // Members are built in the order declared here, whatever the constructor's list says, so moving
  // a line changes the order of the hooks. Destruction runs the other way, detaching the last
  // system first.
  hv::Input m_input;
  hv::UiSystem m_ui;
  hv::PhysicsWorld m_physics;
  hv::NavSystem m_nav;  // before animation: agents move before animators in step 7
  hv::AnimationSystem m_animation;
  static std::unique_ptr<hv::AudioBackend> make_audio_backend(bool sound) {
    if (sound) return std::make_unique<hv::SdlAudioBackend>();
    return std::make_unique<hv::RecordingAudioBackend>();
  }

  std::unique_ptr<hv::AudioBackend> m_audio_backend;  // silent and recorded unless sound is on; outlives the audio system
  hv::AudioSystem m_audio;
  hv::AdNetworkSystem m_ads;
  StoreCommit m_commit;
};

GameHost::GameHost(const HostSettings& settings) : m_settings(settings) {
  register_all_types();
  hv::StoreSettings store_settings;
  store_settings.in_memory = settings.in_memory_store;
  // With an in-memory store no directory is resolved, so data_dir has no effect then.
  if (!settings.in_memory_store) store_settings.directory = hv::Store::resolve_directory(settings.data_dir);
  m_store = std::make_unique<hv::Store>(store_settings);

  hv::WorldSettings world_settings;
  world_settings.fixed_frame_time = settings.frame_time;
  world_settings.seed = settings.seed;
  m_world = std::make_unique<hv::World>(world_settings);
  auto services = std::make_unique<hv::RecordingServices>();
  // The plain pointer is taken before ownership moves to the world, and is valid only as long as
  // the world is.
  m_services = services.get();
  m_world->set_services(std::move(services));
  m_world->set_store(m_store.get());
  m_systems = std::make_unique<Systems>(*m_world, *m_store, settings);
  m_systems->nav().set_scene_directory(settings.scenes_dir);

  auto loader = std::make_unique<hv::SceneLoader>(settings.scenes_dir);
  // The loader is handed to the world even when it failed; callers are expected to check ok()
  // before using the scene source.
  if (!loader->ok()) m_error = loader->error();
  m_world->set_scene_source(std::move(loader));
}

GameHost::~GameHost() {
  // Scene objects go first (their components may still talk to a system), then the systems,
  // which detach from the world, then the world; the store commits last.
  m_world->unload_all();
  m_systems.reset();
  m_world.reset();
  m_store.reset();
}

hv::AdNetworkSystemSettings default_ad_settings() {
  hv::AdNetworkSystemSettings ads;
  ads.network.init_latency = 0.25f;
  ads.network.load_latency = 0.5f;
  return ads;
}

// Defined here rather than in the header because Systems is a complete type only in this file.
hv::AdNetworkSystem& GameHost::ads() { return m_systems->ads(); }

hv::Status GameHost::start(int index) {
  if (!ok()) return hv::Status::failure(m_error);
  return m_world->load_scene_now(index);
}

std::filesystem::path GameHost::default_scenes_dir() {
  // A variable that is set but empty counts as unset and falls through to the built-in path.
  if (const char* env = std::getenv("HOPVALE_SCENES_DIR"); env != nullptr && *env != '\0') return env;
#ifdef HOPVALE_SOURCE_SCENES
  return HOPVALE_SOURCE_SCENES;
#else
  return "scenes";
#endif
}

}  // namespace hopvale

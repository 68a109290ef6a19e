/*
 * Adds the clip and source classes to the shared class registry, each under its own type name.
 */
#include "engine/audio/register.hpp"

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

void register_audio_types() {
  auto& registry = ClassRegistry::instance();
  registry.add<AudioClip>("AudioClip");
  registry.add<AudioSource>("AudioSource");
}

}  // namespace hv

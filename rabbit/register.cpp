/*
 * Adds five classes to the shared class registry, each under a string equal to its class name, so
 * renaming a class means keeping or changing its string deliberately.
 */
#include "rabbit/register.hpp"

#include "actors/damage_manager.hpp"
#include "engine/core/reflect.hpp"
#include "rabbit/player_scr.hpp"
#include "rabbit/rabbit_rig.hpp"
#include "rabbit/third_person_character.hpp"
#include "rabbit/third_person_user_control.hpp"

void register_rabbit_types() {
  auto& registry = hv::ClassRegistry::instance();
  registry.add<player_scr>("player_scr");
  registry.add<ThirdPersonUserControl>("ThirdPersonUserControl");
  registry.add<ThirdPersonCharacter>("ThirdPersonCharacter");
  registry.add<DamageManager>("DamageManager");
  registry.add<RabbitRig>("RabbitRig");
}

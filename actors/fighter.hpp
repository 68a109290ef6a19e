#pragma once
// How one fighting actor reaches another across folders: the rabbit, the followers and the enemies
// strike each other and read each other's bars through these interfaces, never by naming each
// other's classes, so none of their libraries depends on another.
//
// Every fighting class is one Kind. A rule that picks its victim by class (a snake strikes a
// Partner, a scorpion a Clan_Member) asks for that kind, and fighter_of finds it as a look-up by
// class would: the first live behaviour of that kind on the object.

#include <cstdint>

#include "engine/core/game_object.hpp"
#include "engine/ui/image.hpp"

namespace actors {

enum class Kind : std::uint8_t { rabbit, partner, clan_member, melee_enemy, kitten, snake, scorpion };

class Fighter {
public:
  virtual Kind fighter_kind() const = 0;
  /// The class's own damage operation (`power`, `Power`): `damage` points, negative heals.
  virtual void take_hit(float damage) = 0;
  /// The bar whose fill is the health the game reads; null when the scene gave none.
  virtual hv::Image* hit_bar() const = 0;
  /// The bar at or below the death fill of the fighter's own class (see actors/beaten.hpp).
  virtual bool beaten_by_bar() const { return false; }

protected:
  ~Fighter() = default;
};

/// A companion the rabbit tells to follow it or stay.
class Follower {
public:
  virtual void set_with_player(bool with) = 0;
  virtual bool with_player() const = 0;

protected:
  ~Follower() = default;
};

/// The first live behaviour of `kind` on `object`; null when it carries none.
Fighter* fighter_of(const hv::GameObject& object, Kind kind);

}  // namespace actors

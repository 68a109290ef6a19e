#pragma once
// Every key the game keeps in the persistent store, with its type and the value a read returns
// when the key is absent. Behaviours read and write the store only through these.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/services.hpp"

namespace keys {

struct IntKey {
  std::string_view name;
  std::int32_t fallback = 0;
};

struct FloatKey {
  std::string_view name;
  float fallback = 0.0f;
};

/// A key family: a prefix followed by a rabbit or character index ("unlock" + 2 is "unlock2").
struct IntFamily {
  std::string_view prefix;
  std::int32_t fallback = 0;
};

inline constexpr IntKey level{"level", 0};            ///< Story level the gameplay scene plays (0..9).
inline constexpr IntKey coins{"coins", 0};            ///< Coin balance, spent on rabbits.
inline constexpr IntKey selected{"selected", 0};      ///< Rabbit in use; indexes the in-level skins.
inline constexpr IntKey Start_Sound{"Start_Sound", 0};  ///< 1 once the menu has set its sliders to 0.5.
inline constexpr IntKey current_level{"current_level", 1};  ///< Gates the level-selection buttons.
inline constexpr IntKey levelclear{"levelclear", 0};  ///< Leading entries of the menu's level list made selectable.
inline constexpr IntKey levelload{"levelload", 0};    ///< Level entry last chosen in the menu; nothing reads it.
inline constexpr IntKey Score{"Score", 0};            ///< Character-selection balance.
inline constexpr IntKey Reward{"Reward", 0};          ///< Running total of rewarded-ad payouts.

inline constexpr FloatKey sound_{"sound_", 0.0f};  ///< Stored position of the menu's sound slider.
inline constexpr FloatKey music_{"music_", 0.0f};  ///< Stored position of the menu's music slider.
inline constexpr FloatKey sound{"sound", 0.0f};    ///< Copy of the sound slider's value (music volume).
inline constexpr FloatKey music{"music", 0.0f};    ///< Copy of the music slider's value (button volume).

inline constexpr IntFamily unlock{"unlock", 0};                ///< 1 when rabbit N was bought (N 1..3).
inline constexpr IntFamily player_unlock{"player_unlock", 0};  ///< 1 shows rabbit N unlocked in the menu.
inline constexpr IntFamily purchased{"purchased", 0};          ///< 1 when character N was bought (N 0..7).

/// The key of a family member, built in a fixed buffer: prefix and the index in plain decimal.
class CompositeKey {
public:
  CompositeKey(IntFamily family, int index);
  std::string_view view() const { return {m_buffer, m_size}; }

private:
  char m_buffer[48];
  std::size_t m_size = 0;
};

inline std::int32_t read(const hv::KeyValueStore& store, IntKey key) { return store.get_int(key.name, key.fallback); }
inline float read(const hv::KeyValueStore& store, FloatKey key) { return store.get_float(key.name, key.fallback); }
inline std::int32_t read(const hv::KeyValueStore& store, IntFamily family, int index) {
  return store.get_int(CompositeKey(family, index).view(), family.fallback);
}
inline void write(hv::KeyValueStore& store, IntKey key, std::int32_t value) { store.set_int(key.name, value); }
inline void write(hv::KeyValueStore& store, FloatKey key, float value) { store.set_float(key.name, value); }
inline void write(hv::KeyValueStore& store, IntFamily family, int index, std::int32_t value) {
  store.set_int(CompositeKey(family, index).view(), value);
}
/// `value` + `delta`, held at the limits of a 32-bit int instead of wrapping past them.
std::int32_t saturating_add(std::int32_t value, std::int32_t delta);
/// Read-modify-write of one count in one call (game thread only, so nothing interleaves). Balances
/// and levels saturate: a clear paid on a full purse leaves it at the largest int, and a step down
/// from the smallest stays there.
inline void add(hv::KeyValueStore& store, IntKey key, std::int32_t delta) {
  write(store, key, saturating_add(read(store, key), delta));
}

}  // namespace keys

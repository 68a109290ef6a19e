#pragma once
// The health rule every fighting actor shares. Each class keeps its own two floats and fill image
// under its own names (`health`/`maxhealth`/`healthbar`, `Health`/`Maxhealth`/`Phealthbar`, ...)
// and its damage operation hands them here, so the rule lives in one place.
//
// The fill image is the health the rest of the game reads: the level script and eating write it
// directly. A hit therefore starts from the health the bar shows, not from a float that no longer
// matches it (otherwise a bite would undo what was just eaten).
//
// Thresholds on fills are compared either in single or in double precision, and the two give
// different answers at the constant itself: the float nearest 0.1 lies just above the double 0.1.
// Every comparison names which one it makes.

#include "engine/core/game_object.hpp"
#include "engine/ui/image.hpp"

namespace health {

/// One hit: if `bar` shows something other than clamp01(current / maximum) (someone wrote the fill),
/// first current <- fill x maximum; then current <- current - damage and the fill <- current / maximum
/// (the image clamps it to 0..1; the float is not clamped). A negative damage heals. Without a bar only
/// the float changes. A maximum of 0 or less is a scene mistake: logged once, nothing changes.
void apply_damage(float& current, float maximum, hv::Image* bar, float damage, const hv::GameObject& actor);

/// Whether a fill is at or below a limit compared in double precision: the fill widened to double
/// against the decimal constant, so a fill equal to the float nearest 0.1 does not count for 0.1.
inline bool at_or_below_double(float fill, double limit) { return static_cast<double>(fill) <= limit; }

/// Whether a fill is at or below a limit compared in single precision: the constant rounded to
/// float, so a fill equal to the float nearest 0.1 counts for 0.1.
inline bool at_or_below_single(float fill, float limit) { return fill <= limit; }

/// The fill of a health bar, or 1 (full) when there is none, so a missing bar never reads as dead.
inline float fill_of(const hv::Image* bar) { return bar != nullptr ? bar->fill_amount() : 1.0f; }

}  // namespace health

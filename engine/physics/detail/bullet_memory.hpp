#pragma once
// Private to engine/physics: where Bullet's memory comes from. Bullet allocates through one
// process-wide hook; ours hands blocks of up to 64 KiB out of power-of-two free lists that keep
// what Bullet frees, and larger ones straight from malloc. A steady frame moves broadphase leaves
// between Bullet's two trees (a free and an allocation each time), and a fight that grows the
// solver's arrays frees the old array as it takes a bigger one; with the lists both are served
// from blocks already held, so the frame allocates nothing. The small lists are grown as
// colliders and bodies join a world (scene load), to several blocks a member; the large ones hold
// a few blocks each from the first world on. They keep what they hold for the process's life.

#include <cstddef>

namespace hv::detail {

/// Installs the hook; idempotent. Called before a world builds any Bullet object.
void install_bullet_memory();

/// Makes sure each small-block list holds at least blocks for `members` colliders and bodies.
void reserve_bullet_memory(std::size_t members);

/// Blocks held in the lists (free or in use), for tests.
std::size_t bullet_memory_blocks();

}  // namespace hv::detail

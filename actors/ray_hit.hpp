#pragma once
// A ray-cast result a behaviour keeps between frames. The engine's hit holds raw pointers that live
// for one call; this keeps handles instead, so a record read a frame later can never dangle.

#include "engine/core/game_object.hpp"
#include "engine/core/math.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics_world.hpp"

struct RayHitRecord {
  bool hit = false;
  hv::Ref<hv::Collider> collider;
  hv::Ref<hv::GameObject> object;  ///< The collider's own object.
  hv::Vec3 point{0.0f};
  hv::Vec3 normal{0.0f};
  float distance = 0.0f;

  /// Takes in the result of one cast (a miss clears the record).
  void assign(bool did_hit, const hv::RaycastHit& h) {
    hit = did_hit;
    collider = did_hit ? h.collider : nullptr;
    object = did_hit ? h.object : nullptr;
    point = did_hit ? h.point : hv::Vec3(0.0f);
    normal = did_hit ? h.normal : hv::Vec3(0.0f);
    distance = did_hit ? h.distance : 0.0f;
  }
};

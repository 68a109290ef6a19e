#pragma once
// The protocol's view of an object's Transform, listed by `inspect` as a component named
// "Transform" and read and written by `get` / `set` like any described field:
//   position, rotation           world pose (rotation in Euler degrees)
//   local_position, local_rotation, local_scale   relative to the parent
// A write goes through the Transform's own setters, so the engine's rules for moved objects hold:
// a dynamic rigid body is teleported before the next physics step, a kinematic one follows, and an
// object with an enabled navigation agent is warped to the nearest point of the mesh.
// A scale must be finite; zero components are allowed (they hide the object, as in common engines).

#include <string>
#include <string_view>

#include "engine/core/reflect.hpp"
#include "engine/core/transform.hpp"

namespace hopvale {

inline constexpr std::string_view k_transform_class = "Transform";

/// The "Transform" entry of an inspect answer: {"class","enabled","fields"}.
hv::Json describe_transform(const hv::Transform& transform);
/// The value of one field; fails when there is no such field.
hv::Result<hv::Json> get_transform_field(const hv::Transform& transform, std::string_view field);
/// Writes one field; fails (and nothing changes) for an unknown field or a bad value.
hv::Status set_transform_field(hv::Transform& transform, std::string_view field, const hv::Json& value);

}  // namespace hopvale

/*
 * Translates between field names with JSON values and the getters and setters of a Transform. A
 * name is first looked up as a Field, and the Field then picks the accessor; a name that matches
 * nothing becomes an error listing the valid ones. A write parses its JSON before it calls a
 * setter, so a value that fails to parse leaves the Transform as it was.
 */
#include "app/transform_fields.hpp"

namespace hopvale {
namespace {

// Converted to and from k_names by index, so both lists must keep the same order: index 2 is
// "local_position" in one and local_position in the other. `none` stays last, one past the final
// name.
enum class Field { position, rotation, local_position, local_rotation, local_scale, none };

constexpr std::string_view k_names[] = {"position", "rotation", "local_position", "local_rotation", "local_scale"};

Field field_of(std::string_view name) {
  for (std::size_t i = 0; i < std::size(k_names); ++i)
    if (k_names[i] == name) return static_cast<Field>(i);
  return Field::none;
}

hv::Json value_of(const hv::Transform& t, Field f) {
  switch (f) {
    case Field::position: return hv::ValueTraits<hv::Vec3>::to_json(t.position());
    case Field::rotation: return hv::ValueTraits<hv::Quat>::to_json(t.rotation());
    case Field::local_position: return hv::ValueTraits<hv::Vec3>::to_json(t.local_position());
    case Field::local_rotation: return hv::ValueTraits<hv::Quat>::to_json(t.local_rotation());
    case Field::local_scale: return hv::ValueTraits<hv::Vec3>::to_json(t.local_scale());
    case Field::none: break;
  }
  return nullptr;
}

std::string unknown(std::string_view field) {
  std::string names;
  for (std::string_view n : k_names) names += (names.empty() ? "" : ", ") + std::string(n);
  return "Transform has no field \"" + std::string(field) + "\" (it has " + names + ")";
}

}  // namespace

hv::Json describe_transform(const hv::Transform& transform) {
  hv::Json fields = hv::Json::object();
  for (std::size_t i = 0; i < std::size(k_names); ++i) fields[std::string(k_names[i])] = value_of(transform, static_cast<Field>(i));
  return hv::Json{{"class", std::string(k_transform_class)}, {"enabled", true}, {"fields", std::move(fields)}};
}

hv::Result<hv::Json> get_transform_field(const hv::Transform& transform, std::string_view field) {
  const Field f = field_of(field);
  if (f == Field::none) return hv::Error(unknown(field));
  return value_of(transform, f);
}

// Rotations are read as a Quat and the other fields as a Vec3, so the kind of field is settled
// before the value is parsed.
hv::Status set_transform_field(hv::Transform& transform, std::string_view field, const hv::Json& value) {
  const Field f = field_of(field);
  if (f == Field::none) return hv::Status::failure(unknown(field));
  const hv::RefResolver& none = hv::detail::null_resolver();
  if (f == Field::rotation || f == Field::local_rotation) {
    hv::Quat q;
    if (hv::Status read = hv::ValueTraits<hv::Quat>::from_json(value, q, none); !read) return read;
    if (f == Field::rotation) transform.set_rotation(q);
    else transform.set_local_rotation(q);
    return {};
  }
  // Only position, local_position and local_scale get this far, and the last `else` counts on it:
  // a new Field without a branch of its own would be written as the scale.
  hv::Vec3 v;
  if (hv::Status read = hv::ValueTraits<hv::Vec3>::from_json(value, v, none); !read) return read;
  if (f == Field::position) transform.set_position(v);
  else if (f == Field::local_position) transform.set_local_position(v);
  else transform.set_local_scale(v);
  return {};
}

}  // namespace hopvale

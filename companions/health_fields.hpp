#pragma once
// The health fields the three follower classes share by name, described the same way for each.

#include <string>

#include "engine/core/reflect.hpp"

namespace companions {

template <class T>
void describe_health(hv::Describer<T>& d) {
  d.field("Phealthbar", &T::Phealthbar);
  d.field("Health", &T::Health);
  d.field("Maxhealth", &T::Maxhealth);
  d.validate([](const T& c) {
    if (c.Maxhealth > 0.0f) return hv::Status();
    return hv::Status::failure("Maxhealth must be positive (the damage operation divides by it)");
  });
}

}  // namespace companions

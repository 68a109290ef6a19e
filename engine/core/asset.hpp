#pragma once
// Assets are the non-object things a scene names: materials, animation controllers, clips.
// They are Objects, so fields hold them through Ref<T>; each belongs to the scene that loaded it
// (or to the world's persistent set) and is freed with it.

#include "engine/core/object.hpp"

namespace hv {

class Asset : public Object {
public:
  ~Asset() override = default;
};

}  // namespace hv

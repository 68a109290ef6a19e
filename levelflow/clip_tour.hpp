#pragma once
// The creature zoo's showcase: plays every clip of the object's Animation in turn, each once
// through (a looping clip for one length), cross-fading from one to the next, and starts again.

#include "engine/anim/animation.hpp"
#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

class ClipTour final : public hv::Behaviour {
public:
  float fade = 0.2f;  ///< Seconds of each cross-fade.
  int current = 0;    ///< Index of the clip playing.

  void start() override;
  void update() override;

  static void describe(hv::Describer<ClipTour>& d) {
    d.field("fade", &ClipTour::fade);
    d.field("current", &ClipTour::current);
  }

private:
  hv::Ref<hv::Animation> m_animation;
};

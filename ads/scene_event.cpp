#include "ads/scene_event.hpp"

// By index: a listener may change the scene, and the list is re-read after every call.
void raise_event(const SceneEvent& event) {
  for (std::size_t i = 0; i < event.size(); ++i) hv::invoke(event[i]);
}

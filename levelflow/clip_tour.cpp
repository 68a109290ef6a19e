/*
 * Steps an Animation through its clips: start plays the first, and each update waits until the
 * current one nears its end or stops, then cross-fades to the next, wrapping after the last.
 */
#include "levelflow/clip_tour.hpp"

#include "engine/core/game_object.hpp"

void ClipTour::start() {
  m_animation = game_object().get_component<hv::Animation>();
  hv::Animation* a = m_animation.get();
  if (a == nullptr || a->clips.empty()) return;
  current = 0;
  a->play(a->clips.front().name, hv::PlayMode::stop_all);
}

void ClipTour::update() {
  hv::Animation* a = m_animation.get();
  if (a == nullptr || a->clips.empty()) return;
  // An index outside the list falls back to 0 before use.
  if (current < 0 || static_cast<std::size_t>(current) >= a->clips.size()) current = 0;
  const hv::AnimationClipSettings& clip = a->clips[static_cast<std::size_t>(current)];
  // The next clip fades in while this one finishes its last `fade` seconds.
  if (a->is_playing(clip.name) && a->clip_time(clip.name) < clip.length - fade) return;
  current = (current + 1) % static_cast<int>(a->clips.size());
  a->cross_fade(a->clips[static_cast<std::size_t>(current)].name, fade, hv::PlayMode::stop_all);
}

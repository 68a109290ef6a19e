/*
 * Keeps a time and a weight for each named clip and moves them on frame by frame. Calls that take
 * a clip name go through find, which gives an index into both clips (the settings) and m_states
 * (the runtime values), so the two vectors must stay parallel. Play, cross_fade and stop change
 * the states at once; advance later moves times and weights and resets clips that have ended or
 * faded out. Enabling joins the world's AnimationSystem, which calls advance, and disabling leaves
 * it without touching the states.
 */
#include "engine/anim/animation.hpp"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation_system.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"

namespace hv {

Json ValueTraits<AnimationClipSettings>::to_json(const AnimationClipSettings& clip) {
  Json j = Json::object();
  j["name"] = clip.name;
  j["length"] = static_cast<double>(clip.length);
  j["layer"] = clip.layer;
  j["wrap"] = ValueTraits<AnimationWrap>::to_json(clip.wrap);
  j["speed"] = static_cast<double>(clip.speed);
  return j;
}

// Fills a local clip and assigns out at the very end, so a failed read leaves out as it was. An
// unknown key is an error, so a misspelt field does not quietly become a default.
Status ValueTraits<AnimationClipSettings>::from_json(const Json& j, AnimationClipSettings& out, const RefResolver& resolver) {
  if (!j.is_object()) return Status::failure(std::string("expected a clip object, got ") + std::string(detail::json_type_name(j)));
  AnimationClipSettings clip;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    Status read;
    if (key == "name") read = ValueTraits<std::string>::from_json(*it, clip.name, resolver);
    else if (key == "length") read = ValueTraits<float>::from_json(*it, clip.length, resolver);
    else if (key == "layer") read = ValueTraits<int>::from_json(*it, clip.layer, resolver);
    else if (key == "wrap") read = ValueTraits<AnimationWrap>::from_json(*it, clip.wrap, resolver);
    else if (key == "speed") read = ValueTraits<float>::from_json(*it, clip.speed, resolver);
    else return Status::failure(key + ": unknown key");
    if (!read) return Status::failure(key + ": " + read.error().message);
  }
  if (clip.name.empty()) return Status::failure("name: a clip needs a name");
  // The negated comparison refuses NaN as well as 0 and below. clip_sample_time divides by the
  // length through fmod, and a length of 0 would give NaN there.
  if (!(clip.length > 0.0f)) return Status::failure("length: must be greater than 0");
  out = std::move(clip);
  return {};
}

// When two clips share a name, the first one wins. Callers may index m_states with a result of 0
// or more straight away, because the states are sized before the search.
int Animation::find(std::string_view name) const {
  // States belong to positions in the public clips vector, not to names; a resize keeps the
  // existing ones by index.
  if (m_states.size() != clips.size()) m_states.resize(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return static_cast<int>(i);
  for (const std::string& w : m_warned)
    if (w == name) return -1;
  m_warned.emplace_back(name);
  log_warning("anim: the Animation on '", game_object().name(), "' has no clip \"", name, "\"");
  return -1;
}

// Resolves Default from the clip to the component and then to Once, so callers never get
// default_mode back.
AnimationWrap Animation::wrap_of(const AnimationClipSettings& clip) const {
  AnimationWrap wrap = clip.wrap == AnimationWrap::default_mode ? wrap_mode : clip.wrap;
  return wrap == AnimationWrap::default_mode ? AnimationWrap::once : wrap;
}

void Animation::stop_clip(std::size_t index) const { m_states[index] = ClipState{}; }

bool Animation::play(std::string_view name, PlayMode mode) {
  int index = find(name);
  if (index < 0) return false;
  auto i = static_cast<std::size_t>(index);
  for (std::size_t j = 0; j < clips.size(); ++j)
    if (j != i && (mode == PlayMode::stop_all || clips[j].layer == clips[i].layer)) stop_clip(j);
  ClipState& s = m_states[i];
  if (!s.playing) s.time = 0.0;
  s.playing = true;
  // Weight, target and fade_rate are reset together; a clip caught halfway through a fade-out
  // would otherwise keep heading for 0 and be stopped by advance.
  s.weight = s.target = 1.0f;
  s.fade_rate = 0.0f;
  return true;
}

bool Animation::play() {
  if (default_clip.empty()) {
    log_warning("anim: the Animation on '", game_object().name(), "' has no default clip to play");
    return false;
  }
  return play(default_clip);
}

void Animation::cross_fade(std::string_view name, float fade_length, PlayMode mode) {
  // The negated test sends NaN to play as well. An infinite fade would give a rate of 0 and leave
  // a new clip at weight 0 for good.
  if (!(fade_length > 0.0f) || !std::isfinite(fade_length)) {
    play(name, mode);
    return;
  }
  int index = find(name);
  if (index < 0) return;
  auto i = static_cast<std::size_t>(index);
  // A full weight change takes fade_length: 0.5 s gives a rate of 2 per second, so a frame of 0.1
  // s moves the weight by 0.2. A clip that starts fading out from 0.6 is gone after 0.3 s.
  float rate = 1.0f / fade_length;
  for (std::size_t j = 0; j < clips.size(); ++j) {
    ClipState& other = m_states[j];
    if (j == i || !other.playing) continue;
    if (mode == PlayMode::stop_all || clips[j].layer == clips[i].layer) {
      other.target = 0.0f;
      other.fade_rate = rate;
    }
  }
  ClipState& s = m_states[i];
  if (!s.playing) {
    s.time = 0.0;
    s.weight = 0.0f;
    s.playing = true;
  }
  // This also turns round a clip that was fading out: it climbs again from its present weight.
  s.target = 1.0f;
  s.fade_rate = rate;
}

void Animation::stop() {
  m_states.assign(clips.size(), ClipState{});
}

void Animation::stop(std::string_view name) {
  int index = find(name);
  if (index >= 0) stop_clip(static_cast<std::size_t>(index));
}

bool Animation::is_playing(std::string_view name) const {
  int index = find(name);
  return index >= 0 && m_states[static_cast<std::size_t>(index)].playing;
}

// Reads the states without sizing them, so it is false before the first lookup or advance has
// created them.
bool Animation::is_playing() const {
  for (const ClipState& s : m_states)
    if (s.playing) return true;
  return false;
}

float Animation::clip_time(std::string_view name) const {
  int index = find(name);
  return index >= 0 ? static_cast<float>(m_states[static_cast<std::size_t>(index)].time) : 0.0f;
}

// Does not start the clip, and accepts times outside [0, length]. A playing Once clip that is set
// past its end stops at the next advance.
void Animation::set_clip_time(std::string_view name, float seconds) {
  int index = find(name);
  if (index >= 0 && std::isfinite(seconds)) m_states[static_cast<std::size_t>(index)].time = seconds;
}

float Animation::clip_sample_time(std::string_view name) const {
  int index = find(name);
  if (index < 0) return 0.0f;
  const AnimationClipSettings& clip = clips[static_cast<std::size_t>(index)];
  double t = m_states[static_cast<std::size_t>(index)].time;
  double length = static_cast<double>(clip.length);
  // With length 2, Loop maps time 5 to 1 and -0.5 to 1.5. PingPong has a period of 4, so 3 maps to
  // 1 on the way back and -0.5 becomes 3.5, then 0.5. Once and ClampForever share the clamp.
  switch (wrap_of(clip)) {
    case AnimationWrap::loop: {
      double m = std::fmod(t, length);
      return static_cast<float>(m < 0.0 ? m + length : m);
    }
    case AnimationWrap::ping_pong: {
      double m = std::fmod(t, 2.0 * length);
      if (m < 0.0) m += 2.0 * length;
      return static_cast<float>(m <= length ? m : 2.0 * length - m);
    }
    default: return static_cast<float>(std::clamp(t, 0.0, length));
  }
}

float Animation::clip_weight(std::string_view name) const {
  int index = find(name);
  return index >= 0 ? m_states[static_cast<std::size_t>(index)].weight : 0.0f;
}

float Animation::clip_length(std::string_view name) const {
  int index = find(name);
  return index >= 0 ? clips[static_cast<std::size_t>(index)].length : 0.0f;
}

void Animation::set_speed(std::string_view name, float clip_speed) {
  int index = find(name);
  if (index >= 0 && std::isfinite(clip_speed)) clips[static_cast<std::size_t>(index)].speed = clip_speed;
}

void Animation::set_layer(std::string_view name, int layer) {
  int index = find(name);
  if (index >= 0) clips[static_cast<std::size_t>(index)].layer = layer;
}

void Animation::set_wrap_mode(std::string_view name, AnimationWrap wrap) {
  int index = find(name);
  if (index >= 0) clips[static_cast<std::size_t>(index)].wrap = wrap;
}

// Overwrites the wrap each clip had, so later changes to wrap_mode alone reach just the clips left
// at Default.
void Animation::set_wrap_mode(AnimationWrap wrap) {
  wrap_mode = wrap;
  for (AnimationClipSettings& clip : clips) clip.wrap = wrap;
}

void Animation::advance(float dt) {
  if (m_states.size() != clips.size()) m_states.resize(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    ClipState& s = m_states[i];
    if (!s.playing) continue;
    const AnimationClipSettings& clip = clips[i];
    s.time += static_cast<double>(dt) * static_cast<double>(clip.speed);
    if (wrap_of(clip) == AnimationWrap::once) {
      // A clip played backwards needs set_clip_time after play, because play starts it at 0 and
      // the first step would take it below 0 and end it. At speed 0 the clip holds its time.
      bool ended = clip.speed >= 0.0f ? s.time > static_cast<double>(clip.length) : s.time < 0.0;
      if (ended) {
        stop_clip(i);
        continue;
      }
    }
    if (s.fade_rate > 0.0f) {
      // The absolute value lets a fade go on when dt is negative.
      s.weight = move_towards(s.weight, s.target, s.fade_rate * std::fabs(dt));
      if (s.weight == s.target) s.fade_rate = 0.0f;
      if (s.target == 0.0f && s.weight <= 0.0f) stop_clip(i);
    }
  }
}

void Animation::on_disable() { detail::leave_animation_system(*this); }

void Animation::on_marked_for_destroy() { detail::leave_animation_system(*this); }

void Animation::on_enable() {
  detail::join_animation_system(*this);
  // States survive on_disable, so a default clip that was playing goes on from its old time, now
  // at full weight.
  if (play_automatically && !default_clip.empty()) play(default_clip);
}

}  // namespace hv

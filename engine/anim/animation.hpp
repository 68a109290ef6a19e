#pragma once
// The clip player: named clips, each with a length, layer, wrap mode and speed, played, stopped
// and cross-faded by name. There are no poses here; a clip is its time and its weight (a
// SkinnedMeshRenderer on the same object samples its model's clips of the same names from them).
//
// - play(name) starts the clip at full weight (from 0 unless it is already playing, which keeps
//   its time) and at once stops the other clips of its layer, or all other clips with stop_all.
// - cross_fade(name, fade) fades the clip in over `fade` seconds (from time 0 and weight 0 unless
//   it is already playing, which keeps its time and weight) and fades the other clips of its layer,
//   or all other clips with stop_all, out over the same time. A fade of 0 or less is play().
//   Calling it again every frame changes nothing: weights move at 1 / fade per second.
// - is_playing(name) holds from play or cross_fade until the clip ends (a Once clip whose time
//   passes its length; Loop, PingPong and ClampForever never end), fades out (its weight reaches 0)
//   or is stopped. A stopped or ended clip goes back to time 0.
// - clip_time(name) is seconds played x speed; it keeps growing for Loop, PingPong and ClampForever.
//   clip_sample_time(name) is where in the clip that time falls: wrapped, bounced or clamped.
// - Wrap "Default" uses the component's wrap_mode; a Default there is Once.
// Time advances by the frame's scaled time in the AnimationSystem, only while the component is
// active and enabled; play calls act at once whatever the flags. Unknown clip names log a
// warning once per name and do nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/reflect.hpp"

namespace hv {

enum class AnimationWrap { default_mode, once, loop, ping_pong, clamp_forever };
enum class PlayMode { stop_same_layer, stop_all };

template <>
struct EnumNames<AnimationWrap> {
  static constexpr std::pair<std::string_view, AnimationWrap> entries[] = {{"Default", AnimationWrap::default_mode},
                                                                      {"Once", AnimationWrap::once},
                                                                      {"Loop", AnimationWrap::loop},
                                                                      {"PingPong", AnimationWrap::ping_pong},
                                                                      {"ClampForever", AnimationWrap::clamp_forever}};
};

/// One clip of a clip player, as scenes write it:
/// {"name": "run", "length": 0.8, "layer": 0, "wrap": "Loop", "speed": 1}; only "name" is required.
struct AnimationClipSettings {
  std::string name;
  float length = 1.0f;  ///< Seconds at speed 1, > 0.
  int layer = 0;
  AnimationWrap wrap = AnimationWrap::default_mode;
  float speed = 1.0f;  ///< Negative plays backwards (a Once clip then ends when its time passes 0).
};

template <>
struct ValueTraits<AnimationClipSettings> {
  static constexpr std::string_view type_name = "a clip";
  static Json to_json(const AnimationClipSettings& clip);
  static Status from_json(const Json& j, AnimationClipSettings& out, const RefResolver& resolver);
};

class Animation final : public Component {
public:
  std::vector<AnimationClipSettings> clips;
  /// Plays default_clip whenever the component becomes active and enabled.
  bool play_automatically = true;
  std::string default_clip;
  /// Wrap of the clips whose own wrap is Default.
  AnimationWrap wrap_mode = AnimationWrap::once;

  /// Plays a clip (see the header comment); false for an unknown name.
  bool play(std::string_view name, PlayMode mode = PlayMode::stop_same_layer);
  /// Plays default_clip.
  bool play();
  /// Fades a clip in over `fade_length` seconds and the others out, of its layer or all.
  void cross_fade(std::string_view name, float fade_length = 0.3f, PlayMode mode = PlayMode::stop_same_layer);
  /// Stops every clip (times back to 0).
  void stop();
  void stop(std::string_view name);
  bool is_playing(std::string_view name) const;
  /// Whether any clip plays.
  bool is_playing() const;

  /// Seconds x speed since the clip started (0 when not playing).
  float clip_time(std::string_view name) const;
  void set_clip_time(std::string_view name, float seconds);
  /// Position within the clip, in [0, length], after the wrap mode.
  float clip_sample_time(std::string_view name) const;
  /// Blend weight in [0, 1]; 0 when not playing.
  float clip_weight(std::string_view name) const;
  /// The clip's length in seconds (0 for an unknown name).
  float clip_length(std::string_view name) const;
  void set_speed(std::string_view name, float speed);
  void set_layer(std::string_view name, int layer);
  void set_wrap_mode(std::string_view name, AnimationWrap wrap);
  /// Sets the wrap of the component and of every clip.
  void set_wrap_mode(AnimationWrap wrap);

  /// One frame of `dt` seconds; the AnimationSystem calls it.
  void advance(float dt);

  void on_enable() override;
  void on_disable() override;
  void on_marked_for_destroy() override;

  static void describe(Describer<Animation>& d) {
    d.field("clips", &Animation::clips);
    d.field("play_automatically", &Animation::play_automatically);
    d.field("default_clip", &Animation::default_clip);
    d.field("wrap_mode", &Animation::wrap_mode);
    d.method("play", &Animation::play_by_name);
    d.method("cross_fade", &Animation::cross_fade_by_name);
    d.method("stop", static_cast<void (Animation::*)()>(&Animation::stop));
  }

private:
  struct ClipState {
    double time = 0.0;
    float weight = 0.0f;
    float target = 0.0f;
    float fade_rate = 0.0f;  // weight per second towards target; 0 holds
    bool playing = false;
  };

  void play_by_name(std::string_view name) { play(name); }
  void cross_fade_by_name(std::string_view name) { cross_fade(name); }
  // Index of a clip (warned once per unknown name), or -1; sizes the runtime states.
  int find(std::string_view name) const;
  AnimationWrap wrap_of(const AnimationClipSettings& clip) const;
  void stop_clip(std::size_t index) const;

  mutable std::vector<ClipState> m_states;
  mutable std::vector<std::string> m_warned;
};

}  // namespace hv

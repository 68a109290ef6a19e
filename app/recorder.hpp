#pragma once
// Writes a play session down as protocol lines that `hopvale --replay` feeds back:
//   {"op":"recording",...}        the start: format, build, scene, seed, frame time, screen, ad user
//   {"op":"store_set",...}        every saved key as the session found it
//   {"op":"load_scene",...}       the first scene
// then, in the order they happened:
//   {"op":"device",...}           a key, mouse, gamepad or touch feed as it reached the virtual input
//   {"op":"screen","size":[w,h]}  the window's size (the UI hit-tests in it); "ads":true when the
//                                 ad overlay also places the network's banners on it (windowed play)
//   {"op":"ad","action":"control"}  the player pressed a full-screen ad's control
//   {"op":"ui","event":"press","path":P,"pointer":I}  after its frame: a pointer pressed, clicked
//                                 or released the UI element at P (a replay checks it went the same way)
//   every protocol request that changed the game (input, clicks by path, set, call, store_set, load_scene)
//   {"op":"frame","dt":S}         a frame of S seconds ran ("frames":N for N alike)
// Numbers are written with nine significant digits, so every float reads back to the same bits.
// A line is formatted into a fixed buffer and goes through a large stdio buffer, flushed once a
// frame: writing allocates nothing, and a crash loses at most the frame it happened in.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/adnet/local_ad_network.hpp"
#include "engine/input/device_event.hpp"
#include "engine/ui/ui_system.hpp"

namespace hopvale {

class GameHost;

/// The version of the line format; a replay refuses any other.
inline constexpr int k_recording_format = 1;
/// Gamepad axes and buttons as recording lines name them, in enum order.
inline constexpr std::string_view k_pad_axis_names[] = {"left_x", "left_y", "right_x", "right_y", "left_trigger", "right_trigger"};
inline constexpr std::string_view k_pad_button_names[] = {"south", "east", "west", "north", "back", "guide", "start", "left_stick",
                                                          "right_stick", "left_shoulder", "right_shoulder", "dpad_up", "dpad_down",
                                                          "dpad_left", "dpad_right"};

/// How the ad network's user acts ("finish", "skip", "none"), as the header names it.
std::string_view user_action_name(hv::UserAction action);
bool parse_user_action(std::string_view name, hv::UserAction& out);

/// "press", "click" or "release", as "ui" lines name them.
std::string_view pointer_action_name(hv::PointerAction action);

/// Writes the object path of `object` (as hv::object_path spells it) into `out`, NUL-terminated,
/// allocating nothing; false when it does not fit.
bool write_object_path(const hv::GameObject& object, char* out, std::size_t size);

/// Which build wrote a recording; a replay refuses another build's, as its frames would differ.
std::string_view build_id();

class Recorder final : public hv::InputObserver, public hv::UiObserver {
public:
  /// Creates (or truncates) `file`; a failure reads "FILE: why".
  static hv::Result<std::unique_ptr<Recorder>> open(const std::filesystem::path& file);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  /// The start lines: header, every store key, the scene load. Call once, before the scene starts.
  void start(GameHost& host, int scene, hv::Vec2 screen);
  /// `frames` frames of `dt` seconds each ran (or are about to, with nothing recorded in between).
  void frame(float dt, long long frames = 1);
  /// Call before a protocol request runs: the UI notes of the frames it steps are held back until
  /// request() has written the request itself, so they follow their frame line.
  void begin_request() { m_holding = true; }
  /// A protocol request, written as given when it changed the game (a "step" becomes its frames);
  /// `answer_ok` false writes nothing but the held notes. Device feeds are left to the input
  /// observer, which has written them already.
  void request(const hv::Json& request, std::string_view line, bool answer_ok, float frame_time);
  void screen(hv::Vec2 size, bool ads);
  /// The player pressed a full-screen ad's close-or-skip control.
  void ad_control();
  void on_device_event(const hv::DeviceEvent& event) override;
  void on_pointer(hv::PointerAction action, int pointer, const hv::Selectable& target) override;

  /// Whether a write failed (logged once); the session goes on unrecorded.
  bool failed() const { return m_failed; }

private:
  explicit Recorder(std::FILE* file, std::filesystem::path path);
  void write(std::string_view line);
  void writef(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flush();

  std::FILE* m_file = nullptr;
  std::filesystem::path m_path;
  std::unique_ptr<char[]> m_buffer;
  void write_note(std::string_view line);

  char m_line[512] = {};
  bool m_failed = false;
  bool m_holding = false;
  static constexpr std::size_t k_held_bytes = 16384;
  std::unique_ptr<char[]> m_held;  // notes held during a request, each ending in '\n'
  std::size_t m_held_size = 0;
  bool m_held_overflow_logged = false;
};

}  // namespace hopvale

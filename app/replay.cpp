/*
 * Plays a recorded session back and answers the operations that recordings are made of.
 * Replay::open checks the header, then builds a host, a UiLog that watches the UI, and a Runner on
 * top of the host. Replay::run passes each further line to the Runner, except blank lines and "ui"
 * notes; a note is compared with the next event in the UiLog. Before each new frame line, and once
 * at the end, check_frame_done makes sure no event is left unmatched and empties the log. The
 * first refusal or difference ends the run with the number of the line being read.
 */
#include "app/replay.hpp"

#include <cmath>
#include <cstdio>

#include "app/recorder.hpp"
#include "engine/input/input.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui_system.hpp"

namespace hopvale {
namespace {

constexpr double k_max_frame_seconds = 3600.0;
constexpr long long k_max_frames = 1'000'000;

hv::Json error(std::string message) { return hv::Json{{"ok", false}, {"error", std::move(message)}}; }
hv::Json ok() { return hv::Json{{"ok", true}}; }

// Tests for finiteness twice, because a value such as 1e39 is finite as a double but too large for
// a float. `out` may already be overwritten when this returns false, so callers must drop it.
bool number(const hv::Json& j, float& out) {
  if (!j.is_number() || !std::isfinite(j.get<double>())) return false;
  out = j.get<float>();
  return std::isfinite(out);
}

bool point(const hv::Json& j, hv::Vec2& out) {
  return j.is_array() && j.size() == 2 && number(j[0], out.x) && number(j[1], out.y);
}

// A missing "down" counts as an error, not as false, so an incomplete line cannot pass for a
// release.
bool flag(const hv::Json& request, bool& out) {
  auto it = request.find("down");
  if (it == request.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The position in the table is the index the event carries: "east" in the button table gives 1.
// Reordering a table therefore changes what a line means. Anything but a known string gives -1.
template <std::size_t N>
int index_of(const std::string_view (&names)[N], const hv::Json& j) {
  if (!j.is_string()) return -1;
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == j.get_ref<const std::string&>()) return static_cast<int>(i);
  return -1;
}

// Both fields are checked before the first step, so a refused request leaves the world where it
// was. The answer carries the frame count and time after the last step.
hv::Json op_frame(GameHost& host, const hv::Json& request) {
  auto dt = request.find("dt");
  float seconds = 0.0f;
  if (dt == request.end() || !number(*dt, seconds) || seconds < 0.0f || seconds > k_max_frame_seconds)
    return error("\"dt\" must be seconds 0..3600");
  long long frames = 1;
  if (auto it = request.find("frames"); it != request.end()) {
    // An unsigned value too large for long long turns negative in the conversion and fails the
    // lower bound, so 18446744073709551615 is refused as -1.
    if (!it->is_number_integer() || it->get<long long>() < 1 || it->get<long long>() > k_max_frames)
      return error("\"frames\" must be an integer 1..1000000");
    frames = it->get<long long>();
  }
  hv::World& world = host.world();
  for (long long i = 0; i < frames; ++i) world.step(seconds);
  return hv::Json{{"ok", true}, {"frame", world.time().frame_count()}, {"time", world.time().time()}};
}

// One device feed; exactly the fields the recorder writes for its kind.
hv::Json op_device(GameHost& host, const hv::Json& request) {
  auto* input = host.world().find_system<hv::Input>();
  if (input == nullptr) return error("this run has no input layer");
  hv::DeviceEvent e;
  using K = hv::DeviceEventKind;
  // The first of these fields found decides the kind of event; with both "key" and "mouse"
  // present, "mouse" is ignored. Each branch returns on a bad value, so apply() below sees only an
  // event whose fields passed their checks.
  if (auto it = request.find("key"); it != request.end()) {
    e.kind = K::key;
    // Key::none doubles as the mark for a value that is not a string, so none itself cannot be fed
    // in.
    e.key = it->is_string() ? hv::parse_key(it->get_ref<const std::string&>()) : hv::Key::none;
    if (e.key == hv::Key::none) return error("\"key\" must name a key");
    if (!flag(request, e.down)) return error("\"down\" must be true or false");
  } else if (auto m = request.find("mouse"); m != request.end()) {
    e.kind = K::mouse_position;
    if (!point(*m, e.position)) return error("\"mouse\" must be [x, y] in pixels");
  } else if (auto d = request.find("motion"); d != request.end()) {
    e.kind = K::mouse_motion;
    if (!point(*d, e.position)) return error("\"motion\" must be [dx, dy] in pixels");
  } else if (auto w = request.find("wheel"); w != request.end()) {
    e.kind = K::mouse_wheel;
    if (!point(*w, e.position)) return error("\"wheel\" must be [dx, dy]");
  } else if (auto b = request.find("mouse_button"); b != request.end()) {
    e.kind = K::mouse_button;
    if (!b->is_number_integer() || b->get<long long>() < 0 || b->get<long long>() >= hv::Input::k_mouse_buttons)
      return error("\"mouse_button\" must be 0..4");
    e.index = b->get<int>();
    if (!flag(request, e.down)) return error("\"down\" must be true or false");
  } else if (auto a = request.find("pad_axis"); a != request.end()) {
    e.kind = K::gamepad_axis;
    e.index = index_of(k_pad_axis_names, *a);
    if (e.index < 0) return error("\"pad_axis\" must name a gamepad axis (left_x, left_y, right_x, right_y, left_trigger, right_trigger)");
    auto v = request.find("value");
    if (v == request.end() || !number(*v, e.value)) return error("\"value\" must be a number");
  } else if (auto p = request.find("pad_button"); p != request.end()) {
    e.kind = K::gamepad_button;
    e.index = index_of(k_pad_button_names, *p);
    if (e.index < 0) return error("\"pad_button\" must name a gamepad button (south, east, west, north, ...)");
    if (!flag(request, e.down)) return error("\"down\" must be true or false");
  } else if (auto t = request.find("touch"); t != request.end()) {
    e.kind = K::touch;
    // The upper bound is the largest 32-bit signed integer, checked in long long before the value
    // is narrowed to the int in e.index.
    if (!t->is_number_integer() || t->get<long long>() < 0 || t->get<long long>() > 0x7fffffff)
      return error("\"touch\" must be a finger id 0..2147483647");
    e.index = t->get<int>();
    auto at = request.find("at");
    if (at == request.end() || !point(*at, e.position)) return error("\"at\" must be [x, y] in pixels");
    if (!flag(request, e.down)) return error("\"down\" must be true or false");
  } else if (auto r = request.find("release"); r != request.end()) {
    if (*r == "devices") e.kind = K::release_devices;
    else if (*r == "gamepad") e.kind = K::release_gamepad;
    else return error("\"release\" must be \"devices\" or \"gamepad\"");
  } else {
    return error("device needs one of \"key\", \"mouse\", \"motion\", \"wheel\", \"mouse_button\", \"pad_axis\", \"pad_button\", "
                 "\"touch\", \"release\"");
  }
  input->apply(e);
  return ok();
}

hv::Json op_screen(GameHost& host, const hv::Json& request) {
  auto size = request.find("size");
  hv::Vec2 s;
  // The comparison is written as a negated "greater than zero", so zero and negative sizes fail
  // together. A failed point() short-circuits the rest, and s is not read half filled.
  if (size == request.end() || !point(*size, s) || !(s.x > 0.0f && s.y > 0.0f) || s.x > 65536.0f || s.y > 65536.0f)
    return error("\"size\" must be [width, height] in pixels, each 1..65536");
  auto* ui = host.world().find_system<hv::UiSystem>();
  if (ui == nullptr) return error("this run has no UI layer");
  ui->set_screen_size(s.x, s.y);
  // Only a JSON true counts; the number 1 or the string "true" leaves the ad network alone.
  if (auto ads = request.find("ads"); ads != request.end() && *ads == true) {
    // As the windowed ad overlay does: the network places its banners on the window.
    hv::LocalAdNetwork& network = host.ads().network();
    // Works on a copy of the current settings and hands back the whole set, so fields other than
    // the size keep their values. The casts drop fractions: 1280.7 becomes 1280.
    hv::LocalAdNetworkSettings settings = network.settings();
    settings.screen_width = static_cast<int>(s.x);
    settings.screen_height = static_cast<int>(s.y);
    network.set_settings(settings);
  }
  return ok();
}

hv::Json op_ad(GameHost& host, const hv::Json& request) {
  auto action = request.find("action");
  if (action == request.end() || *action != "control") return error("\"action\" must be \"control\"");
  // As the overlay does: closing needs the countdown over, skipping only the skip control.
  hv::LocalAdNetwork& network = host.ads().network();
  // Skipping is tried only when closing reports false. The answer is ok either way, so pressing
  // the control with no effect does not stop a replay.
  if (!network.close_fullscreen()) network.skip_fullscreen();
  return ok();
}

hv::Json op_store_list(GameHost& host) {
  // Starting from an explicit object makes an empty store answer {} where a default Json would
  // answer null.
  hv::Json keys = hv::Json::object();
  for (const hv::StoreEntry& e : host.store().entries()) {
    if (e.type == hv::StoreType::int32) keys[e.key] = {{"type", "int"}, {"value", e.int_value}};
    else keys[e.key] = {{"type", "float"}, {"value", static_cast<double>(e.float_value)}};
  }
  return hv::Json{{"ok", true}, {"keys", std::move(keys)}};
}

}  // namespace

// What the replay's own pointers did to the UI in the last frame, to hold against the "ui" lines.
class UiLog final : public hv::UiObserver {
public:
  // Owns its path as a string, taken when the event happens, because the object may be gone by the
  // time a "ui" line is compared.
  struct Event {
    hv::PointerAction action;
    int pointer;
    std::string path;
  };
  void on_pointer(hv::PointerAction action, int pointer, const hv::Selectable& target) override {
    events.push_back({action, pointer, hv::object_path(target.game_object())});
  }
  // This text is what gets compared, for example "press Menu/Play (pointer 0)". check_ui_line
  // builds the recorded side in the same form, so a change of wording or spacing has to be made in
  // both.
  static std::string say(const Event& e) {
    return std::string(pointer_action_name(e.action)) + " " + e.path + " (pointer " + std::to_string(e.pointer) + ")";
  }
  std::vector<Event> events;
  // How many events, counted from the front, "ui" lines have used up. It never passes
  // events.size(), and goes back to 0 together with the clearing of the list.
  std::size_t matched = 0;
};

// An empty result means the op is not handled here, which differs from an error answer: that one
// names a known op with bad fields.
std::optional<hv::Json> session_op(GameHost& host, const hv::Json& request, std::string_view op) {
  if (op == "frame") return op_frame(host, request);
  if (op == "device") return op_device(host, request);
  if (op == "screen") return op_screen(host, request);
  if (op == "ad") return op_ad(host, request);
  if (op == "store_list") return op_store_list(host);
  if (op == "ui") return ok();
  if (op == "recording") return error("a recording's header belongs on its first line; give the file to hopvale --replay");
  return std::nullopt;
}

// ---- Replay ----

Replay::~Replay() {
  // The UI holds a plain pointer to the UiLog, so it is detached first. The runner refers to the
  // host and has to go before it. m_host is still null when open() gave up on the header.
  if (m_host)
    if (auto* ui = m_host->world().find_system<hv::UiSystem>()) ui->set_observer(nullptr);
  m_runner.reset();
  m_host.reset();
}

hv::Error Replay::fail(std::string_view why) const {
  hv::Error e(std::string(why), "", m_path.string());
  e.line = m_line;
  return e;
}

// Checks run from cheap to costly: the host is built only after the header has passed. `base` is a
// copy, so the seed and other overrides stay out of the caller's settings.
hv::Result<std::unique_ptr<Replay>> Replay::open(const std::filesystem::path& file, HostSettings base) {
  std::unique_ptr<Replay> r(new Replay());
  r->m_path = file;
  r->m_file.open(file);
  // Built without fail(), so the error carries no line number; replay_open_status relies on that
  // and on this exact message.
  if (!r->m_file) return hv::Error("cannot read the recording", "", file.string());
  std::string line;
  if (!std::getline(r->m_file, line)) {
    return r->fail("empty: not a Hopvale recording");
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
  // falls into the refusal below.
  const hv::Json header = hv::Json::parse(line, nullptr, false);
  // Read by hand: a header's "op" may be any kind of value, and Json::value() throws on a number.
  const auto op = header.is_object() ? header.find("op") : header.end();
  if (op == header.end() || !op->is_string() || *op != "recording") {
    return r->fail("not a Hopvale recording (the first line must be its {\"op\":\"recording\",...} header)");
  }
  const auto format = header.find("format");
  if (format == header.end() || !format->is_number_integer() || format->get<long long>() != k_recording_format) {
    return r->fail("recorded in line format " + (format == header.end() ? std::string("(none)") : format->dump()) +
                   "; this build reads format " + std::to_string(k_recording_format));
  }
  const auto build = header.find("build");
  if (build == header.end() || !build->is_string() || *build != build_id()) {
    return r->fail("recorded by " + (build == header.end() ? std::string("an unnamed build") : build->dump()) +
                   ", not by this build (\"" + std::string(build_id()) + "\"); its frames would not play the same");
  }
  const auto seed = header.find("seed");
  // The parser stores non-negative integers as unsigned, so this turns away -1 and 1.5 while
  // keeping the full 64-bit range.
  if (seed == header.end() || !seed->is_number_unsigned()) {
    return r->fail("the header's \"seed\" must be a non-negative integer");
  }
  base.seed = seed->get<std::uint64_t>();
  // Without a "screen" the default of 1280 by 720 stays; without "ads" the user action from `base`
  // stays.
  if (auto screen = header.find("screen"); screen != header.end()) {
    hv::Vec2 s;
    if (!point(*screen, s) || !(s.x > 0.0f && s.y > 0.0f)) {
      return r->fail("the header's \"screen\" must be [width, height] in pixels");
    }
    r->m_screen = s;
  }
  if (auto ads = header.find("ads"); ads != header.end()) {
    if (!ads->is_string() || !parse_user_action(ads->get_ref<const std::string&>(), base.ads.network.user_action)) {
      return r->fail("the header's \"ads\" must be \"finish\", \"skip\" or \"none\"");
    }
  }
  base.in_memory_store = true;  // the recording carries the store it began with
  base.sound = false;
  r->m_host = std::make_unique<GameHost>(base);
  if (!r->m_host->ok()) return hv::Error(r->m_host->error());
  // Created even when the host has no UI system, because the check functions use m_ui_log without
  // testing it.
  r->m_ui_log = std::make_unique<UiLog>();
  if (auto* ui = r->m_host->world().find_system<hv::UiSystem>()) {
    ui->set_screen_size(r->m_screen.x, r->m_screen.y);
    ui->set_observer(r->m_ui_log.get());
  }
  r->m_runner = std::make_unique<Runner>(*r->m_host);
  return r;
}

hv::Status Replay::run(const std::function<void()>& after_frame) {
  std::string line;
  while (std::getline(m_file, line)) {
    ++m_line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // The protocol parses the line again; a replay is not a hot path.
    const hv::Json parsed = hv::Json::parse(line, nullptr, false);
    const hv::Json* op = nullptr;
    if (parsed.is_object())
      if (auto it = parsed.find("op"); it != parsed.end() && it->is_string()) op = &*it;
    // A note describes the frame already played, so it is checked here and does not reach the
    // runner.
    if (op != nullptr && *op == "ui") {
      if (hv::Status ok = check_ui_line(parsed); !ok) return ok;
      continue;
    }
    const bool frame = op != nullptr && (*op == "frame" || *op == "step");
    // Has to run before the line is handled, since it clears the log that the new frame will fill.
    // If the last frame logged one press and one "ui" line matched it, 1 of 1 is used and the log
    // empties; with no such line, 0 of 1 stops the replay.
    if (frame)
      if (hv::Status ok = check_frame_done(); !ok) return ok;
    const hv::Json answer = hv::Json::parse(m_runner->handle(line), nullptr, false);
    // The discarded case is tested first because value() works only on an object.
    if (answer.is_discarded() || !answer.value("ok", false))
      return fail(answer.is_discarded() ? std::string("no answer") : answer.value("error", std::string("refused")));
    if (m_runner->quit_requested()) return fail("a recording holds no \"quit\"");
    if (after_frame && frame) after_frame();
  }
  // getline also ends the loop at a normal end of file; bad() singles out a real read error, which
  // would otherwise pass for a complete replay.
  if (m_file.bad()) return fail("cannot read further");
  // No frame line follows the last one, so its leftover events are checked here.
  return check_frame_done();
}

// Compares one note with the oldest unused event, so order matters: a press and a click logged in
// that order must be noted in that order. The paths come from write_object_path on one side and
// hv::object_path on the other, and the two have to spell an object alike.
hv::Status Replay::check_ui_line(const hv::Json& note) {
  const hv::Json* event = nullptr;
  const hv::Json* path = nullptr;
  const hv::Json* pointer = nullptr;
  if (note.is_object()) {
    if (auto it = note.find("event"); it != note.end() && it->is_string()) event = &*it;
    if (auto it = note.find("path"); it != note.end() && it->is_string()) path = &*it;
    if (auto it = note.find("pointer"); it != note.end() && it->is_number_integer()) pointer = &*it;
  }
  if (event == nullptr || path == nullptr || pointer == nullptr)
    return fail("malformed request: a \"ui\" note needs \"event\", \"path\" and \"pointer\"");
  const std::string recorded = event->get<std::string>() + " " + path->get<std::string>() + " (pointer " + pointer->dump() + ")";
  if (m_ui_log->matched >= m_ui_log->events.size())
    return fail("the replay went another way: the recorded pointer did " + recorded + " in the frame before, the replay's did nothing");
  // Moves on before comparing; a mismatch ends the replay, so the position is not needed again.
  const UiLog::Event& mine = m_ui_log->events[m_ui_log->matched++];
  if (UiLog::say(mine) != recorded)
    return fail("the replay went another way: the recorded pointer did " + recorded + " in the frame before, the replay's did " +
                    UiLog::say(mine));
  return {};
}

hv::Status Replay::check_frame_done() {
  if (m_ui_log->matched < m_ui_log->events.size())
    return fail("the replay went another way: its pointer did " + UiLog::say(m_ui_log->events[m_ui_log->matched]) +
                    " in the frame before, which the recording's did not");
  m_ui_log->events.clear();
  m_ui_log->matched = 0;
  return {};
}

int replay_open_status(const hv::Error& error) {
  // Matches the text set in Replay::open, so rewording that message would turn the status 66 into
  // 65.
  return error.line == 0 && error.message == "cannot read the recording" ? 66 : 65;
}

int run_replay_headless(const std::filesystem::path& file, const HostSettings& base) {
  hv::Result<std::unique_ptr<Replay>> opened = Replay::open(file, base);
  if (!opened) {
    std::fprintf(stderr, "hopvale: %s\n", opened.text().c_str());
    return replay_open_status(opened.error());
  }
  std::unique_ptr<Replay> replay = std::move(opened).value();
  if (hv::Status played = replay->run({}); !played) {
    std::fprintf(stderr, "hopvale: %s\n", played.text().c_str());
    return 65;
  }
  // Requests continue in the world as the recording left it. `replay` stays in scope until this
  // returns, which keeps the runner and its host alive.
  serve_stdin(replay->runner());
  return 0;
}

}  // namespace hopvale

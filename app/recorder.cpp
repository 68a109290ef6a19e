/*
 * Turns a running session into lines of JSON text: the starting state first, then device feeds,
 * requests, UI notes and frames as they come in. A line is formatted in the shared m_line buffer
 * or handed over ready made, and goes to the file through write(), which does nothing more once a
 * write has failed. UI notes can take a detour: between begin_request() and request() they gather
 * in m_held and follow the request's own line. start() has to come before the rest, because a
 * replay takes its header from the first line. frame() and request() end with a flush, so lines
 * written before them leave the stdio buffer by then.
 */
#include "app/recorder.hpp"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "app/game_host.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/store/store.hpp"

namespace hopvale {
namespace {

constexpr std::size_t k_file_buffer = 1 << 16;

// JSON has no NaN or infinity; a device never sends them, but a line must stay readable.
double finite(float v) { return std::isfinite(v) ? static_cast<double>(v) : 0.0; }

const char* boolean(bool b) { return b ? "true" : "false"; }

// Requests that change nothing are left out; a "step" is written as its frames instead.
bool changes_the_game(std::string_view op) {
  // An op absent from this list is dropped without a message, so a new request that alters the
  // game has to be added here, or a replay drifts away from the session.
  constexpr std::string_view k_ops[] = {"axis",       "button", "key",    "click", "press", "release", "set", "call",
                                        "store_set", "load_scene", "screen", "ad",    "frame", "ui"};
  for (std::string_view o : k_ops)
    if (o == op) return true;
  return false;
}

}  // namespace

std::string_view user_action_name(hv::UserAction action) {
  switch (action) {
    case hv::UserAction::finish: return "finish";
    case hv::UserAction::skip: return "skip";
    case hv::UserAction::none: return "none";
  }
  // Reached only by a value outside the three enumerators. With no default label in the switch,
  // the compiler can still warn when an enumerator is added.
  return "finish";
}

bool parse_user_action(std::string_view name, hv::UserAction& out) {
  // Searching through user_action_name keeps one spelling for both directions. The match is exact,
  // so "Finish" fails, and a failure leaves `out` untouched.
  for (hv::UserAction a : {hv::UserAction::finish, hv::UserAction::skip, hv::UserAction::none})
    if (user_action_name(a) == name) return out = a, true;
  return false;
}

std::string_view pointer_action_name(hv::PointerAction action) {
  switch (action) {
    case hv::PointerAction::press: return "press";
    case hv::PointerAction::click: return "click";
    case hv::PointerAction::release: return "release";
  }
  return "press";
}

// Climbs from the object to its root, then writes the names in reverse. The third living child
// called "Row" under "Menu" gives "Menu/Row[2]"; the first of them gets no number. After a false
// return `out` may hold part of a path with no terminator.
bool write_object_path(const hv::GameObject& object, char* out, std::size_t size) {
  constexpr std::size_t k_max_depth = 64;
  const hv::Transform* chain[k_max_depth];
  std::size_t depth = 0;
  for (const hv::Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
    // A chain of exactly 64 transforms still fits; a 65th gives up instead of writing past the
    // array.
    if (depth == k_max_depth) return false;
    chain[depth++] = t;
  }
  std::size_t n = 0;
  auto put = [&](std::string_view text) {
    // Using >= keeps a byte for the final NUL: with a size of 8, seven characters fit and an
    // eighth is refused.
    if (n + text.size() >= size) return false;
    std::memcpy(out + n, text.data(), text.size());
    n += text.size();
    return true;
  };
  if (object.transform().root().game_object().is_template() && !put("@")) return false;
  // chain[0] is the object and chain[depth - 1] the root. Testing before the decrement lets the
  // unsigned index reach 0 and stop there.
  for (std::size_t i = depth; i-- > 0;) {
    const hv::Transform* t = chain[i];
    const hv::GameObject& g = t->game_object();
    std::size_t index = 0;
    if (t->parent() != nullptr) {
      for (const hv::Transform* sibling : t->parent()->children()) {
        if (sibling == t) break;
        // Only living namesakes ahead of this one count, so a dead object still in the child list
        // does not shift the number.
        if (sibling->game_object().alive() && sibling->game_object().name() == g.name()) ++index;
      }
    } else {
      // A root has no parent whose children could be walked, so the world supplies its number.
      index = object.world().root_index_among_namesakes(g);
    }
    // The root is the first piece written, at i + 1 == depth, and takes no slash in front.
    if (i + 1 != depth && !put("/")) return false;
    if (!put(g.name())) return false;
    if (index > 0) {
      char number[24];
      const int len = std::snprintf(number, sizeof number, "[%zu]", index);
      if (len < 0 || !put(std::string_view(number, static_cast<std::size_t>(len)))) return false;
    }
  }
  out[n] = '\0';
  return true;
}

std::string_view build_id() {
#ifdef HOPVALE_VERSION
  return "hopvale " HOPVALE_VERSION;
#else
  return "hopvale";
#endif
}

hv::Result<std::unique_ptr<Recorder>> Recorder::open(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (f == nullptr) return hv::Error("cannot write the recording (" + std::string(std::strerror(errno)) + ")", "", file.string());
  // The new Recorder owns the stream and closes it in its destructor. The constructor is private,
  // which rules out std::make_unique.
  return std::unique_ptr<Recorder>(new Recorder(f, file));
}

Recorder::Recorder(std::FILE* file, std::filesystem::path path)
    : m_file(file), m_path(std::move(path)), m_buffer(std::make_unique<char[]>(k_file_buffer)), m_held(std::make_unique<char[]>(k_held_bytes)) {
  // setvbuf must come before any other use of the stream. The stream keeps using m_buffer until it
  // is closed, which the destructor does in its body, before the members are freed.
  std::setvbuf(m_file, m_buffer.get(), _IOFBF, k_file_buffer);
}

Recorder::~Recorder() {
  if (std::fclose(m_file) != 0 && !m_failed) hv::log_error("record: ", m_path.string(), ": the last lines were not written");
}

void Recorder::write(std::string_view line) {
  if (m_failed) return;
  // The newline is added here, so callers pass a line without one.
  if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fputc('\n', m_file) == EOF) {
    m_failed = true;
    hv::log_error("record: ", m_path.string(), ": cannot write (", std::strerror(errno), "); the rest of the session is not recorded");
  }
}

void Recorder::writef(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(m_line, sizeof m_line, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text needs, so 512 or more means it was cut; 511
  // characters still fit. Leaving the line out whole keeps half a JSON object from the file, and
  // later lines are still written.
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof m_line) {
    hv::log_error("record: a line too long for its buffer was left out");
    return;
  }
  write(std::string_view(m_line, static_cast<std::size_t>(n)));
}

void Recorder::flush() {
  if (!m_failed && std::fflush(m_file) != 0) {
    m_failed = true;
    hv::log_error("record: ", m_path.string(), ": cannot write (", std::strerror(errno), "); the rest of the session is not recorded");
  }
}

void Recorder::start(GameHost& host, int scene, hv::Vec2 screen) {
  const HostSettings& s = host.settings();
  const std::string_view build = build_id();
  const std::string_view ads = user_action_name(s.ads.network.user_action);
  writef("{\"op\":\"recording\",\"format\":%d,\"build\":\"%.*s\",\"scene\":%d,\"seed\":%llu,\"dt\":%.9g,\"screen\":[%.9g,%.9g],"
         "\"ads\":\"%.*s\"}",
         k_recording_format, static_cast<int>(build.size()), build.data(), scene, static_cast<unsigned long long>(s.seed), finite(s.frame_time),
         finite(screen.x), finite(screen.y), static_cast<int>(ads.size()), ads.data());
  // The store goes ahead of the load_scene line, so that in a replay the saved values are in place
  // when the scene loads.
  for (const hv::StoreEntry& e : host.store().entries()) {
    hv::Json line{{"op", "store_set"}, {"key", e.key}};
    if (e.type == hv::StoreType::int32) {
      line["type"] = "int";
      line["value"] = e.int_value;
    } else {
      line["type"] = "float";
      line["value"] = finite(e.float_value);
    }
    // The replace handler swaps invalid UTF-8 in a key for a replacement character; the default
    // handler would throw.
    write(line.dump(-1, ' ', false, hv::Json::error_handler_t::replace));
  }
  writef("{\"op\":\"load_scene\",\"index\":%d}", scene);
  flush();
}

void Recorder::frame(float dt, long long frames) {
  if (frames == 1) writef("{\"op\":\"frame\",\"dt\":%.9g}", finite(dt));
  else writef("{\"op\":\"frame\",\"dt\":%.9g,\"frames\":%lld}", finite(dt), frames);
  flush();
}

void Recorder::write_note(std::string_view line) {
  if (!m_holding) return write(line);
  // The extra byte is for the newline added below. A note that does not fit is dropped whole, and
  // the flag stays set, so the warning appears once per recorder.
  if (m_held_size + line.size() + 1 > k_held_bytes) {
    if (!m_held_overflow_logged) hv::log_warning("record: too many UI notes in one request; the rest are left out");
    m_held_overflow_logged = true;
    return;
  }
  std::memcpy(m_held.get() + m_held_size, line.data(), line.size());
  m_held_size += line.size();
  m_held[m_held_size++] = '\n';
}

void Recorder::request(const hv::Json& request, std::string_view line, bool answer_ok, float frame_time) {
  // Its destructor runs on every return below, after the request's line has been written. That
  // order puts the held notes behind the line that caused them, and even a refused or unrecorded
  // request ends the holding.
  struct Release {
    Recorder& r;
    ~Release() {
      r.m_holding = false;
      if (r.m_held_size > 0 && !r.m_failed && std::fwrite(r.m_held.get(), 1, r.m_held_size, r.m_file) != r.m_held_size) r.m_failed = true;
      r.m_held_size = 0;
      r.flush();
    }
  } release{*this};
  if (!answer_ok) return;
  const auto op = request.find("op");
  if (op == request.end() || !op->is_string()) return;
  const std::string& name = op->get_ref<const std::string&>();
  if (name == "step") {
    long long frames = 1;
    if (auto it = request.find("frames"); it != request.end() && it->is_number_integer()) frames = it->get<long long>();
    // With a frame time of 0.25, a step of 3 frames becomes a frame line with "dt":0.25 and
    // "frames":3. Zero or negative counts leave no line.
    if (frames > 0) frame(frame_time, frames);
    return;
  }
  if (!changes_the_game(name)) return;
  write(line);
}

void Recorder::screen(hv::Vec2 size, bool ads) {
  writef("{\"op\":\"screen\",\"size\":[%.9g,%.9g]%s}", finite(size.x), finite(size.y), ads ? ",\"ads\":true" : "");
}

void Recorder::ad_control() { write("{\"op\":\"ad\",\"action\":\"control\"}"); }

void Recorder::on_pointer(hv::PointerAction action, int pointer, const hv::Selectable& target) {
  char path[256];
  char escaped[512];
  if (!write_object_path(target.game_object(), path, sizeof path)) {
    hv::log_warning("record: a UI element's path too long for its buffer was left out");
    return;
  }
  // Object names are the scene's own; escape what JSON needs escaped, and nothing else.
  std::size_t n = 0;
  // The margin covers the longest escape, six characters, plus the NUL that snprintf adds.
  for (const char* c = path; *c != '\0' && n + 7 < sizeof escaped; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u == '"' || u == '\\') {
      escaped[n++] = '\\';
      escaped[n++] = *c;
    } else if (u < 0x20) {
      n += static_cast<std::size_t>(std::snprintf(escaped + n, sizeof escaped - n, "\\u%04x", u));
    } else {
      escaped[n++] = *c;
    }
  }
  escaped[n] = '\0';
  const std::string_view name = pointer_action_name(action);
  // Formats into m_line itself because writef would write straight to the file, while this note
  // may have to wait in m_held.
  const int len = std::snprintf(m_line, sizeof m_line, "{\"op\":\"ui\",\"event\":\"%.*s\",\"path\":\"%s\",\"pointer\":%d}",
                                static_cast<int>(name.size()), name.data(), escaped, pointer);
  if (len < 0 || static_cast<std::size_t>(len) >= sizeof m_line) {
    hv::log_warning("record: a UI note too long for its buffer was left out");
    return;
  }
  write_note(std::string_view(m_line, static_cast<std::size_t>(len)));
}

void Recorder::on_device_event(const hv::DeviceEvent& e) {
  using K = hv::DeviceEventKind;
  switch (e.kind) {
    case K::key: {
      const std::string_view name = hv::key_name(e.key);
      writef("{\"op\":\"device\",\"key\":\"%.*s\",\"down\":%s}", static_cast<int>(name.size()), name.data(), boolean(e.down));
      break;
    }
    case K::mouse_position: writef("{\"op\":\"device\",\"mouse\":[%.9g,%.9g]}", finite(e.position.x), finite(e.position.y)); break;
    case K::mouse_motion: writef("{\"op\":\"device\",\"motion\":[%.9g,%.9g]}", finite(e.position.x), finite(e.position.y)); break;
    case K::mouse_wheel: writef("{\"op\":\"device\",\"wheel\":[%.9g,%.9g]}", finite(e.position.x), finite(e.position.y)); break;
    case K::mouse_button: writef("{\"op\":\"device\",\"mouse_button\":%d,\"down\":%s}", e.index, boolean(e.down)); break;
    case K::gamepad_axis:
      // An index with no name in the table is left out, since a replay finds axes by name; buttons
      // below follow the same rule.
      if (e.index >= 0 && static_cast<std::size_t>(e.index) < std::size(k_pad_axis_names)) {
        const std::string_view name = k_pad_axis_names[e.index];
        writef("{\"op\":\"device\",\"pad_axis\":\"%.*s\",\"value\":%.9g}", static_cast<int>(name.size()), name.data(), finite(e.value));
      }
      break;
    case K::gamepad_button:
      if (e.index >= 0 && static_cast<std::size_t>(e.index) < std::size(k_pad_button_names)) {
        const std::string_view name = k_pad_button_names[e.index];
        writef("{\"op\":\"device\",\"pad_button\":\"%.*s\",\"down\":%s}", static_cast<int>(name.size()), name.data(), boolean(e.down));
      }
      break;
    case K::touch:
      writef("{\"op\":\"device\",\"touch\":%d,\"at\":[%.9g,%.9g],\"down\":%s}", e.index, finite(e.position.x), finite(e.position.y),
             boolean(e.down));
      break;
    case K::release_devices: write("{\"op\":\"device\",\"release\":\"devices\"}"); break;
    case K::release_gamepad: write("{\"op\":\"device\",\"release\":\"gamepad\"}"); break;
  }
}

}  // namespace hopvale

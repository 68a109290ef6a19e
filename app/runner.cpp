/*
 * Turns lines of JSON into actions on the host's game and sends back one line of JSON for a
 * request. serve_stdin gathers bytes, answer_pending cuts them into lines, answer_line prints what
 * handle returns, and handle parses the line, enters the world's scope and lets dispatch choose
 * the operation by "op". Failures become answers with "ok" false, so reading goes on with the next
 * line. Log lines collect meanwhile in a sink registered for the runner's lifetime, and a "log"
 * request empties it. The reading loops test m_quit, so input after a "quit" stays unanswered.
 */
#include "app/runner.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

#include "app/recorder.hpp"
#include "app/replay.hpp"
#include "app/signals.hpp"
#include "app/transform_fields.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "engine/input/key.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/ui_system.hpp"

namespace hopvale {
namespace {

hv::Json error(std::string message) { return hv::Json{{"ok", false}, {"error", std::move(message)}}; }
hv::Json ok() { return hv::Json{{"ok", true}}; }

// An integer argument checked against [min, max] before it is narrowed: 4294967297 is not scene 1,
// and 2^64 - 1 is not -1. Missing leaves `out` as it is.
bool integer_arg(const hv::Json& request, const char* key, long long min, long long max, long long& out, std::string& message) {
  auto it = request.find(key);
  // True here means "nothing wrong", not "found": a caller that needs the argument must test for
  // its presence itself, as op_load_scene does.
  if (it == request.end()) return true;
  bool in_range = false;
  // The unsigned test has to come first, because the JSON library's is_number_integer is true for
  // unsigned values too and a large one would then be read as a negative int64.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    // The bounds are cast to unsigned after their sign is known: a negative max rules out all
    // unsigned values, and a min of 0 or less admits them from below. With 0..1000000, 5 passes
    // and 1000001 fails.
    in_range = max >= 0 && v <= static_cast<std::uint64_t>(max) && (min <= 0 || v >= static_cast<std::uint64_t>(min));
    if (in_range) out = static_cast<long long>(v);
  } else if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    in_range = v >= min && v <= max;
    if (in_range) out = v;
  }
  // Floats and other JSON types reach this with in_range still false, so 2.0 is refused just as
  // "2" is, and `out` keeps its old value.
  if (!in_range) message = "\"" + std::string(key) + "\" must be an integer " + std::to_string(min) + ".." + std::to_string(max);
  return in_range;
}

// Gives a pointer into `request`, valid while that value lives unchanged. A value of another type
// reads as null, the same as a missing key.
const std::string* string_arg(const hv::Json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The component named by "component" (class name) and optional "index" on an object.
hv::Component* find_component(hv::GameObject& object, const hv::Json& request, std::string& message) {
  const std::string* class_name = string_arg(request, "component");
  if (class_name == nullptr) {
    message = "missing \"component\"";
    return nullptr;
  }
  long long index = 0;
  if (!integer_arg(request, "index", 0, std::numeric_limits<int>::max(), index, message)) return nullptr;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < object.component_count(); ++i) {
    hv::Component& c = object.component(i);
    // The order of the tests matters: `seen` goes up when a live component of the right class is
    // passed, not for others. For index 1 on classes A, B, A, the first A compares 0 and raises
    // `seen` to 1, B stops at the name test, and the second A matches.
    if (c.alive() && c.class_info().name == *class_name && seen++ == static_cast<std::size_t>(index)) return &c;
  }
  message = "no " + *class_name + " component on " + hv::object_path(object);
  return nullptr;
}

// Reads the fields through the class's own field table, so a field registered there shows up in
// "inspect" without a change here.
hv::Json describe_component(const hv::Component& c) {
  hv::Json fields = hv::Json::object();
  for (const auto& f : c.class_info().fields) fields[f.name] = f.get(c);
  return hv::Json{{"class", c.class_info().name}, {"enabled", c.enabled()}, {"fields", std::move(fields)}};
}

// get / set on the Transform entry inspect lists; writes follow the Transform's own rules.
hv::Json transform_get_set(hv::GameObject& object, const hv::Json& request, bool set) {
  const std::string* field_name = string_arg(request, "field");
  if (field_name == nullptr) return error("missing \"field\"");
  if (!set) {
    hv::Result<hv::Json> value = get_transform_field(object.transform(), *field_name);
    if (!value) return error(value.text());
    return hv::Json{{"ok", true}, {"value", std::move(value).value()}};
  }
  auto value = request.find("value");
  if (value == request.end()) return error("missing \"value\"");
  if (hv::Status written = set_transform_field(object.transform(), *field_name, *value); !written)
    return error(*field_name + ": " + written.text());
  return ok();
}

}  // namespace

// The ring is allocated once, here, and its slots are reused from then on; keeping it on the heap
// leaves a Runner small enough to be a local variable.
Runner::LogBuffer::LogBuffer() : m_debug(std::make_unique<std::array<DebugLine, k_debug_lines>>()) {}

void Runner::LogBuffer::write(const hv::LogRecord& record) {
  // Both stores draw from this one counter, which is what lets take() put their lines back into
  // the order written. It is not reset by take(), and a line that is then dropped has used its
  // number as well.
  const std::uint64_t seq = m_seq++;
  if (record.level == hv::LogLevel::debug) {
    // The oldest debug line makes room: a debug trace is worth most at its end.
    if (m_debug_count == k_debug_lines) {
      m_debug_first = (m_debug_first + 1) % k_debug_lines;
      --m_debug_count;
      ++m_dropped;
    }
    // The slot after the newest line, wrapped round. When the ring was full at first 5, the step
    // above made first 6 and count 1023, so this gives (6 + 1023) % 1024 = 5, the slot just freed,
    // and the count returns to 1024.
    DebugLine& d = (*m_debug)[(m_debug_first + m_debug_count++) % k_debug_lines];
    d.seq = seq;
    // Text is cut by bytes, 200 for the message and 56 for the context, and has no terminator, so
    // readers must use the stored sizes. A cut may split a UTF-8 character; the dump in handle()
    // replaces such bytes.
    d.message_size = static_cast<std::uint16_t>(std::min(record.message.size(), sizeof d.message));
    d.context_size = static_cast<std::uint16_t>(std::min(record.context.size(), sizeof d.context));
    std::copy_n(record.message.data(), d.message_size, d.message);
    std::copy_n(record.context.data(), d.context_size, d.context);
    return;
  }
  // Here the newest line gives way, the reverse of the debug ring: the first 10000 lines stay
  // until the next take(). Both kinds of loss add to the same counter.
  if (m_lines.size() >= k_max_lines) {
    ++m_dropped;
    return;
  }
  hv::Json line{{"level", std::string(hv::to_string(record.level))}, {"message", std::string(record.message)}};
  if (!record.context.empty()) line["context"] = std::string(record.context);
  m_lines.push_back(std::move(line));
  // Must be pushed together with the line itself, since take() uses one index for both lists.
  m_line_seqs.push_back(seq);
}

hv::Json Runner::LogBuffer::take(hv::LogLevel min_level) {
  hv::Json lines = hv::Json::array();
  std::size_t d = 0;
  auto debug_line = [&](std::size_t k) -> const DebugLine& { return (*m_debug)[(m_debug_first + k) % k_debug_lines]; };
  auto emit_debug_before = [&](std::uint64_t seq) {
    for (; d < m_debug_count && debug_line(d).seq < seq; ++d) {
      // Debug lines that were not asked for are still stepped over, so `d` moves on and no text is
      // copied for them.
      if (min_level != hv::LogLevel::debug) continue;
      const DebugLine& dl = debug_line(d);
      hv::Json line{{"level", "debug"}, {"message", std::string(dl.message, dl.message_size)}};
      if (dl.context_size > 0) line["context"] = std::string(dl.context, dl.context_size);
      lines.push_back(std::move(line));
    }
  };
  hv::LogLevel level = hv::LogLevel::info;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    emit_debug_before(m_line_seqs[i]);
    // The level is read back from the text stored by write(). Text that does not parse keeps its
    // line, and the comparison needs the levels to be ordered from debug upwards.
    if (hv::parse_log_level(m_lines[i]["level"].get_ref<const std::string&>(), level) && level < min_level) continue;
    lines.push_back(std::move(m_lines[i]));
  }
  // No further line bounds the debug entries now, so the largest number lets out the rest of them.
  emit_debug_before(UINT64_MAX);
  // The kept entries were moved from above and are empty shells, so the list is replaced whole,
  // along with its sequence numbers. Ring slots keep their old bytes; a count of 0 is enough to
  // hide them.
  m_lines = hv::Json::array();
  m_line_seqs.clear();
  m_debug_first = m_debug_count = 0;
  hv::Json out{{"ok", true}, {"lines", std::move(lines)}};
  // "dropped" appears when lines were lost to the size limits, and reporting it resets the count.
  // Lines filtered out by min_level are not counted in it.
  if (m_dropped > 0) out["dropped"] = std::exchange(m_dropped, 0);
  return out;
}

// On the process sinks, not the world's channel: the store logs from its own thread and before the
// world exists, and the host runs one world.
Runner::Runner(GameHost& host) : m_host(host) { hv::add_log_sink(m_log); }
// The body of a destructor runs before the members are destroyed, so the sink is unregistered
// while m_log still exists.
Runner::~Runner() { hv::remove_log_sink(m_log); }

std::string Runner::handle(std::string_view line) {
  // The parser would skip a byte-order mark; a request line has none, so it is malformed.
  const bool bom = line.starts_with("\xEF\xBB\xBF");
  // Parsing with exceptions off yields a discarded value for bad text, so malformed input is
  // handled by the branches below and not by the catch.
  hv::Json request = bom ? hv::Json(hv::Json::value_t::discarded) : hv::Json::parse(line.begin(), line.end(), nullptr, false);
  hv::Json answer;
  if (bom) {
    answer = error("malformed request: a byte-order mark before the JSON object");
  } else if (request.is_discarded()) {
    answer = error("malformed request: not a JSON object");
  } else if (!request.is_object() || string_arg(request, "op") == nullptr) {
    answer = error("malformed request: expected an object with \"op\"");
  } else {
    // What an operation throws as a std::exception, a JSON type error for one, becomes an error
    // answer here and does not end the loop. Changes made before the throw stay made.
    try {
      if (m_recorder != nullptr) m_recorder->begin_request();
      // A call, a field write or a load acts inside the host's world: its objects and lines are that world's.
      hv::World::Scope in_world(m_host.world());
      answer = dispatch(request);
    } catch (const std::exception& e) {
      answer = error(std::string("bad request: ") + e.what());
    }
  }
  // Recording waits until the answer exists, because the recorder is told whether the request
  // succeeded. Input that is not a JSON object is not passed on.
  if (m_recorder != nullptr && request.is_object())
    m_recorder->request(request, line, answer.is_object() && answer.value("ok", false), m_host.settings().frame_time);
  // Indent -1 keeps the answer on one line, with newlines inside strings escaped, as a line
  // protocol needs. The replace handler puts U+FFFD for invalid UTF-8 where the default would
  // throw, outside the try above.
  return answer.dump(-1, ' ', false, hv::Json::error_handler_t::replace);
}

bool Runner::answer_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return false;
  const std::string answer = handle(line);
  std::fwrite(answer.data(), 1, answer.size(), stdout);
  std::fputc('\n', stdout);
  // Output to a pipe is normally buffered in full, so without the flush a client waiting for this
  // answer before sending its next request would wait for good.
  std::fflush(stdout);
  return true;
}

bool Runner::answer_pending(std::string& pending) {
  bool answered = false;
  std::size_t start = 0;
  // m_quit is tested before each search, so lines after a "quit" stay in `pending`. For "a\nb\nc",
  // start goes 0, 2, 4, and the erase below leaves "c" for the next read to complete.
  for (std::size_t end; !m_quit && (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
    answered |= answer_line(std::string_view(pending).substr(start, end - start));
  pending.erase(0, start);
  return answered;
}

void serve_stdin(Runner& runner) {
  std::string pending;
  char buffer[4096];
  while (!runner.quit_requested() && !quit_signalled()) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // Covers a timeout and an interrupted poll alike: both go back to the loop's conditions. The
    // 100 ms limit also catches a signal that lands between the test and the poll.
    if (::poll(&in, 1, 100) <= 0) continue;
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of input or a read error. `pending` holds at most an unfinished line now, as
    // answer_pending has used up the whole ones.
    if (n <= 0) {
      if (!runner.quit_requested()) runner.answer_line(pending);  // a last line without its newline
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    runner.answer_pending(pending);
  }
}

hv::Json Runner::dispatch(const hv::Json& request) {
  // Dereferenced without a test: handle() lets a request through once "op" is known to be a
  // string.
  const std::string& op = *string_arg(request, "op");
  if (op == "step") return op_step(request);
  if (op == "find") return op_find(request);
  if (op == "inspect") return op_inspect(request);
  if (op == "get") return op_get_set(request, false);
  if (op == "set") return op_get_set(request, true);
  if (op == "call") return op_call(request);
  if (op == "store_get") return op_store(request, false);
  if (op == "store_set") return op_store(request, true);
  if (op == "load_scene") return op_load_scene(request);
  if (op == "log") {
    hv::LogLevel min_level = hv::LogLevel::info;
    if (request.contains("level")) {
      const std::string* level = string_arg(request, "level");
      if (level == nullptr || !hv::parse_log_level(*level, min_level))
        return error("log: \"level\" is one of \"debug\", \"info\", \"warning\", \"error\"");
    }
    return m_log.take(min_level);
  }
  if (op == "services") return op_services();
  if (op == "screenshot") return op_screenshot(request);
  if (op == "quit") {
    // Sets a flag and no more, so this answer is still written before the reading loops see it and
    // stop.
    m_quit = true;
    return ok();
  }
  if (op == "axis" || op == "button" || op == "key" || op == "click" || op == "press" || op == "release")
    return op_input(request, op);
  // Asked after the operations above, so a name handled there does not reach it; an empty optional
  // means the name is not one of its own either.
  if (std::optional<hv::Json> answer = session_op(m_host, request, op)) return std::move(*answer);
  return error("unknown op \"" + op + "\"");
}

hv::Json Runner::op_step(const hv::Json& request) {
  long long frames = 1;
  std::string message;
  if (!integer_arg(request, "frames", 0, k_max_step_frames, frames, message)) return error(message);
  hv::World& world = m_host.world();
  // A quit signal ends the request after the frame under way.
  for (long long i = 0; i < frames && !quit_signalled(); ++i) world.step();
  // Reports the world's own counter, so a run cut short by a signal shows in "frame". With
  // "frames" 0 nothing is stepped and the current values come back.
  return hv::Json{{"ok", true}, {"frame", world.time().frame_count()}, {"time", world.time().time()}};
}

hv::Json Runner::op_find(const hv::Json& request) {
  hv::World& world = m_host.world();
  hv::Json paths = hv::Json::array();
  // One criterion is used, in the order name, tag, class; the rest are ignored. Finding nothing is
  // a success with an empty "paths".
  if (const std::string* name = string_arg(request, "name")) {
    for (hv::GameObject* o : world.objects())
      if (o->alive() && o->name() == *name) paths.push_back(hv::object_path(*o));
  } else if (const std::string* tag = string_arg(request, "tag")) {
    for (hv::GameObject* o : world.objects())
      if (o->alive() && o->tag() == *tag) paths.push_back(hv::object_path(*o));
  } else if (const std::string* class_name = string_arg(request, "class")) {
    for (hv::GameObject* o : world.objects()) {
      if (!o->alive()) continue;
      for (std::size_t i = 0; i < o->component_count(); ++i)
        if (o->component(i).alive() && o->component(i).class_info().name == *class_name) {
          paths.push_back(hv::object_path(*o));
          // One match is enough: an object with two components of the class is listed once.
          break;
        }
    }
  } else {
    return error("find needs \"name\", \"tag\" or \"class\"");
  }
  return hv::Json{{"ok", true}, {"paths", std::move(paths)}};
}

hv::Json Runner::op_inspect(const hv::Json& request) {
  const std::string* path = string_arg(request, "path");
  if (path == nullptr) return error("missing \"path\"");
  hv::GameObject* object = m_host.world().resolve_path(*path);
  if (object == nullptr) return error("no object at \"" + *path + "\"");
  // The Transform comes from the object itself and not from its component list, so it is put first
  // by hand.
  hv::Json components = hv::Json::array({describe_transform(object->transform())});
  for (std::size_t i = 0; i < object->component_count(); ++i)
    if (object->component(i).alive()) components.push_back(describe_component(object->component(i)));
  const hv::Transform& t = object->transform();
  return hv::Json{{"ok", true},
                  {"path", hv::object_path(*object)},
                  {"name", object->name()},
                  {"active_self", object->active_self()},
                  {"active_in_hierarchy", object->active_in_hierarchy()},
                  {"tag", object->tag()},
                  {"layer", object->layer()},
                  {"position", hv::ValueTraits<hv::Vec3>::to_json(t.position())},
                  {"rotation", hv::ValueTraits<hv::Quat>::to_json(t.rotation())},
                  {"local_scale", hv::ValueTraits<hv::Vec3>::to_json(t.local_scale())},
                  {"components", std::move(components)}};
}

hv::Json Runner::op_get_set(const hv::Json& request, bool set) {
  const std::string* path = string_arg(request, "path");
  if (path == nullptr) return error("missing \"path\"");
  hv::GameObject* object = m_host.world().resolve_path(*path);
  if (object == nullptr) return error("no object at \"" + *path + "\"");
  std::string message;
  // Must precede find_component, which searches the component list. An "index" in the request
  // plays no part for the Transform.
  if (const std::string* class_name = string_arg(request, "component"); class_name != nullptr && *class_name == k_transform_class)
    return transform_get_set(*object, request, set);
  hv::Component* component = find_component(*object, request, message);
  if (component == nullptr) return error(message);
  const std::string* field_name = string_arg(request, "field");
  if (field_name == nullptr) return error("missing \"field\"");
  const hv::FieldInfo* field = component->class_info().find_field(*field_name);
  if (field == nullptr) return error(component->class_info().name + " has no field \"" + *field_name + "\"");
  if (!set) return hv::Json{{"ok", true}, {"value", field->get(*component)}};
  auto value = request.find("value");
  if (value == request.end()) return error("missing \"value\"");
  hv::WorldRefResolver resolver(m_host.world());
  if (hv::Status set_status = field->assign(*component, *value, resolver); !set_status)
    return error(*field_name + ": " + set_status.text());
  return ok();
}

hv::Json Runner::op_call(const hv::Json& request) {
  const std::string* path = string_arg(request, "path");
  if (path == nullptr) return error("missing \"path\"");
  hv::GameObject* object = m_host.world().resolve_path(*path);
  if (object == nullptr) return error("no object at \"" + *path + "\"");
  std::string message;
  hv::Component* component = find_component(*object, request, message);
  if (component == nullptr) return error(message);
  const std::string* method_name = string_arg(request, "method");
  if (method_name == nullptr) return error("missing \"method\"");
  const hv::MethodInfo* method = component->class_info().find_method(*method_name);
  if (method == nullptr) return error(component->class_info().name + " has no method \"" + *method_name + "\"");
  auto arg = request.find("arg");
  // A method that takes an argument can tell a missing "arg" (null pointer) from a JSON null; one
  // that takes none accepts both.
  const hv::Json* arg_ptr = arg == request.end() ? nullptr : &*arg;
  if (method->arg == hv::ArgKind::none && arg_ptr != nullptr && !arg_ptr->is_null())
    return error(*method_name + " takes no argument");
  if (hv::Status called = method->call(*component, arg_ptr); !called) return error(*method_name + ": " + called.text());
  return ok();
}

hv::Json Runner::op_store(const hv::Json& request, bool set) {
  const std::string* key = string_arg(request, "key");
  if (key == nullptr) return error("missing \"key\"");
  const std::string* type = string_arg(request, "type");
  std::string kind = type ? *type : "int";
  if (kind != "int" && kind != "float") return error("\"type\" must be \"int\" or \"float\"");
  hv::Store& store = m_host.store();
  if (!set) {
    // "present" tells a stored value from what the getter returns for a key that is not there.
    if (kind == "int") return hv::Json{{"ok", true}, {"value", store.get_int(*key)}, {"present", store.has(*key)}};
    return hv::Json{{"ok", true}, {"value", static_cast<double>(store.get_float(*key))}, {"present", store.has(*key)}};
  }
  auto value = request.find("value");
  if (value == request.end() || !value->is_number()) return error("\"value\" must be a number");
  if (kind == "int") {
    // Converted into a local first, so a value that does not fit returns an error and leaves the
    // store as it was.
    std::int32_t v = 0;
    if (hv::Status read = hv::ValueTraits<std::int32_t>::from_json(*value, v, hv::detail::null_resolver()); !read)
      return error(read.text());
    store.set_int(*key, v);
  } else {
    float v = 0.0f;
    if (hv::Status read = hv::ValueTraits<float>::from_json(*value, v, hv::detail::null_resolver()); !read)
      return error(read.text());
    store.set_float(*key, v);
  }
  return ok();
}

hv::Json Runner::op_load_scene(const hv::Json& request) {
  long long index = -1;
  std::string message;
  // integer_arg accepts a missing key, so without this test the initial -1 would go on to
  // load_scene_now.
  if (!request.contains("index")) return error("\"index\" must be an integer");
  if (!integer_arg(request, "index", 0, std::numeric_limits<int>::max(), index, message)) return error(message);
  if (hv::Status loaded = m_host.world().load_scene_now(static_cast<int>(index)); !loaded) return error(loaded.text());
  return hv::Json{{"ok", true}, {"scene", m_host.world().active_scene_index()}};
}

hv::Json Runner::op_services() {
  const hv::RecordingServices& s = m_host.services();
  hv::Json ads = hv::Json::array();
  for (const hv::ShownAd& ad : m_host.ads().network().shown())
    ads.push_back({{"kind", std::string(hv::to_string(ad.kind))},
                   {"unit", ad.unit},
                   {"result", std::string(hv::to_string(ad.result))}});
  return hv::Json{{"ok", true},
                  {"quits", s.quits()},
                  {"links", s.urls()},
                  {"scene_loads", m_host.world().scene_load_log()},
                  {"ads", std::move(ads)},
                  {"platform", std::string(hv::to_string(s.platform()))},
                  {"saving_fails", m_host.store().saving_fails()}};
}

hv::Json Runner::op_input(const hv::Json& request, std::string_view op) {
  hv::World& world = m_host.world();
  if (op == "axis" || op == "button" || op == "key") {
    auto* input = world.find_system<hv::Input>();
    if (input == nullptr) return error("this run has no input layer");
    const std::string* name = string_arg(request, op == "key" ? "key" : "name");
    if (name == nullptr) return error(op == "key" ? "missing \"key\"" : "missing \"name\"");
    if (op == "axis") {
      // Checked as a double before narrowing: 1e39 is finite as a double but beyond a float's
      // largest value, about 3.4e38, and converting it would be undefined.
      auto value = request.find("value");
      if (value == request.end() || !value->is_number() || !std::isfinite(value->get<double>()) ||
          std::fabs(value->get<double>()) > static_cast<double>(std::numeric_limits<float>::max()))
        return error("\"value\" must be a number, finite and within a float's range");
      if (!input->set_script_axis(*name, value->get<float>())) return error("no axis named \"" + *name + "\"");
      return ok();
    }
    auto down = request.find("down");
    if (down == request.end() || !down->is_boolean()) return error("\"down\" must be true or false");
    if (op == "button") {
      if (!input->set_script_button(*name, down->get<bool>())) return error("no button named \"" + *name + "\"");
      return ok();
    }
    hv::Key key = hv::parse_key(*name);
    if (key == hv::Key::none) return error("no key named \"" + *name + "\"");
    input->set_script_key(key, down->get<bool>());
    return ok();
  }
  // What is left is "click", "press" or "release", which act on a Button found by path and not on
  // the input layer.
  auto* ui = world.find_system<hv::UiSystem>();
  if (ui == nullptr) return error("this run has no UI layer");
  const std::string* path = string_arg(request, "path");
  if (path == nullptr) return error("missing \"path\"");
  hv::GameObject* object = world.resolve_path(*path);
  if (object == nullptr) return error("no object at \"" + *path + "\"");
  auto* button = object->get_component<hv::Button>();
  if (button == nullptr) return error("no Button on \"" + *path + "\"");
  hv::Status done = op == "click" ? ui->click(*button) : op == "press" ? ui->press(*button) : ui->release(*button);
  if (!done) return error(done.text());
  return ok();
}

hv::Json Runner::op_screenshot(const hv::Json& request) {
  const std::string* file = string_arg(request, "file");
  if (file == nullptr || file->empty()) return error("missing \"file\"");
  // Empty until set_screenshot supplies a function, which is how a run without a window is
  // recognised.
  if (!m_screenshot)
    return error("no window to take a screenshot of: this run is headless (run hopvale --control for the protocol with a window; "
                 "SDL_VIDEODRIVER=offscreen draws without a display)");
  if (hv::Status taken = m_screenshot(*file); !taken) return error(taken.text());
  return hv::Json{{"ok", true}, {"file", *file}};
}

}  // namespace hopvale

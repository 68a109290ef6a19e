/*
 * Packs vertex, skin and animation data into one byte vector, embeds it as base64 in a JSON tree,
 * and turns that tree into bytes for the loader. The pieces are tied together by position alone:
 * Layout must match what buffer() writes, and views, accessors and nodes name each other by array
 * index. Each call to document() builds a new tree, so a test may edit its own freely.
 */
#pragma once
// A two-joint skinned triangle as glTF text with its buffer inline, built in code so each test can
// break one thing in it: joint "a" at the origin, its child "b" one unit up, the triangle's top
// vertex weighted to "b"; clip "bend" turns "b" 90 degrees about z (LINEAR) and moves it (STEP).

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace model_test {

// Turns each three bytes into 24 bits and writes them as four 6-bit digits. Missing bytes count as
// zero and their digits become '=': the single byte 0x4D gives 19, 16 and two pads, "TQ==".
inline std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? k[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? k[v & 63] : '=';
  }
  return out;
}

// Appends the raw bytes of each value in the machine's order; glTF reads them as little-endian.
// Callers name T, since a list such as {1, 0, 0} would otherwise be stored as ints.
template <class T>
void put(std::vector<std::uint8_t>& b, std::initializer_list<T> values) {
  for (T v : values) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
  }
}

// Byte offsets of the buffer's parts.
struct Layout {
  // Each offset is the one before plus that part's size: 3 positions of 12 bytes end at 36, and
  // the indices take 6 bytes plus 2 of padding, 96 to 104, which keeps the floats after them
  // 4-byte aligned. A change in buffer() must be carried over here.
  static constexpr int positions = 0, joints = 36, weights = 48, indices = 96, ibm = 104, times = 232, rotations = 240,
                       moves = 272, size = 296;
};

inline std::vector<std::uint8_t> buffer() {
  std::vector<std::uint8_t> b;
  put<float>(b, {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f});  // positions
  put<std::uint8_t>(b, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});            // joints
  put<float>(b, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});                   // weights
  put<std::uint16_t>(b, {0, 1, 2, 0});                                   // indices + padding
  put<float>(b, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});       // inverse bind of a
  // Matrices are stored by columns, so -1 is the y translation: it undoes the one unit "b" sits
  // above "a".
  put<float>(b, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});      // inverse bind of b
  put<float>(b, {0.0f, 1.0f});                                           // key times
  // The first key is no turn; the second is (0, 0, sin 45, cos 45), a turn of 90 degrees about z.
  put<float>(b, {0, 0, 0, 1, 0, 0, 0.70710678f, 0.70710678f});           // rotations (x, y, z, w)
  put<float>(b, {0, 1, 0, 0.5f, 1, 0});                                  // translations
  return b;
}

inline nlohmann::json document() {
  using nlohmann::json;
  json d;
  d["asset"] = {{"version", "2.0"}};
  d["buffers"] = json::array({{{"byteLength", Layout::size}, {"uri", "data:application/octet-stream;base64," + base64(buffer())}}});
  auto view = [](int offset, int length) { return json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}}; };
  // The order here gives the view numbers the accessors use. The index view is 6 bytes long and
  // leaves out the padding.
  d["bufferViews"] = json::array({view(Layout::positions, 36), view(Layout::joints, 12), view(Layout::weights, 48),
                                  view(Layout::indices, 6), view(Layout::ibm, 128), view(Layout::times, 8),
                                  view(Layout::rotations, 32), view(Layout::moves, 24)});
  // The type code must match what put() wrote: 5126 for float, 5121 for uint8, 5123 for uint16.
  auto acc = [](int view_index, int type, int count, const char* shape) {
    return json{{"bufferView", view_index}, {"componentType", type}, {"count", count}, {"type", shape}};
  };
  d["accessors"] = json::array({acc(0, 5126, 3, "VEC3"), acc(1, 5121, 3, "VEC4"), acc(2, 5126, 3, "VEC4"),
                                acc(3, 5123, 3, "SCALAR"), acc(4, 5126, 2, "MAT4"), acc(5, 5126, 2, "SCALAR"),
                                acc(6, 5126, 2, "VEC4"), acc(7, 5126, 2, "VEC3")});
  d["accessors"][0]["min"] = {0, 0, 0};
  d["accessors"][0]["max"] = {1, 2, 0};
  d["meshes"] = json::array({{{"primitives", json::array({{{"attributes", {{"POSITION", 0}, {"JOINTS_0", 1}, {"WEIGHTS_0", 2}}},
                                                            {"indices", 3}}})}}});
  // These are node numbers, while the vertices' joint bytes count places in this list; the two
  // agree only while it reads {0, 1}.
  d["skins"] = json::array({{{"joints", {0, 1}}, {"inverseBindMatrices", 4}}});
  d["nodes"] = json::array({{{"name", "a"}, {"children", {1}}},
                            {{"name", "b"}, {"translation", {0, 1, 0}}},
                            {{"name", "mesh"}, {"mesh", 0}, {"skin", 0}}});
  // Only roots are listed; "b" is reached as a child of "a".
  d["scenes"] = json::array({{{"nodes", {0, 2}}}});
  d["scene"] = 0;
  // Both samplers share the key times in accessor 5, and both channels drive node 1, "b".
  d["animations"] = json::array({{{"name", "bend"},
                                  {"samplers", json::array({{{"input", 5}, {"output", 6}, {"interpolation", "LINEAR"}},
                                                            {{"input", 5}, {"output", 7}, {"interpolation", "STEP"}}})},
                                  {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}},
                                                            {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}}})}}});
  return d;
}

inline std::vector<std::uint8_t> bytes_of(const nlohmann::json& d) {
  const std::string text = d.dump();
  return {text.begin(), text.end()};
}

}  // namespace model_test

/*
 * Feeds the skinned-model loader sound, spoiled and damaged glTF data, then checks the model it
 * returns or the text of its error. The first two tests take the fixture's JSON document, edit it,
 * and load it from memory as bytes. A refused file must give a false result whose error opens with
 * the file's name. The last test damages a real binary file and also poses and skins whatever
 * still loads, since a bad index let through would only do harm there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/model/skinned_model.hpp"
#include "support/source_dir.hpp"
#include "model_fixture.hpp"

namespace {

using nlohmann::json;
using model_test::bytes_of;
using model_test::document;

// The name passed here is what the errors must begin with; no file of that name is opened.
hv::SkinnedModelResult load(const json& d) {
  const std::vector<std::uint8_t> bytes = bytes_of(d);
  return hv::load_skinned_model(std::span<const std::uint8_t>(bytes), "test.gltf");
}

TEST(GltfLoader, ReadsJointsParentsFirstMirroredIntoTheEngineFrame) {
  // Joints listed child first in the skin still come out parents first.
  json d = document();
  // Skin joint 0 is now node 1 ("b") and joint 1 is node 0 ("a"). Vertex joint numbers and inverse
  // binds follow this list, so the buffer has to be changed with it.
  d["skins"][0]["joints"] = {1, 0};
  d["buffers"][0]["uri"] = "data:application/octet-stream;base64," + [] {
    std::vector<std::uint8_t> b = model_test::buffer();
    // Each vertex has four joint bytes, so the third vertex starts at 2 * 4 = 8; its first byte
    // carries the full weight.
    b[model_test::Layout::joints + 8] = 0;  // the top vertex: skin joint 0 is now "b"
    // Inverse binds follow the skin's order: swap them.
    std::vector<std::uint8_t> a(b.begin() + model_test::Layout::ibm, b.begin() + model_test::Layout::ibm + 64);
    // The first matrix was saved in a before this copy overwrites it; each matrix is 16 floats, 64
    // bytes.
    std::copy(b.begin() + model_test::Layout::ibm + 64, b.begin() + model_test::Layout::ibm + 128, b.begin() + model_test::Layout::ibm);
    std::copy(a.begin(), a.end(), b.begin() + model_test::Layout::ibm + 64);
    // Offsets 0 and 4 are the first influences of the two bottom vertices, which must stay on "a",
    // now skin joint 1.
    for (int i : {0, 4}) b[static_cast<std::size_t>(model_test::Layout::joints + i)] = 1;
    return model_test::base64(b);
  }();
  const hv::SkinnedModelResult r = load(d);
  ASSERT_TRUE(r) << r.error;
  const hv::SkinnedModel& m = r.model;
  ASSERT_EQ(m.joints.size(), 2u);
  EXPECT_EQ(m.joints[0].name, "a");
  EXPECT_EQ(m.joints[0].parent, -1);
  EXPECT_EQ(m.joints[1].name, "b");
  EXPECT_EQ(m.joints[1].parent, 0);
  // The file says joint 0 for this vertex; it has to be renumbered along with the sorted joints.
  EXPECT_EQ(m.mesh.joints[2][0], 1u);  // the top vertex on "b"
  EXPECT_EQ(m.mesh.joints[0][0], 0u);
  // x mirrored, winding reversed: the triangle (0,0,0) (1,0,0) (0,2,0) becomes (0,0,0) (0,2,0) (-1,0,0).
  EXPECT_FLOAT_EQ(m.mesh.positions[1].x, -1.0f);
  ASSERT_EQ(m.mesh.indices.size(), 3u);
  EXPECT_EQ(m.mesh.indices[1], 2u);
  EXPECT_EQ(m.mesh.indices[2], 1u);
  // The fixture has no colour attribute, so the loader has to fill in white.
  EXPECT_EQ(m.mesh.colors[0], hv::Vec4(1.0f));
  ASSERT_NE(m.clip("bend"), nullptr);
  EXPECT_FLOAT_EQ(m.clip("bend")->duration, 1.0f);
  EXPECT_EQ(m.clip("bend")->channels.size(), 2u);
}

// One way to break the document: spoil edits a fresh copy in place, and reason is a piece of text
// the error must contain.
struct BadCase {
  const char* what;
  std::function<void(json&)> spoil;
  const char* reason;
};

TEST(GltfLoader, RefusesWhatTheEngineCannotDrawWithTheFileAndTheReason) {
  // Sizes decide several cases: 4 positions need 48 bytes of a 36-byte view, and 4000 bytes from
  // offset 48 overrun the 296-byte buffer. The case with one joint left also cuts the inverse
  // binds to one, so that the counts agree and the vertex on joint 1 is what remains wrong.
  const std::vector<BadCase> cases = {
      {"cubic-spline keys", [](json& d) { d["animations"][0]["samplers"][0]["interpolation"] = "CUBICSPLINE"; }, "cubic-spline"},
      {"a second joint set", [](json& d) { d["meshes"][0]["primitives"][0]["attributes"]["JOINTS_1"] = 1; }, "more than 4 joint influences"},
      {"65 joints",
       [](json& d) {
         json joints = json::array();
         for (int i = 0; i < 65; ++i) {
           d["nodes"].push_back({{"name", "j" + std::to_string(i)}});
           // The document already has nodes 0 to 2, so the added ones are 3 to 67.
           joints.push_back(3 + i);
         }
         d["skins"][0]["joints"] = joints;
         // The accessor holds only two matrices; without it the joint count is the one thing
         // wrong.
         d["skins"][0].erase("inverseBindMatrices");
       },
       "palette holds 64"},
      {"an accessor past its view", [](json& d) { d["accessors"][0]["count"] = 4; }, "runs past its buffer view"},
      {"a view past its buffer", [](json& d) { d["bufferViews"][2]["byteLength"] = 4000; }, ""},
      {"a vertex on a joint the skin lacks",
       [](json& d) { d["skins"][0]["joints"] = {0}; d["accessors"][4]["count"] = 1; }, "names joint 1 of 1"},
      {"an index past the vertices",
       [](json& d) {
         // Bytes of the inverse binds read as indices: 0, 0, 128, 63, 0, 0.
         d["accessors"][3] = {{"bufferView", 4}, {"componentType", 5121}, {"count", 6}, {"type", "SCALAR"}};
       },
       "index 128 past 3 vertices"},
      {"a node that is its own grandchild", [](json& d) { d["nodes"][1]["children"] = {0}; }, ""},
      {"a sparse accessor",
       [](json& d) {
         d["accessors"][0]["sparse"] = {{"count", 1},
                                        {"indices", {{"bufferView", 3}, {"componentType", 5123}}},
                                        {"values", {{"bufferView", 0}}}};
       },
       "sparse"},
      {"key times out of order",
       [](json& d) { d["animations"][0]["samplers"][0]["input"] = 6; d["accessors"][6]["type"] = "SCALAR"; d["accessors"][6]["count"] = 2; },
       ""},
      {"an unknown interpolation", [](json& d) { d["animations"][0]["samplers"][1]["interpolation"] = "BOUNCY"; }, "unknown interpolation"},
      {"no skin", [](json& d) { d["nodes"][2].erase("skin"); }, "no skinned mesh"},
      {"lines, not triangles", [](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 1; }, "only triangle primitives"},
      {"a buffer in another file", [](json& d) { d["buffers"][0]["uri"] = "creature.bin"; }, "not a readable glTF file"},
      {"text that is not glTF", [](json& d) { d = json::array({1, 2, 3}); }, "not a readable glTF file"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so one case's damage never reaches the next.
    json d = document();
    c.spoil(d);
    const hv::SkinnedModelResult r = load(d);
    EXPECT_FALSE(r);
    // rfind with position 0 can match only at the start, which makes this a test of the prefix.
    EXPECT_EQ(r.error.rfind("test.gltf: ", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  }
}

TEST(GltfLoader, NamesAMissingFile) {
  const hv::SkinnedModelResult r = hv::load_skinned_model(std::string("no/such/creature.glb"));
  EXPECT_FALSE(r);
  EXPECT_EQ(r.error, "no/such/creature.glb: cannot be opened");
}

// A real model cut short or with bytes flipped is refused or read, never a crash (ASan watches).
TEST(GltfLoader, SurvivesTruncatedAndCorruptedBinaryFiles) {
  const auto path = (test_support::source_dir() / "assets/duck.glb").string();
  std::vector<std::uint8_t> bytes;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    // An int, because EOF must stay distinct from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
  }
  // The whole file must load first, or the refusals below would prove nothing about the cuts.
  ASSERT_TRUE(hv::load_skinned_model(std::span<const std::uint8_t>(bytes), "duck.glb"));
  // The cuts include an empty file, one ending inside the 4-byte magic, one after the 12-byte
  // header, one after the first chunk's 8-byte header, and one a single byte short.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{20}, std::size_t{200}, bytes.size() / 2, bytes.size() - 1}) {
    const auto r = hv::load_skinned_model(std::span<const std::uint8_t>(bytes.data(), cut), "duck.glb");
    EXPECT_FALSE(r) << "cut at " << cut;
  }
  // A fixed seed gives the same 200 damaged files on each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> spoiled = bytes;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // The remainder picks the byte and the top three bits pick the bit: a seed whose top bits
      // are 101 flips bit 5, mask 0x20.
      spoiled[seed % spoiled.size()] ^= static_cast<std::uint8_t>(1u << (seed >> 29));
    }
    const auto r = hv::load_skinned_model(std::span<const std::uint8_t>(spoiled), "duck.glb");
    if (r) {
      // The three buffers are sized from the loaded model itself, as the calls below write one
      // entry for each joint or vertex.
      std::vector<hv::JointPose> pose(r.model.joints.size());
      std::vector<hv::Mat4> palette(r.model.joints.size());
      std::vector<hv::Vec3> out(r.model.mesh.positions.size());
      for (const hv::SkinClip& clip : r.model.clips) {
        hv::sample_clip(r.model, clip, clip.duration * 0.5f, pose);
        hv::joint_matrices(r.model, pose, palette);
        hv::skin_mesh(r.model.mesh, palette, out);
      }
    } else {
      EXPECT_EQ(r.error.rfind("duck.glb: ", 0), 0u);
    }
  }
}

}  // namespace

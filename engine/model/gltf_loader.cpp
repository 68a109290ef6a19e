// Reads glTF through tinygltf, then checks every index, count and byte range itself before
// copying anything into engine types: tinygltf parses the JSON and the buffers but trusts them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <tiny_gltf.h>

#include "engine/model/skinned_model.hpp"

namespace hv {
namespace {

// Checked before parsing. It also keeps the byte count well within the unsigned int that tinygltf
// takes for lengths.
constexpr std::size_t k_max_file_bytes = 64u << 20;

// A failure on its way out: the reason, without the file (the caller adds it).
struct Failure {
  std::string reason;
};

// Mirrors x: the glTF frame to the engine's (see the header).
Vec3 mirror(Vec3 v) { return {-v.x, v.y, v.z}; }
// A mirror in x keeps turns about the x axis and reverses those about y and z: +90 degrees about y
// becomes -90.
Quat mirror(Quat q) { return Quat(q.w, q.x, -q.y, -q.z); }
// Same as S * m * S with S = diag(-1, 1, 1, 1). An element changes sign when exactly one of its
// row and column is x; r[0][0] would flip twice and so stays. The translation's x, r[3][0], flips.
Mat4 mirror(const Mat4& m) {
  Mat4 r = m;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row)
      if ((c == 0) != (row == 0)) r[c][row] = -r[c][row];
  return r;
}

bool finite(float v) { return std::isfinite(v); }
bool finite(Vec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }
bool finite(Vec4 v) { return finite(v.x) && finite(v.y) && finite(v.z) && finite(v.w); }

// A checked window on an accessor's bytes.
struct View {
  // Points into the tinygltf model's buffer and owns nothing, so the model must outlive the view.
  const std::uint8_t* data = nullptr;
  std::size_t count = 0;
  // Bytes from the start of one element to the next; larger than the element itself when
  // attributes are interleaved.
  std::size_t stride = 0;
  int component_type = 0;
  std::size_t components = 0;
  bool normalized = false;

  // Component `k` of element `i` as a float (normalised integers scaled as glTF says).
  float get(std::size_t i, std::size_t k) const {
    // No bounds check here: view_of has proved the range for i < count and k < components, and
    // callers must stay inside it.
    const std::uint8_t* p = data + i * stride;
    switch (component_type) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float v;
        // Copied rather than cast, since nothing guarantees that the file's data is aligned for a
        // float.
        std::memcpy(&v, p + 4 * k, 4);
        return v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
        const float v = static_cast<float>(p[k]);
        return normalized ? v / 255.0f : v;
      }
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        std::int8_t v;
        std::memcpy(&v, p + k, 1);
        // -128 / 127 would fall just below -1, so the lowest value is clamped; the short case does
        // the same.
        return normalized ? std::max(static_cast<float>(v) / 127.0f, -1.0f) : static_cast<float>(v);
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * k, 2);
        return normalized ? static_cast<float>(v) / 65535.0f : static_cast<float>(v);
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p + 2 * k, 2);
        return normalized ? std::max(static_cast<float>(v) / 32767.0f, -1.0f) : static_cast<float>(v);
      }
      default: return 0.0f;
    }
  }
  // Reads integers exactly. Going through get() would round large 32-bit indices, as a float holds
  // whole numbers exactly only up to 2^24.
  std::uint32_t get_uint(std::size_t i, std::size_t k) const {
    const std::uint8_t* p = data + i * stride;
    switch (component_type) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[k];
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * k, 2);
        return v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p + 4 * k, 4);
        return v;
      }
      // Signed and float types give the largest value, which the callers' range checks then turn
      // down.
      default: return std::numeric_limits<std::uint32_t>::max();
    }
  }
  Vec4 vec(std::size_t i) const {
    // Components the accessor lacks stay 0 and those past the fourth are dropped. A VEC3 colour
    // therefore comes out with w = 0, which primitive() corrects.
    Vec4 v(0.0f);
    for (std::size_t k = 0; k < components && k < 4; ++k) v[static_cast<int>(k)] = get(i, k);
    return v;
  }
};

// 0 means an unknown type; view_of turns it into an error before dividing or reading with it.
std::size_t component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// MAT2 and MAT3 fall to 0 and are refused, so the column padding glTF asks for in small matrices
// never has to be handled.
std::size_t component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

template <class T>
bool in_range(int index, const std::vector<T>& v) {
  // Also refuses -1, which tinygltf uses for a reference that was left out.
  return index >= 0 && static_cast<std::size_t>(index) < v.size();
}

// The accessor's bytes, checked against its buffer view and buffer; `what` names it in errors.
std::optional<Failure> view_of(const tinygltf::Model& m, int index, const char* what, View& out) {
  const std::string w = what;
  if (!in_range(index, m.accessors)) return Failure{w + ": accessor " + std::to_string(index) + " does not exist"};
  const tinygltf::Accessor& a = m.accessors[static_cast<std::size_t>(index)];
  // A sparse accessor patches single elements over its base data, which a plain pointer and stride
  // cannot express.
  if (a.sparse.isSparse) return Failure{w + ": sparse accessors are not supported"};
  if (!in_range(a.bufferView, m.bufferViews)) return Failure{w + ": accessor has no buffer view"};
  const tinygltf::BufferView& bv = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
  if (!in_range(bv.buffer, m.buffers)) return Failure{w + ": buffer view names no buffer"};
  const std::vector<unsigned char>& buffer = m.buffers[static_cast<std::size_t>(bv.buffer)].data;
  const std::size_t csize = component_size(a.componentType);
  const std::size_t comps = component_count(a.type);
  if (csize == 0 || comps == 0) return Failure{w + ": unknown component or element type"};
  const std::size_t element = csize * comps;
  // Stride 0 means tightly packed: a float VEC3 then steps by 4 * 3 = 12 bytes.
  const std::size_t stride = bv.byteStride != 0 ? bv.byteStride : element;
  if (stride < element) return Failure{w + ": byte stride is smaller than an element"};
  // The offset is tested first, so the subtraction cannot wrap; adding offset and length could
  // overflow and slip past the test.
  if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset)
    return Failure{w + ": buffer view runs past its buffer"};
  if (a.byteOffset > bv.byteLength) return Failure{w + ": accessor starts past its buffer view"};
  const std::size_t room = bv.byteLength - a.byteOffset;
  if (a.count > 0) {
    // The last element needs only its own bytes, not a full stride. With room 44, element 12 and
    // stride 16, (44 - 12) / 16 = 2, so up to 3 elements fit: 2 * 16 + 12 = 44. Dividing avoids
    // the overflow that count * stride could hit.
    if (room < element || (a.count - 1) > (room - element) / stride) return Failure{w + ": accessor runs past its buffer view"};
  }
  // Written only once all checks have passed, so a failed call leaves out as it was. An empty
  // accessor succeeds with count 0.
  out.data = buffer.data() + bv.byteOffset + a.byteOffset;
  out.count = a.count;
  out.stride = stride;
  out.component_type = a.componentType;
  out.components = comps;
  out.normalized = a.normalized;
  return std::nullopt;
}

// Fills the node's local pose, already mirrored into the engine's frame, from either a matrix or
// separate parts. Parts the node leaves out keep the values the caller put in out.
std::optional<Failure> node_pose(const tinygltf::Node& n, JointPose& out) {
  if (n.matrix.size() == 16) {
    Mat4 m;
    // glTF and glm both store matrices column by column, so the numbers copy straight across.
    for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
    Vec3 skew;
    Vec4 perspective;
    // Skew and perspective are split off and dropped, since a JointPose is filled with
    // translation, rotation and scale only.
    if (!glm::decompose(m, out.scale, out.rotation, out.translation, skew, perspective))
      return Failure{"node \"" + n.name + "\": its matrix is not a transform"};
  } else {
    if (!n.matrix.empty()) return Failure{"node \"" + n.name + "\": a matrix needs 16 numbers"};
    if (n.translation.size() == 3)
      out.translation = Vec3(static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]), static_cast<float>(n.translation[2]));
    else if (!n.translation.empty())
      return Failure{"node \"" + n.name + "\": a translation needs 3 numbers"};
    // glTF orders a quaternion x, y, z, w, while Quat's constructor takes w first.
    if (n.rotation.size() == 4)
      out.rotation = normalized(Quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                     static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
    else if (!n.rotation.empty())
      return Failure{"node \"" + n.name + "\": a rotation needs 4 numbers"};
    if (n.scale.size() == 3)
      out.scale = Vec3(static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2]));
    else if (!n.scale.empty())
      return Failure{"node \"" + n.name + "\": a scale needs 3 numbers"};
  }
  // Tested after narrowing to float, so a double that became infinite on the way is caught too.
  if (!finite(out.translation) || !finite(out.scale) || !finite(Vec4(out.rotation.x, out.rotation.y, out.rotation.z, out.rotation.w)))
    return Failure{"node \"" + n.name + "\": its transform is not finite"};
  // Scale needs no mirroring: a stretch along x is the same seen from either side.
  out.translation = mirror(out.translation);
  out.rotation = mirror(out.rotation);
  return std::nullopt;
}

Mat4 to_matrix(const JointPose& p) { return trs(p.translation, p.rotation, p.scale); }

// Builds a SkinnedModel from a parsed glTF model, stage by stage in run(). Each stage relies on
// tables left by earlier ones: hierarchy() gives parents and poses, skeleton() orders the joints,
// then primitive() and clip() translate their joint references. The first Failure ends the load
// and leaves out half filled, so it is used only after a success.
struct Loader {
  const tinygltf::Model& m;
  SkinnedModel out;
  // Indexed by node; -1 marks a node without a parent.
  std::vector<int> node_parent;
  // Local poses from node_pose, so they are already mirrored.
  std::vector<JointPose> node_local;
  std::vector<int> node_joint;  // node -> index into out.joints, or -1

  std::optional<Failure> hierarchy() {
    const std::size_t count = m.nodes.size();
    node_parent.assign(count, -1);
    node_local.assign(count, JointPose{});
    for (std::size_t i = 0; i < count; ++i) {
      for (int c : m.nodes[i].children) {
        if (!in_range(c, m.nodes)) return Failure{"node " + std::to_string(i) + " has a child that does not exist"};
        auto& p = node_parent[static_cast<std::size_t>(c)];
        // A parent already set means a second parent or the same child listed twice; c == i is a
        // node that is its own child.
        if (p != -1 || static_cast<std::size_t>(c) == i) return Failure{"node " + std::to_string(c) + " has more than one parent"};
        p = static_cast<int>(i);
      }
      if (auto f = node_pose(m.nodes[i], node_local[i])) return f;
    }
    // Single parents only, so a walk up either ends or loops; it may not take more steps than nodes.
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t steps = 0;
      // With 3 nodes a loop-free walk takes at most 2 steps, so a fourth one proves a loop.
      // Passing this lets world() and skeleton() walk upwards without a limit of their own.
      for (int n = node_parent[i]; n != -1; n = node_parent[static_cast<std::size_t>(n)])
        if (++steps > count) return Failure{"the node hierarchy has a loop"};
    }
    return std::nullopt;
  }

  // Multiplies each ancestor on the left up to the root, giving root * ... * parent * local. Needs
  // hierarchy() to have run.
  Mat4 world(int node) const {
    Mat4 w(1.0f);
    for (int n = node; n != -1; n = node_parent[static_cast<std::size_t>(n)]) w = to_matrix(node_local[static_cast<std::size_t>(n)]) * w;
    return w;
  }

  // Turns the skin's joints into out.joints with parents before children, and leaves node_joint
  // pointing into that new order.
  std::optional<Failure> skeleton(const tinygltf::Skin& skin) {
    if (skin.joints.empty()) return Failure{"the skin has no joints"};
    // primitive() narrows joint numbers to a byte, so k_max_joints must not exceed 256.
    if (skin.joints.size() > k_max_joints)
      return Failure{"the skin has " + std::to_string(skin.joints.size()) + " joints; the palette holds " + std::to_string(k_max_joints)};
    node_joint.assign(m.nodes.size(), -1);
    for (std::size_t i = 0; i < skin.joints.size(); ++i) {
      const int n = skin.joints[i];
      if (!in_range(n, m.nodes)) return Failure{"a joint of the skin names no node"};
      // node_joint has room for one joint per node, so a repeated node would overwrite its first
      // entry.
      if (node_joint[static_cast<std::size_t>(n)] != -1) return Failure{"a node is a joint of the skin twice"};
      node_joint[static_cast<std::size_t>(n)] = static_cast<int>(i);
    }
    // Identity is glTF's default when a skin brings no inverse bind matrices.
    std::vector<Mat4> inverse_bind(skin.joints.size(), Mat4(1.0f));
    if (skin.inverseBindMatrices >= 0) {
      View v;
      if (auto f = view_of(m, skin.inverseBindMatrices, "inverse bind matrices", v)) return f;
      // More matrices than joints are accepted and the surplus ignored; fewer would leave joints
      // without one.
      if (v.components != 16 || v.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT || v.count < skin.joints.size())
        return Failure{"inverse bind matrices: expected a float MAT4 per joint"};
      for (std::size_t j = 0; j < skin.joints.size(); ++j) {
        Mat4 mat;
        for (std::size_t k = 0; k < 16; ++k) {
          const float x = v.get(j, k);
          if (!finite(x)) return Failure{"inverse bind matrices: not finite"};
          glm::value_ptr(mat)[k] = x;
        }
        inverse_bind[j] = mirror(mat);
      }
    }
    // Depth among joints, for a parents-first order; root joints must share the node they hang under.
    const std::size_t count = skin.joints.size();
    std::vector<int> depth(count, 0), parent(count, -1);
    std::optional<int> base_node;
    for (std::size_t j = 0; j < count; ++j) {
      const int node = skin.joints[j];
      const int up = node_parent[static_cast<std::size_t>(node)];
      if (up != -1 && node_joint[static_cast<std::size_t>(up)] != -1) {
        parent[j] = node_joint[static_cast<std::size_t>(up)];
        // Counts the joints above this one: in a chain hips, spine, head the depths are 0, 1 and
        // 2.
        for (int n = up; n != -1 && node_joint[static_cast<std::size_t>(n)] != -1; n = node_parent[static_cast<std::size_t>(n)]) ++depth[j];
        continue;
      }
      // The direct parent is no joint, so a joint further up would mean a plain node sits between
      // two joints. Its transform would have no place in the skeleton, hence the error.
      for (int n = up; n != -1; n = node_parent[static_cast<std::size_t>(n)])
        if (node_joint[static_cast<std::size_t>(n)] != -1) return Failure{"joint \"" + m.nodes[static_cast<std::size_t>(node)].name + "\" hangs under a node outside the skin"};
      // An optional, because -1 is a real answer (the roots have no parent) and must differ from
      // "no root joint seen yet".
      if (base_node && *base_node != up) return Failure{"the skin's root joints hang under different nodes"};
      base_node = up;
    }
    std::vector<std::size_t> order(count);
    for (std::size_t j = 0; j < count; ++j) order[j] = j;
    // For skin order head, hips, spine the depths are 2, 0, 1 and order becomes 1, 2, 0. Being
    // stable, the sort keeps the skin's order among joints of equal depth.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depth[a] < depth[b]; });
    std::vector<int> new_index(count);
    // The reverse of order, from skin index to new index: in that example head goes to 2, hips to
    // 0 and spine to 1.
    for (std::size_t k = 0; k < count; ++k) new_index[order[k]] = static_cast<int>(k);
    out.joints.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t j = order[k];
      SkeletonJoint& joint = out.joints[k];
      const auto node = static_cast<std::size_t>(skin.joints[j]);
      joint.name = m.nodes[node].name;
      // A parent is one level shallower than its child, so its new index is below k.
      joint.parent = parent[j] == -1 ? -1 : new_index[static_cast<std::size_t>(parent[j])];
      joint.rest = node_local[node];
      joint.inverse_bind = inverse_bind[j];
    }
    // From here on node_joint holds new indices, no longer skin indices; run() and clip() count on
    // that.
    for (std::size_t n = 0; n < node_joint.size(); ++n)
      if (node_joint[n] != -1) node_joint[n] = new_index[static_cast<std::size_t>(node_joint[n])];
    // Carries the transform of the plain nodes above the root joints. It can be fixed at load time
    // because clip() skips channels that move nodes outside the skin.
    out.skeleton_base = base_node && *base_node != -1 ? world(*base_node) : Mat4(1.0f);
    return std::nullopt;
  }

  // Appends one primitive's vertices and triangles to the shared mesh, checking each value as it
  // is copied.
  std::optional<Failure> primitive(const tinygltf::Primitive& p) {
    // -1 is a mode left unset, which glTF defines as triangles.
    if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) return Failure{"only triangle primitives are supported"};
    // -1 for a missing attribute. view_of refuses that index, which is how POSITION, JOINTS_0 and
    // WEIGHTS_0 become mandatory.
    auto attribute = [&p](const char* name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? -1 : it->second;
    };
    if (attribute("JOINTS_1") != -1 || attribute("WEIGHTS_1") != -1)
      return Failure{"more than " + std::to_string(k_max_influences) + " joint influences per vertex"};
    View pos, nor, col, uv, jnt, wgt;
    if (auto f = view_of(m, attribute("POSITION"), "POSITION", pos)) return f;
    if (pos.components != 3 || pos.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT) return Failure{"POSITION: expected float VEC3"};
    if (auto f = view_of(m, attribute("JOINTS_0"), "JOINTS_0", jnt)) return f;
    if (auto f = view_of(m, attribute("WEIGHTS_0"), "WEIGHTS_0", wgt)) return f;
    if (jnt.components != 4 || (jnt.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && jnt.component_type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT))
      return Failure{"JOINTS_0: expected unsigned byte or short VEC4"};
    if (wgt.components != 4 || wgt.component_type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) return Failure{"WEIGHTS_0: expected VEC4"};
    const bool has_normals = attribute("NORMAL") != -1, has_colors = attribute("COLOR_0") != -1, has_uvs = attribute("TEXCOORD_0") != -1;
    if (has_normals) {
      if (auto f = view_of(m, attribute("NORMAL"), "NORMAL", nor)) return f;
      if (nor.components != 3 || nor.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT) return Failure{"NORMAL: expected float VEC3"};
    }
    if (has_colors) {
      if (auto f = view_of(m, attribute("COLOR_0"), "COLOR_0", col)) return f;
      // Plain integers would give colours up to 255 or 65535; only normalised ones land between 0
      // and 1.
      if (col.components < 3 || col.components > 4 || (col.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT && !col.normalized))
        return Failure{"COLOR_0: expected VEC3 or VEC4 of floats or normalised integers"};
    }
    if (has_uvs) {
      if (auto f = view_of(m, attribute("TEXCOORD_0"), "TEXCOORD_0", uv)) return f;
      if (uv.components != 2 || (uv.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT && !uv.normalized))
        return Failure{"TEXCOORD_0: expected VEC2 of floats or normalised integers"};
    }
    const std::size_t n = pos.count;
    // The loop below reads every attribute at the same i, so each one must have as many elements
    // as POSITION.
    for (const View* v : {&jnt, &wgt})
      if (v->count != n) return Failure{"vertex attributes differ in count"};
    if ((has_normals && nor.count != n) || (has_colors && col.count != n) || (has_uvs && uv.count != n))
      return Failure{"vertex attributes differ in count"};
    SkinnedMesh& mesh = out.mesh;
    // A primitive's indices count from its own first vertex; adding base moves them to its place
    // in the combined mesh.
    const std::size_t base = mesh.positions.size();
    if (base + n > std::numeric_limits<std::uint32_t>::max()) return Failure{"too many vertices"};
    const std::size_t joint_count = out.joints.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 position = mirror(Vec3(pos.vec(i)));
      if (!finite(position)) return Failure{"POSITION: not finite"};
      mesh.positions.push_back(position);
      // Missing normals become zero vectors, so the normals array stays as long as the positions;
      // colours and uvs are filled in likewise.
      const Vec3 normal = has_normals ? mirror(Vec3(nor.vec(i))) : Vec3(0.0f);
      if (!finite(normal)) return Failure{"NORMAL: not finite"};
      mesh.normals.push_back(normal);
      Vec4 c = has_colors ? col.vec(i) : Vec4(1.0f);
      if (has_colors && col.components == 3) c.w = 1.0f;
      if (!finite(c)) return Failure{"COLOR_0: not finite"};
      mesh.colors.push_back(c);
      const Vec2 t = has_uvs ? Vec2(uv.vec(i)) : Vec2(0.0f);
      if (!finite(t.x) || !finite(t.y)) return Failure{"TEXCOORD_0: not finite"};
      mesh.uvs.push_back(t);
      const Vec4 w = wgt.vec(i);
      std::array<std::uint8_t, k_max_influences> joints{};
      for (std::size_t k = 0; k < k_max_influences; ++k) {
        const float wk = w[static_cast<int>(k)];
        if (!finite(wk) || wk < 0.0f) return Failure{"WEIGHTS_0: vertex " + std::to_string(i) + " has a negative or non-finite weight"};
        const std::uint32_t j = jnt.get_uint(i, k);
        // An unused slot may hold any joint number. With weight 0 it is let through and stays at
        // joint 0, where it has no effect; with a real weight it is an error.
        if (j >= joint_count) {
          if (wk > 0.0f) return Failure{"JOINTS_0: vertex " + std::to_string(i) + " names joint " + std::to_string(j) + " of " + std::to_string(joint_count)};
          continue;
        }
        // The skin's joint index to the parents-first order.
        joints[k] = static_cast<std::uint8_t>(skin_to_joint[j]);
      }
      mesh.joints.push_back(joints);
      mesh.weights.push_back(w);
    }
    if (p.indices >= 0) {
      View idx;
      if (auto f = view_of(m, p.indices, "indices", idx)) return f;
      // Leaves just the unsigned types that get_uint can read.
      if (idx.components != 1 || idx.component_type == TINYGLTF_COMPONENT_TYPE_FLOAT || idx.component_type == TINYGLTF_COMPONENT_TYPE_BYTE ||
          idx.component_type == TINYGLTF_COMPONENT_TYPE_SHORT)
        return Failure{"indices: expected unsigned scalars"};
      if (idx.count % 3 != 0) return Failure{"indices: not a whole number of triangles"};
      for (std::size_t i = 0; i < idx.count; i += 3) {
        std::uint32_t tri[3];
        for (std::size_t k = 0; k < 3; ++k) {
          tri[k] = idx.get_uint(i + k, 0);
          // Compared with this primitive's own vertex count, so a triangle cannot reach into
          // another primitive's vertices.
          if (tri[k] >= n) return Failure{"indices: index " + std::to_string(tri[k]) + " past " + std::to_string(n) + " vertices"};
        }
        // Mirrored, so the winding turns round.
        mesh.indices.insert(mesh.indices.end(), {static_cast<std::uint32_t>(base + tri[0]), static_cast<std::uint32_t>(base + tri[2]),
                                                 static_cast<std::uint32_t>(base + tri[1])});
      }
    } else {
      if (n % 3 != 0) return Failure{"POSITION: not a whole number of triangles"};
      // Without indices each three vertices in a row form a triangle, with the same swap for the
      // mirroring: with base 10 the first one is 10, 12, 11.
      for (std::size_t i = 0; i < n; i += 3)
        mesh.indices.insert(mesh.indices.end(), {static_cast<std::uint32_t>(base + i), static_cast<std::uint32_t>(base + i + 2),
                                                 static_cast<std::uint32_t>(base + i + 1)});
    }
    return std::nullopt;
  }

  // Converts one animation, keeping the channels that move the skin's joints. The values are
  // mirrored like the rest poses, so both share one frame.
  std::optional<Failure> clip(const tinygltf::Animation& a, std::size_t index) {
    SkinClip c;
    c.name = a.name.empty() ? "clip" + std::to_string(index) : a.name;
    for (const tinygltf::AnimationChannel& ch : a.channels) {
      if (!in_range(ch.sampler, a.samplers)) return Failure{"clip \"" + c.name + "\": a channel names no sampler"};
      const tinygltf::AnimationSampler& s = a.samplers[static_cast<std::size_t>(ch.sampler)];
      // Such samplers store three values per key (two tangents and the value), which the
      // one-value-per-key copy below cannot take.
      if (s.interpolation == "CUBICSPLINE") return Failure{"clip \"" + c.name + "\": cubic-spline keys are not supported"};
      // An empty string is accepted and treated as linear, the default in glTF.
      if (!s.interpolation.empty() && s.interpolation != "LINEAR" && s.interpolation != "STEP")
        return Failure{"clip \"" + c.name + "\": unknown interpolation \"" + s.interpolation + "\""};
      // Movement of nodes outside the skin is skipped, not refused. The sampler checks above still
      // apply to such channels.
      if (!in_range(ch.target_node, m.nodes) || node_joint[static_cast<std::size_t>(ch.target_node)] == -1) continue;
      ClipChannel out_ch;
      std::size_t want = 3;
      if (ch.target_path == "translation") out_ch.target = KeyTarget::translation;
      else if (ch.target_path == "rotation") out_ch.target = KeyTarget::rotation, want = 4;
      else if (ch.target_path == "scale") out_ch.target = KeyTarget::scale;
      else continue;  // morph weights
      out_ch.joint = static_cast<std::uint16_t>(node_joint[static_cast<std::size_t>(ch.target_node)]);
      out_ch.interpolation = s.interpolation == "STEP" ? KeyInterpolation::step : KeyInterpolation::linear;
      View in, val;
      if (auto f = view_of(m, s.input, "clip key times", in)) return Failure{"clip \"" + c.name + "\": " + f->reason};
      if (auto f = view_of(m, s.output, "clip key values", val)) return Failure{"clip \"" + c.name + "\": " + f->reason};
      if (in.components != 1 || in.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT || in.count == 0)
        return Failure{"clip \"" + c.name + "\": key times must be at least one float"};
      // Rotations may also come as normalised integers; translation and scale must be floats.
      if (val.components != want || val.count != in.count || (val.component_type != TINYGLTF_COMPONENT_TYPE_FLOAT && !(want == 4 && val.normalized)))
        return Failure{"clip \"" + c.name + "\": key values do not match the key times or the property"};
      float last = 0.0f;
      for (std::size_t i = 0; i < in.count; ++i) {
        const float t = in.get(i, 0);
        // Equal neighbouring times are allowed, only going backwards is refused.
        if (!finite(t) || t < 0.0f || (i > 0 && t < last)) return Failure{"clip \"" + c.name + "\": key times must be finite, non-negative and in order"};
        last = t;
        out_ch.times.push_back(t);
        Vec4 v = val.vec(i);
        if (!finite(v)) return Failure{"clip \"" + c.name + "\": key values are not finite"};
        if (want == 4) {
          // The key is x, y, z, w in the file and goes back into the Vec4 in that order; only
          // Quat's constructor wants w first.
          const Quat q = mirror(normalized(Quat(v.w, v.x, v.y, v.z)));
          v = Vec4(q.x, q.y, q.z, q.w);
        } else if (out_ch.target == KeyTarget::translation) {
          v = Vec4(mirror(Vec3(v)), 0.0f);
        }
        out_ch.values.push_back(v);
      }
      // The clip lasts until the latest final key among its channels.
      c.duration = std::max(c.duration, last);
      c.channels.push_back(std::move(out_ch));
    }
    c.index_keys();
    // A clip is added even when all its channels were skipped, so clip i still matches animation i
    // of the file.
    out.clips.push_back(std::move(c));
    return std::nullopt;
  }

  // From the skin's joint numbering, used by JOINTS_0, to out.joints. Filled by run() after
  // skeleton() and before the first primitive().
  std::vector<int> skin_to_joint;

  std::optional<Failure> run() {
    if (auto f = hierarchy()) return f;
    int mesh_node = -1;
    // The first node with both a mesh and a skin is the one loaded; further skinned meshes in the
    // file are ignored.
    for (std::size_t i = 0; i < m.nodes.size() && mesh_node == -1; ++i)
      if (m.nodes[i].mesh >= 0 && m.nodes[i].skin >= 0) mesh_node = static_cast<int>(i);
    if (mesh_node == -1) return Failure{"no skinned mesh"};
    const tinygltf::Node& node = m.nodes[static_cast<std::size_t>(mesh_node)];
    if (!in_range(node.mesh, m.meshes) || !in_range(node.skin, m.skins)) return Failure{"the mesh node names no mesh or no skin"};
    const tinygltf::Skin& skin = m.skins[static_cast<std::size_t>(node.skin)];
    if (auto f = skeleton(skin)) return f;
    skin_to_joint.resize(skin.joints.size());
    // Goes through the node, as skeleton() has just moved node_joint to the new order.
    for (std::size_t j = 0; j < skin.joints.size(); ++j) skin_to_joint[j] = node_joint[static_cast<std::size_t>(skin.joints[j])];
    const tinygltf::Mesh& mesh = m.meshes[static_cast<std::size_t>(node.mesh)];
    if (mesh.primitives.empty()) return Failure{"the mesh has no primitives"};
    for (const tinygltf::Primitive& p : mesh.primitives)
      if (auto f = primitive(p)) return f;
    for (std::size_t i = 0; i < m.animations.size(); ++i)
      if (auto f = clip(m.animations[i], i)) return f;
    return std::nullopt;
  }
};

// Reports success without decoding anything, so images in the file neither fail the load nor cost
// time.
bool no_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) { return true; }
bool no_file_exists(const std::string&, void*) { return false; }
std::string no_expand(const std::string& path, void*) { return path; }
// Refusing every read means a model has to carry its own buffers, and loading from memory never
// touches the disk.
bool no_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err != nullptr) *err += "external file \"" + path + "\" is not read; keep buffers inside the file";
  return false;
}
bool no_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) *err += "writing is not supported";
  return false;
}

}  // namespace

SkinnedModelResult load_skinned_model(std::span<const std::uint8_t> bytes, std::string_view name) {
  SkinnedModelResult result;
  const std::string file(name);
  if (bytes.size() > k_max_file_bytes) {
    result.error = file + ": larger than " + std::to_string(k_max_file_bytes >> 20) + " MB";
    return result;
  }
  tinygltf::TinyGLTF reader;
  reader.SetImageLoader(no_image, nullptr);
  reader.SetFsCallbacks(tinygltf::FsCallbacks{no_file_exists, no_expand, no_read, no_write, nullptr});
  tinygltf::Model model;
  std::string err, warn;
  bool ok = false;
  try {
    // Binary glTF starts with these four bytes; anything else is parsed as JSON text. The size
    // test comes first so that a shorter input is not read past its end.
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    if (binary) {
      ok = reader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()), "");
    } else {
      const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      ok = reader.LoadASCIIFromString(&model, &err, &warn, text.data(), static_cast<unsigned int>(text.size()), "");
    }
  } catch (const std::exception& e) {
    err = e.what();
    ok = false;
  } catch (...) {
    err = "the parser gave up";
    ok = false;
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    // The parser's message goes in brackets, with trailing newlines and spaces trimmed above so
    // that the error stays tidy.
    result.error = file + ": not a readable glTF file" + (err.empty() ? std::string() : " (" + err + ")");
    return result;
  }
  // The braces follow the member order of Loader. It refers to model, which therefore has to stay
  // alive until run() is done.
  Loader loader{model, {}, {}, {}, {}, {}};
  if (auto f = loader.run()) {
    result.error = file + ": " + f->reason;
    return result;
  }
  // Reached only on success; on an error the result keeps its default model next to the message.
  result.model = std::move(loader.out);
  return result;
}

SkinnedModelResult load_skinned_model(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {{}, path + ": cannot be opened"};
  std::vector<std::uint8_t> bytes;
  char chunk[65536];
  // The last, short read fails but still delivers bytes, which gcount() reveals. A file of 70000
  // bytes comes as 65536, then 4464, and the next read gives 0 and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // Tested after each chunk, so an oversized file is given up at most one chunk past the limit
    // instead of being read whole.
    if (bytes.size() > k_max_file_bytes) return {{}, path + ": larger than " + std::to_string(k_max_file_bytes >> 20) + " MB"};
  }
  return load_skinned_model(std::span<const std::uint8_t>(bytes), path);
}

}  // namespace hv

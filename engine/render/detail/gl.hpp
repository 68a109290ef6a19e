#pragma once
// OpenGL helpers for the renderer's .cpp files: owning handles, shader programs, textures.
// Everything here needs the renderer's context to be current.

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/math.hpp"
#include "engine/core/result.hpp"

namespace hv::gl {

enum class Kind : std::uint8_t { buffer, vertex_array, texture, framebuffer, renderbuffer, program };

/// An owned GL object name, deleted with its owner.
class Handle {
public:
  Handle() = default;
  Handle(Kind kind, GLuint id) : m_id(id), m_kind(kind) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : m_id(std::exchange(other.m_id, 0)), m_kind(other.m_kind) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      m_id = std::exchange(other.m_id, 0);
      m_kind = other.m_kind;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  GLuint id() const { return m_id; }
  explicit operator bool() const { return m_id != 0; }
  void reset();

private:
  GLuint m_id = 0;
  Kind m_kind = Kind::buffer;
};

Handle make_buffer();
Handle make_vertex_array();
Handle make_texture();
Handle make_framebuffer();
Handle make_renderbuffer();

/// A linked program, or the compiler's log when it does not build.
Result<Handle> make_program(std::string_view name, std::string_view vertex, std::string_view fragment);
/// Moves a built program into `into`; the failure otherwise, with `into` left as it was.
inline Status take(Handle& into, Result<Handle> made) {
  if (!made) return made.error();
  into = std::move(made).value();
  return {};
}

/// Uniform setters by location (−1 is ignored by GL).
inline void set(GLint at, float v) { glUniform1f(at, v); }
inline void set(GLint at, int v) { glUniform1i(at, v); }
inline void set(GLint at, Vec2 v) { glUniform2f(at, v.x, v.y); }
inline void set(GLint at, Vec3 v) { glUniform3f(at, v.x, v.y, v.z); }
inline void set(GLint at, Vec4 v) { glUniform4f(at, v.x, v.y, v.z, v.w); }
void set(GLint at, const Mat4& m);
void set(GLint at, const glm::mat3& m);

/// Byte offset into a bound buffer, as the attribute calls take it.
inline const void* offset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

/// An RGBA8 texture with mipmaps and repeat wrapping (or clamping), from rows bottom first.
Handle make_rgba_texture(int width, int height, const std::uint8_t* rgba, bool repeat, bool mipmaps);

}  // namespace hv::gl

/*
 * Creates, fills and deletes the GL objects the renderer owns. The make functions wrap a fresh GL
 * name in a Handle, whose reset picks the delete call that fits its kind. make_program compiles
 * both stages, links them and hands back either the program or the driver's log as an error,
 * freeing what it had created on the way.
 */
#include "engine/render/detail/gl.hpp"

#include <glm/gtc/type_ptr.hpp>

#include <vector>

namespace hv::gl {

void Handle::reset() {
  // Name 0 marks an empty or moved-from handle; returning here lets such a handle be destroyed
  // without touching GL.
  if (m_id == 0) return;
  switch (m_kind) {
    case Kind::buffer: glDeleteBuffers(1, &m_id); break;
    case Kind::vertex_array: glDeleteVertexArrays(1, &m_id); break;
    case Kind::texture: glDeleteTextures(1, &m_id); break;
    case Kind::framebuffer: glDeleteFramebuffers(1, &m_id); break;
    case Kind::renderbuffer: glDeleteRenderbuffers(1, &m_id); break;
    case Kind::program: glDeleteProgram(m_id); break;
  }
  m_id = 0;
}

Handle make_buffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return {Kind::buffer, id};
}
Handle make_vertex_array() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return {Kind::vertex_array, id};
}
Handle make_texture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return {Kind::texture, id};
}
Handle make_framebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  return {Kind::framebuffer, id};
}
Handle make_renderbuffer() {
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  return {Kind::renderbuffer, id};
}

namespace {

GLuint compile(GLenum stage, std::string_view source, std::string& log) {
  const GLuint shader = glCreateShader(stage);
  // A string_view need not end in a zero byte, so the length is passed along with the pointer.
  const char* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint size = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &size);
    // At least one zero byte is allocated, so the buffer reads as an empty string even when the
    // driver reports no log.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    glGetShaderInfoLog(shader, size, nullptr, buffer.data());
    log = buffer.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

Result<Handle> make_program(std::string_view name, std::string_view vertex, std::string_view fragment) {
  std::string log;
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, log);
  if (vs == 0) {
    return Error(std::string(name) + " vertex shader: " + log);
  }
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, log);
  if (fs == 0) {
    glDeleteShader(vs);
    return Error(std::string(name) + " fragment shader: " + log);
  }
  // From here the handle owns the program, so the failed-link return below deletes it.
  Handle program(Kind::program, glCreateProgram());
  glAttachShader(program.id(), vs);
  glAttachShader(program.id(), fs);
  glLinkProgram(program.id());
  // GL only flags an attached shader for deletion; it goes when the program does.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program.id(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint size = 0;
    glGetProgramiv(program.id(), GL_INFO_LOG_LENGTH, &size);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    glGetProgramInfoLog(program.id(), size, nullptr, buffer.data());
    return Error(std::string(name) + " program: " + buffer.data());
  }
  return program;
}

void set(GLint at, const Mat4& m) { glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(m)); }
void set(GLint at, const glm::mat3& m) { glUniformMatrix3fv(at, 1, GL_FALSE, glm::value_ptr(m)); }

// Leaves the new texture bound to the active unit and the unpack alignment at 1.
Handle make_rgba_texture(int width, int height, const std::uint8_t* rgba, bool repeat, bool mipmaps) {
  Handle texture = make_texture();
  glBindTexture(GL_TEXTURE_2D, texture.id());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A mipmap filter on a texture without mipmaps would make it incomplete, so the filter follows
  // the flag.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  return texture;
}

}  // namespace hv::gl

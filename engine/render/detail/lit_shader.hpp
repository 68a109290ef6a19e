#pragma once
// Renderer-internal: the lit pass's shading, one source for the rigid and the skinned meshes so
// they always light alike.
//
// Sun, sky and ground light are worked out per vertex: the world is low-poly and flat-faced, so a
// vertex's light is its face's, and a software rasteriser pays for every instruction per pixel
// (about thirty times more pixels than vertices at 720 rows). What stays per pixel is what varies
// across a face: the texture, the shadow map's filtered look-up and the fog's distance.

namespace hv::detail {

// Vertex-stage lighting; the including shader supplies `#version` and calls `light_vertex`.
inline constexpr const char* k_lit_vertex_lighting = R"(
uniform mat4 u_light_view_proj;
uniform bool u_unlit;
uniform float u_smoothness;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform float u_shadow_strength;
uniform bool u_shadows;
uniform vec3 u_camera;
out vec3 v_world;
out vec4 v_base;    // what the pixel shows in full shadow; alpha is the albedo's
out vec3 v_sunlit;  // added in proportion to the shadow map's light
out vec3 v_shadow;  // the point in the shadow map: texel coordinates and depth
void light_vertex(vec3 world, vec3 n, vec4 albedo) {
  v_world = world;
  // Looking the shadow up a little off the surface keeps it from shadowing itself; the light's
  // projection is orthographic, so its w is 1.
  v_shadow = (u_light_view_proj * vec4(world + n * 0.04, 1.0)).xyz * 0.5 + 0.5;
  if (u_unlit) {
    v_base = albedo;
    v_sunlit = vec3(0.0);
    return;
  }
  vec3 to_light = -u_light_dir;
  float diffuse = max(dot(n, to_light), 0.0);
  vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5) * 0.7;
  vec3 half_way = normalize(to_light + normalize(u_camera - world));
  float specular = pow(max(dot(n, half_way), 0.0), mix(8.0, 96.0, u_smoothness)) * u_smoothness * 0.6 * step(0.0001, diffuse);
  vec3 sun = albedo.rgb * u_light_color * diffuse + u_light_color * specular;
  // Shadow strength s: a shadowed pixel keeps 1 - s of the sun.
  float strength = u_shadows ? u_shadow_strength : 0.0;
  v_base = vec4(albedo.rgb * ambient + sun * (1.0 - strength), albedo.a);
  v_sunlit = sun * strength;
}
)";

inline constexpr const char* k_lit_fs = R"(#version 330 core
in vec3 v_world;
in vec2 v_uv;
in vec4 v_base;
in vec3 v_sunlit;
in vec3 v_shadow;
uniform sampler2D u_texture;
uniform bool u_textured;
uniform sampler2DShadow u_shadow_map;
uniform bool u_shadows;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
uniform bool u_fog_on;
out vec4 o_color;

void main() {
  // One bilinear compare is a 2 x 2 filter. Past the map (the far half of the view) nothing is
  // looked up: the rasteriser skips the fetch where a whole block of pixels lies outside.
  float light = 1.0;
  if (u_shadows && all(lessThan(abs(v_shadow.xy - 0.5), vec2(0.5))))
    light = texture(u_shadow_map, vec3(v_shadow.xy, min(v_shadow.z - 0.0015, 1.0)));
  vec4 color = vec4(v_base.rgb + v_sunlit * light, v_base.a);
  if (u_textured) color *= texture(u_texture, v_uv);
  if (u_fog_on) {
    float f = clamp((length(v_world - u_camera) - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
    color.rgb = mix(color.rgb, u_fog_color, f);
  }
  o_color = color;
}
)";

}  // namespace hv::detail

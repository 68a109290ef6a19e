#pragma once
// Renderer-internal: the lit pass's fragment shading (sun, sky and ground light, the shadow map's
// filtered look-up), one source for the rigid and the skinned meshes so they always light alike.

namespace hv::detail {

inline constexpr const char* k_lit_fs = R"(#version 330 core
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_light;
uniform sampler2D u_texture;
uniform bool u_textured;
uniform bool u_unlit;
uniform float u_smoothness;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_sky;
uniform vec3 u_ground;
uniform sampler2DShadow u_shadow_map;
uniform float u_shadow_strength;
uniform bool u_shadows;
uniform float u_soft;
uniform vec3 u_camera;
uniform vec3 u_fog_color;
uniform vec2 u_fog;
uniform bool u_fog_on;
out vec4 o_color;

float lit_fraction() {
  if (!u_shadows) return 1.0;
  vec3 p = v_light.xyz / v_light.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
  // Four bilinear compares (each already a 2 x 2 filter) cover the same 3 x 3 texels as nine taps.
  vec2 texel = u_soft / vec2(textureSize(u_shadow_map, 0));
  float sum = 0.0;
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y) sum += texture(u_shadow_map, vec3(p.xy + (vec2(x, y) - 0.5) * texel, p.z - 0.0015));
  return sum / 4.0;
}

void main() {
  vec4 albedo = v_color;
  if (u_textured) albedo *= texture(u_texture, v_uv);
  vec3 color = albedo.rgb;
  if (!u_unlit) {
    vec3 n = normalize(v_normal);
    if (!gl_FrontFacing) n = -n;
    vec3 to_light = -u_light_dir;
    float diffuse = max(dot(n, to_light), 0.0);
    float shadow = mix(1.0, lit_fraction(), u_shadow_strength);
    vec3 ambient = mix(u_ground, u_sky, n.y * 0.5 + 0.5) * 0.7;
    vec3 view = normalize(u_camera - v_world);
    vec3 half_way = normalize(to_light + view);
    float specular = pow(max(dot(n, half_way), 0.0), mix(8.0, 96.0, u_smoothness)) * u_smoothness * 0.6;
    color = albedo.rgb * (ambient + u_light_color * diffuse * shadow) + u_light_color * specular * shadow * step(0.0, diffuse);
  }
  if (u_fog_on) {
    float f = clamp((length(v_world - u_camera) - u_fog.x) / max(u_fog.y - u_fog.x, 0.001), 0.0, 1.0);
    color = mix(color, u_fog_color, f);
  }
  o_color = vec4(color, albedo.a);
}
)";

}  // namespace hv::detail

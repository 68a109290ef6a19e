#include "rabbit/third_person_user_control.hpp"

#include <vector>

#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/input/input.hpp"
#include "rabbit/third_person_character.hpp"

namespace {

constexpr std::string_view k_no_camera_warning =
    "Warning: no main camera found. Third person character needs a Camera tagged \"MainCamera\", for "
    "camera-relative controls.";

// The main camera as the character sees it: the first object tagged "MainCamera" with an enabled camera.
hv::GameObject* find_main_camera(const hv::World& world) {
  std::vector<hv::GameObject*> tagged;
  world.find_all_with_tag("MainCamera", tagged);
  for (hv::GameObject* candidate : tagged) {
    // By class name, so the rabbit does not link the renderer for one look-up at start.
    const hv::Component* camera = candidate->get_component("Camera");
    if (camera != nullptr && camera->is_active_and_enabled()) return candidate;
  }
  return nullptr;
}

constexpr char k_no_input[] = "ThirdPersonUserControl: no input system is attached; the rabbit reads no input";

// Input, or null with one warning per world.
hv::Input* input_of(const hv::World& world) {
  hv::Input* input = world.find_system<hv::Input>();
  if (input == nullptr && world.first_time(k_no_input)) hv::log_warning(k_no_input);
  return input;
}

}  // namespace

void ThirdPersonUserControl::start() {
  m_Cam = find_main_camera(world());
  if (m_Cam.is_null()) hv::log(hv::LogLevel::warning, k_no_camera_warning, game_object().name());
  m_Character = game_object().get_component<ThirdPersonCharacter>();
}

void ThirdPersonUserControl::update() {
  if (m_Jump) return;
  // A paused world takes no game input: a press made on the pause screen must not jump on resume.
  if (world().time().time_scale() == 0.0f) return;
  if (const hv::Input* input = input_of(world())) m_Jump = input->get_button_down("Jump");
}

void ThirdPersonUserControl::fixed_update() {
  float h = 0.0f, v = 0.0f;
  bool crouch = false;
  if (const hv::Input* input = input_of(world())) {
    h = input->get_axis("Horizontal");
    v = input->get_axis("Vertical");
    crouch = input->get_key(hv::Key::c) || input->get_button("Crouch");  // C, or the pad's B
  }
  if (const hv::GameObject* cam = m_Cam.get()) {
    const hv::Transform& t = cam->transform();
    m_CamForward = hv::normalized_or_zero(t.forward() * hv::Vec3(1.0f, 0.0f, 1.0f));
    m_Move = v * m_CamForward + h * t.right();
  } else {
    m_Move = v * hv::k_forward + h * hv::k_right;
  }
  if (ThirdPersonCharacter* character = m_Character.get()) character->Move(m_Move, crouch, m_Jump);
  m_Jump = false;
}

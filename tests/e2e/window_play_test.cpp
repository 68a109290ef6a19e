// Scene 1 played in a window (offscreen) the way a person plays it with a keyboard, a mouse and a
// stick: the hero is drawn as a rabbit model that faces where it walks, the mouse turns the view and
// a move then goes the new way, and the pause screen stops a fight.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "cameras/orbit_camera.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "levelflow/play_code.hpp"
#include "savekeys/keys.hpp"
#include "window_fixture.hpp"

namespace window_test {
namespace {

constexpr std::string_view k_parts[] = {"Rabbit/Model/Body", "Rabbit/Model/Body/Head", "Rabbit/Model/Body/ForeLegL",
                                        "Rabbit/Model/Body/ForeLegR", "Rabbit/Model/Body/HindLegL",
                                        "Rabbit/Model/Body/HindLegR"};

class WindowedPlay : public WindowedGame {
protected:
  void play_level(int level) {
    keys::write(host->store(), keys::level, level);
    start(1);
    input = world().find_system<hv::Input>();
    ASSERT_NE(input, nullptr);
    world().step_frames(3);
    // Enter closes the objective message, as a person at a keyboard would.
    press(hv::Key::return_key);
    world().step_frames(3);
    ASSERT_TRUE(object("Canvas/Screen0_PlayView").active_in_hierarchy());
  }
  void press(hv::Key key) {
    input->feed_key(key, true);
    world().step();
    input->feed_key(key, false);
    world().step();
  }
  hv::Vec2 on_screen(hv::Vec3 p) {
    const hv::Camera* cam = hv::Camera::main(world());
    const hv::Vec3 s = cam->world_to_screen_point(p, hv::Vec2(k_width, k_height));
    return {s.x, s.y};
  }
  static float yaw_of(hv::Vec3 v) { return std::atan2(v.x, v.z) * 180.0f / 3.14159265f; }
  static float angle_between(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180.0f ? 360.0f - d : d;
  }

  hv::Input* input = nullptr;
};

TEST_F(WindowedPlay, TheHeroIsARabbitModelInItsSkinNotACapsuleAndFacesWhereItWalks) {
  play_level(0);
  hv::GameObject& rabbit = object("Rabbit");
  const auto* own = rabbit.get_component<hv::MeshRenderer>();
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->is_active_and_enabled()) << "the rabbit's own renderer would draw over its model";
  // The skinned rabbit shows, tinted by the skin; the part rig still poses its parts but hides them.
  const auto* model = object("Rabbit/Skin").get_component<hv::SkinnedMeshRenderer>();
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(model->is_active_and_enabled());
  ASSERT_NE(model->skinned_model(), nullptr) << "rabbit.glb did not load";
  EXPECT_EQ(hv::Vec3(model->color), hv::Vec3(own->material()->color)) << "the model does not wear the rabbit's skin";
  for (std::string_view path : k_parts) {
    const auto* r = object(path).get_component<hv::MeshRenderer>();
    ASSERT_NE(r, nullptr) << path;
    EXPECT_FALSE(r->is_active_and_enabled()) << path << " would draw over the model";
  }

  // Walk right across the screen on the stick.
  input->feed_gamepad_axis(hv::GamepadAxis::left_x, 1.0f);
  world().step_frames(90);
  input->feed_gamepad_axis(hv::GamepadAxis::left_x, 0.0f);
  world().step_frames(2);
  const hv::Pixels p = shot("hero_walked_right");
  expect_not_blank(p);
  const hv::Vec3 cam_right = hv::Camera::main(world())->transform().right();
  EXPECT_LT(angle_between(yaw_of(rabbit.transform().forward()), yaw_of(cam_right)), 12.0f);

  // Drawn: the head sits to the right of the tail on screen, and both show the skin, not grass.
  ASSERT_NE(model->joint("head"), nullptr);
  ASSERT_NE(model->joint("tail"), nullptr);
  const hv::Vec2 head = on_screen(model->joint("head")->transform().position());
  const hv::Vec2 tail = on_screen(model->joint("tail")->transform().position());
  EXPECT_GT(head.x, tail.x + 15.0f) << "head at " << head.x << ", tail at " << tail.x;
  const hv::Vec4 skin = own->material()->color;
  for (hv::Vec2 at : {head, tail}) {
    const hv::Vec4 c = p.at(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_GT(c.x, c.y - 0.05f) << "grass-green where the rabbit should be";  // fur is never greener than red
    EXPECT_TRUE(near(c, skin, 0.35f)) << "colour " << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(WindowedPlay, AMouseTurnChangesTheCameraYawAndTheStickThenWalksTheNewWay) {
  play_level(0);
  auto* rig = object("Main Camera").get_component<OrbitCamera>();
  ASSERT_NE(rig, nullptr);
  const float yaw_before = rig->yaw;
  // 400 pixels of mouse motion to the right, no button held.
  input->feed_mouse_motion(hv::Vec2(400.0f, 0.0f));
  world().step();
  const float turned = angle_between(rig->yaw, yaw_before);
  EXPECT_GT(turned, 30.0f);
  const hv::Vec3 cam_forward = hv::Camera::main(world())->transform().forward();
  EXPECT_LT(angle_between(yaw_of(cam_forward), rig->yaw), 0.5f);
  shot("after_mouse_turn");

  const hv::Vec3 start = object("Rabbit").transform().position();
  input->feed_key(hv::Key::w, true);
  world().step_frames(90);
  input->feed_key(hv::Key::w, false);
  const hv::Vec3 moved = object("Rabbit").transform().position() - start;
  ASSERT_GT(std::hypot(moved.x, moved.z), 1.0f);
  EXPECT_LT(angle_between(yaw_of(moved), rig->yaw), 15.0f);
}

TEST_F(WindowedPlay, ThePauseScreenStopsAFightUntilItIsLeft) {
  // Level 4: the spider, the turtle and the snake go for the rabbit and the clan member.
  play_level(4);
  std::vector<hv::Image*> bars;
  world().find_objects_of_type<hv::Image>(bars);
  std::erase_if(bars, [](const hv::Image* i) { return i->type != hv::ImageType::filled; });
  auto fills = [&bars] {
    std::vector<float> f;
    for (const hv::Image* b : bars) f.push_back(b->fill_amount());
    return f;
  };
  // Let the fight start: some health changes.
  const std::vector<float> at_start = fills();
  bool fighting = false;
  for (int i = 0; i < 60 * 30 && !fighting; i += 10) {
    world().step_frames(10);
    fighting = fills() != at_start;
  }
  ASSERT_TRUE(fighting) << "nobody was hurt in 30 s";

  press(hv::Key::escape);
  ASSERT_TRUE(object("Canvas/Screen1_Overlay").active_in_hierarchy());
  EXPECT_EQ(world().time().time_scale(), 0.0f);
  const std::vector<float> paused = fills();
  const hv::Vec3 rabbit_at = object("Rabbit").transform().position();
  input->feed_key(hv::Key::space, true);  // a jump pressed while paused is not kept for later
  world().step_frames(120);
  input->feed_key(hv::Key::space, false);
  shot("paused_fight");
  EXPECT_EQ(fills(), paused) << "health changed behind the pause screen";
  EXPECT_LT(glm::distance(object("Rabbit").transform().position(), rabbit_at), 1e-4f);

  press(hv::Key::escape);
  EXPECT_FALSE(object("Canvas/Screen1_Overlay").active_in_hierarchy());
  EXPECT_EQ(world().time().time_scale(), 1.0f);
  world().step_frames(10);
  EXPECT_LT(object("Rabbit").transform().position().y, rabbit_at.y + 0.3f) << "the paused press jumped";
}

}  // namespace
}  // namespace window_test

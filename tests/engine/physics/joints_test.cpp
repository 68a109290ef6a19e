// Joints hold bodies together: a swinging chain stays linked at its anchors.

#include "physics_fixture.hpp"

namespace hv::test {
namespace {

// Checks that joints keep bodies linked at their anchors while still allowing the motion they
// should. add_joint hides the joint type behind Joint, so one parameterised test can hang the same
// five-link chain from hinges or cone twists. Joints are set up through plain fields and built at
// the following step, so a test fills them in first, steps, and then measures drift with
// transform_point.
enum class Kind { hinge, cone_twist };

Joint& add_joint(GameObject& object, Kind kind) {
  if (kind == Kind::hinge) {
    auto& hinge = object.add_component<HingeJoint>();
    hinge.axis = k_forward;  // the chain swings in the xy plane
    return hinge;
  }
  auto& cone = object.add_component<ConeTwistJoint>();
  cone.axis = k_down;
  cone.swing_span1 = cone.swing_span2 = 60.0f;
  return cone;
}

class HangingChain : public ::testing::TestWithParam<Kind> {};

TEST_P(HangingChain, StaysLinkedAtItsAnchorsWhileItSwings) {
  PhysicsScene s;
  constexpr int links = 5;
  constexpr float top = 10.0f;
  std::vector<Rigidbody*> chain;
  for (int i = 0; i < links; ++i) {
    Rigidbody& link = s.body_box("Link", {0.0f, top - 0.5f - static_cast<float>(i), 0.0f}, {0.2f, 1.0f, 0.2f});
    Joint& joint = add_joint(link.game_object(), GetParam());
    joint.anchor = {0.0f, 0.5f, 0.0f};  // the top of the link
    // The first link has no partner, so its joint holds it to the world at (0, 10, 0). Centres
    // start at 9.5, 8.5 and so on, so neighbouring ends already meet when the joints are built.
    if (i > 0) joint.connected_body = chain.back();
    chain.push_back(&link);
  }
  EXPECT_FALSE(chain.front()->game_object().get_component<Joint>()->active()) << "built at the next step";
  chain.back()->set_velocity({6.0f, 0.0f, 0.0f});  // a kick to swing it
  s.fixed_steps(1);
  EXPECT_TRUE(chain.front()->game_object().get_component<Joint>()->active());

  float widest = 0.0f;
  for (int step = 0; step < 200; ++step) {
    s.fixed_steps(1);
    const Vec3 first_top = chain.front()->transform().transform_point({0.0f, 0.5f, 0.0f});
    ASSERT_LT(glm::distance(first_top, Vec3{0.0f, top, 0.0f}), 0.05f) << "step " << step;
    for (int i = 1; i < links; ++i) {
      const Vec3 upper_bottom = chain[static_cast<std::size_t>(i - 1)]->transform().transform_point({0.0f, -0.5f, 0.0f});
      const Vec3 lower_top = chain[static_cast<std::size_t>(i)]->transform().transform_point({0.0f, 0.5f, 0.0f});
      ASSERT_LT(glm::distance(upper_bottom, lower_top), 0.05f) << "link " << i << ", step " << step;
    }
    widest = std::max(widest, std::abs(chain.back()->transform().position().x));
  }
  // A chain frozen in place would pass the distance checks too, so the bottom link has to have
  // moved sideways.
  EXPECT_GT(widest, 0.5f) << "the chain did swing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, HangingChain, ::testing::Values(Kind::hinge, Kind::cone_twist),
                         [](const auto& param_info) { return param_info.param == Kind::hinge ? "Hinge" : "ConeTwist"; });

TEST(HingeJoint, TurnsOnlyAboutItsAxis) {
  PhysicsScene s;
  Rigidbody& door = s.body_box("Door", {0.5f, 1.0f, 0.0f}, {1.0f, 2.0f, 0.1f});
  door.use_gravity = false;
  auto& hinge = door.game_object().add_component<HingeJoint>();
  hinge.anchor = {-0.5f, 0.0f, 0.0f};
  hinge.axis = k_up;
  s.fixed_steps(1);
  // The push lands 0.5 to the side of and 0.5 above the door's centre, so its torque is (1, -1,
  // 0). The x part would tilt a free body; the hinge must take it up.
  door.add_force_at_position({0.0f, 0.0f, 2.0f}, {1.0f, 1.5f, 0.0f}, ForceMode::impulse);
  s.fixed_steps(20);
  const Vec3 up = door.transform().up();
  EXPECT_NEAR(up.y, 1.0f, 1e-3f) << "no tilt";
  EXPECT_GT(std::abs(door.transform().euler_angles().y - 0.0f), 5.0f) << "it swung about the hinge";
  EXPECT_NEAR(glm::distance(door.transform().transform_point(hinge.anchor), Vec3{0.0f, 1.0f, 0.0f}), 0.0f, 0.02f);
}

}  // namespace
}  // namespace hv::test

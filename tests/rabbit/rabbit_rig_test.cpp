// The hero's rig on real physics: each thing the controllers do shows as its own pose of the model,
// the parts wear the rabbit's skin, and the carry slot follows the head.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animation.hpp"
#include "engine/anim/skinned_mesh_renderer.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "rabbit/rabbit_rig.hpp"
#include "rabbit_fixture.hpp"

namespace {

using hv::Vec3;

// Builds a rabbit on the ground with a six-part model beneath it and hands the parts and the carry
// slot to a RabbitRig. The tests then drive the controllers or input, step the world, and read the
// result back from the rig and the transforms.
class HeroRig : public rabbit_test::RabbitWorld {
protected:
  void SetUp() override {
    ground();
    r = rabbit({0.0f, 0.02f, 0.0f});
    // Kept apart from the PartDefault material that part() hands out, so a part found wearing this
    // one must have been changed after it was built.
    skin = &material("Skin2");
    r.object->add_component<hv::MeshRenderer>().set_material(skin);
    hv::GameObject& model = spawn("Model", r.object->transform().position(), r.object);
    // The body comes first: head and legs are its children, and part() places each through its
    // parent's transform.
    body = &part("Body", {0.0f, 0.0f, 0.0f}, &model);
    head = &part("Head", {0.0f, 0.5f, 0.22f}, body);
    legs = {&part("ForeLegL", {-0.1f, 0.22f, 0.18f}, body), &part("ForeLegR", {0.1f, 0.22f, 0.18f}, body),
            &part("HindLegL", {-0.17f, 0.24f, -0.2f}, body), &part("HindLegR", {0.17f, 0.24f, -0.2f}, body)};
    rig = &r.object->add_component<RabbitRig>();
    rig->body = body;
    rig->head = head;
    rig->fore_left = legs[0];
    rig->fore_right = legs[1];
    rig->hind_left = legs[2];
    rig->hind_right = legs[3];
    rig->carry_slot = r.slot;
    fixed_steps(10);
  }
  // `local` is in the parent's space and is converted to a world position for spawn. The head's
  // {0, 0.5, 0.22} under an unrotated body at y 0.02 lands at y 0.52.
  hv::GameObject& part(std::string_view name, Vec3 local, hv::GameObject* parent) {
    hv::GameObject& o = spawn(name, parent->transform().transform_point(local), parent);
    o.add_component<hv::MeshRenderer>().set_material(&material("PartDefault"));
    return o;
  }
  hv::Material& material(const std::string& name) {
    // One material per name: a repeated name returns the asset already in the world, so all parts
    // share a single PartDefault.
    if (auto* m = world.find_asset<hv::Material>(name)) return *m;
    auto m = std::make_unique<hv::Material>();
    m->set_name(name);
    return static_cast<hv::Material&>(world.add_asset(std::move(m)));
  }
  // Where every part is, relative to the rabbit: one number list per moment.
  std::vector<float> posture() const {
    std::vector<float> out;
    for (const hv::GameObject* o : {body, head, legs[0], legs[1], legs[2], legs[3]}) {
      // The probe sits off the part's origin, so a part that only turns about its pivot still
      // changes the numbers: a quarter turn about x shifts one coordinate by 0.2. Measuring in the
      // rabbit's space keeps its travel over the ground out of the comparison.
      const Vec3 p = r.object->transform().inverse_transform_point(o->transform().transform_point({0.0f, -0.1f, 0.1f}));
      out.insert(out.end(), {p.x, p.y, p.z});
    }
    return out;
  }
  // Largest change in a single coordinate, not a sum over parts. Both lists must have the same
  // length, as two results of posture() do.
  static float difference(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
  }

  rabbit_test::Rabbit r;
  hv::Material* skin = nullptr;
  hv::GameObject* body = nullptr;
  hv::GameObject* head = nullptr;
  // Fore left, fore right, hind left, hind right; SetUp hands them to the rig by these indices.
  std::array<hv::GameObject*, 4> legs{};
  RabbitRig* rig = nullptr;
};

TEST_F(HeroRig, EveryPartWearsTheRabbitsSkin) {
  for (const hv::GameObject* o : {body, head, legs[0], legs[3]})
    EXPECT_EQ(o->get_component<hv::MeshRenderer>()->material(), skin) << o->name();
}

TEST_F(HeroRig, IdleWalkRunJumpCrouchEatAndBiteEachShowTheirOwnPose) {
  // `begin` starts the action, `end` releases it, and `seconds` is how long the world is stepped
  // between them.
  struct Case {
    const char* pose;
    std::function<void()> begin, end;
    float seconds;
  };
  const std::vector<Case> cases = {
      {"idle", [] {}, [] {}, 0.5f},
      {"walk", [&] { input.set_script_axis("Vertical", 1.0f); }, [&] { input.set_script_axis("Vertical", 0.0f); }, 0.6f},
      {"run",
       [&] {
         // Steered first (the stick is read from the next frame on), then the run control held.
         input.set_script_axis("Vertical", 1.0f);
         world.step(0.02f);
         r.character->Run_on();
       },
       [&] { input.set_script_axis("Vertical", 0.0f); }, 0.4f},
      {"jump", [&] { input.set_script_button("Jump", true); }, [&] { input.set_script_button("Jump", false); }, 0.25f},
      {"crouch", [&] { input.set_script_key(hv::Key::c, true); }, [&] { input.set_script_key(hv::Key::c, false); }, 0.5f},
      {"eat", [&] { r.scr->Eat_on(); }, [&] { r.scr->Eat_off(); }, 0.5f},
      {"bite", [&] { r.scr->Attack(); }, [&] { r.scr->Attackoff(); }, 0.3f},
  };
  // Holds one posture per case, in the order of `cases`, as long as every case showed its pose.
  std::vector<std::vector<float>> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pose);
    c.begin();
    std::vector<std::vector<float>> frames;
    bool shown = false;
    // Steps of 0.02 s: the jump's 0.25 s gives 13 of them, at t = 0 to 0.24.
    for (float t = 0.0f; t < c.seconds; t += 0.02f) {
      world.step(0.02f);
      // Frames in which the rig still reports another pose are left out, so a late start does not
      // fail the case as long as the pose appears within its time.
      if (rig->pose == c.pose) {
        shown = true;
        frames.push_back(posture());
      }
    }
    c.end();
    EXPECT_TRUE(shown) << "the rig showed " << rig->pose;
    // The last matching frame stands for the case, being the furthest from the change of pose.
    if (!frames.empty()) seen.push_back(frames.back());
    // Back to standing before the next case.
    for (int i = 0; i < 60; ++i) world.step(0.02f);
  }
  // Stops here if a pose never showed, since the loops below use one index for both `seen` and
  // `cases`.
  ASSERT_EQ(seen.size(), cases.size());
  for (std::size_t i = 0; i < seen.size(); ++i)
    for (std::size_t j = i + 1; j < seen.size(); ++j)
      EXPECT_GT(difference(seen[i], seen[j]), 0.02f) << cases[i].pose << " looks like " << cases[j].pose;
}

TEST_F(HeroRig, TheCarrySlotMovesWithTheHeadWhileEating) {
  // Taken in the rabbit's own space, so only movement of the slot relative to the rabbit counts.
  const Vec3 rest = r.object->transform().inverse_transform_point(r.slot->transform().position());
  r.scr->Eat_on();
  for (int i = 0; i < 30; ++i) world.step(0.02f);
  const Vec3 eating = r.object->transform().inverse_transform_point(r.slot->transform().position());
  EXPECT_LT(eating.y, rest.y - 0.03f) << "the mouth did not dip";
  r.scr->Eat_off();
  for (int i = 0; i < 60; ++i) world.step(0.02f);
  const Vec3 back = r.object->transform().inverse_transform_point(r.slot->transform().position());
  EXPECT_LT(glm::distance(back, rest), 0.08f);  // the idle look-around sways the head a little
}

// The skinned rabbit in place of the parts: the pose plays as the model's clip in the rabbit's skin,
// the parts are hidden, and the carry slot rides on the head bone.
TEST_F(HeroRig, WithASkinnedModelThePosePlaysAsItsClipAndTheSlotRidesTheHeadBone) {
  hv::GameObject& skin_object = spawn("Skin", r.object->transform().position(), r.object);
  auto& model = skin_object.add_component<hv::SkinnedMeshRenderer>();
  model.model = "rabbit";
  auto& clips = skin_object.add_component<hv::Animation>();
  // Nothing plays by itself, so a clip found playing below was started through the rig.
  clips.play_automatically = false;
  for (const char* name : {"idle", "walk", "run", "crouch", "eat", "bite"})
    clips.clips.push_back({name, 1.0f, 0, hv::AnimationWrap::loop, 1.0f});
  // Jump holds its end instead of repeating like the others.
  clips.clips.push_back({"jump", 0.6f, 0, hv::AnimationWrap::clamp_forever, 1.0f});
  // The model is attached after SetUp has already stepped the rig with parts, so this also covers
  // switching over while running.
  rig->skinned = &model;
  skin->color = hv::Vec4(0.6f, 0.4f, 0.2f, 1.0f);
  fixed_steps(5);
  ASSERT_NE(model.skinned_model(), nullptr);
  for (const hv::GameObject* o : {body, head, legs[0], legs[3]})
    EXPECT_FALSE(o->get_component<hv::MeshRenderer>()->is_active_and_enabled()) << o->name() << " still draws";
  // Compares red, green and blue only; alpha is dropped by the Vec3 conversion.
  EXPECT_EQ(Vec3(model.color), Vec3(skin->color));
  EXPECT_TRUE(clips.is_playing("idle"));

  const hv::GameObject* bone = model.joint("head");
  ASSERT_NE(bone, nullptr);
  // The slot is measured in two spaces: on the bone, where it must stay put, and relative to the
  // rabbit, where it must move. Either check alone could pass with a slot that does not follow the
  // head.
  const Vec3 on_bone = bone->transform().inverse_transform_point(r.slot->transform().position());
  const Vec3 rest = r.object->transform().inverse_transform_point(r.slot->transform().position());
  r.scr->Eat_on();
  for (int i = 0; i < 30; ++i) world.step(0.02f);
  EXPECT_EQ(rig->pose, "eat");
  EXPECT_TRUE(clips.is_playing("eat"));
  // 30 steps are 0.6 s, by which time the blend must be over: eat at full weight and idle stopped.
  EXPECT_FLOAT_EQ(clips.clip_weight("eat"), 1.0f);
  EXPECT_FALSE(clips.is_playing("idle")) << "the fade out of idle has ended";
  // The slot keeps its place on the head bone while the head moves with the clip.
  EXPECT_LT(glm::distance(bone->transform().inverse_transform_point(r.slot->transform().position()), on_bone), 1e-3f);
  const Vec3 eating = r.object->transform().inverse_transform_point(r.slot->transform().position());
  EXPECT_GT(glm::distance(eating, rest), 0.02f) << "the slot did not move with the eating head";
  r.scr->Eat_off();
}

}  // namespace

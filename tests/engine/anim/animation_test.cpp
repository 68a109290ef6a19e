// The clip player: play and cross-fade by layer, is-playing until a clip ends, fades out or stops,
// wrap modes, and clips as scenes write them.

#include "anim_fixture.hpp"
#include "engine/core/game_object.hpp"

namespace anim_test {
namespace {

// Drives one clip player with four clips through a world in steps of 1/16 s and checks which clips
// play, at what weight and at what time. The fixture puts idle, run and strike on layer 0 and
// blink on layer 1, so a test can tell an effect on one layer from an effect on all of them. Calls
// such as play and stop show in the queries at once, while fades, clip times and the end of a clip
// need the world to step. The last test leaves the fixture aside and checks how the clip list is
// read from JSON and written back.
class ClipPlayer : public AnimTest {
protected:
  void SetUp() override {
    AnimTest::SetUp();
    auto& object = world.create_object("Snake");
    // The object stays inactive until the clip list is filled, because enabling is the moment when
    // a player looks for a default clip to start. None is named here, so each test begins in
    // silence.
    object.set_active(false);
    player = &object.add_component<hv::Animation>();
    // The values are name, length in seconds, layer, wrap mode and speed.
    player->clips = {
        {"idle", 1.0f, 0, hv::AnimationWrap::loop, 1.0f},
        {"run", 0.5f, 0, hv::AnimationWrap::loop, 1.0f},
        {"strike", 0.5f, 0, hv::AnimationWrap::once, 1.0f},
        {"blink", 0.25f, 1, hv::AnimationWrap::loop, 1.0f},
    };
    object.set_active(true);
  }

  // Owned by the world through its object; valid for the length of a test.
  hv::Animation* player = nullptr;
};

TEST_F(ClipPlayer, PlayStopsTheOtherClipsOfItsLayerOrAllOfThem) {
  player->play("idle");
  player->play("blink");
  player->play("run");
  EXPECT_FALSE(player->is_playing("idle"));
  EXPECT_TRUE(player->is_playing("run"));
  EXPECT_TRUE(player->is_playing("blink")) << "another layer is left alone";
  // Without a fade the weight is full at once, before any step.
  EXPECT_EQ(player->clip_weight("run"), 1.0f);

  player->play("strike", hv::PlayMode::stop_all);
  EXPECT_FALSE(player->is_playing("run"));
  EXPECT_FALSE(player->is_playing("blink"));
  EXPECT_TRUE(player->is_playing("strike"));
}

TEST_F(ClipPlayer, CrossFadeStopSameLayerFadesOutOnlyItsOwnLayer) {
  player->play("idle");
  player->play("blink");
  player->cross_fade("run", 0.5f);
  // Four steps of 0.0625 s are half of the 0.5 s fade, so the weights meet at 0.5.
  run(0.25f);
  EXPECT_FLOAT_EQ(player->clip_weight("run"), 0.5f);
  EXPECT_FLOAT_EQ(player->clip_weight("idle"), 0.5f);
  EXPECT_TRUE(player->is_playing("idle")) << "still fading out";
  run(0.25f);
  EXPECT_FALSE(player->is_playing("idle")) << "gone once its weight reached 0";
  // A clip that has faded out is stopped, and its time goes back to 0.
  EXPECT_EQ(player->clip_time("idle"), 0.0f);
  EXPECT_TRUE(player->is_playing("run"));
  EXPECT_TRUE(player->is_playing("blink"));
  EXPECT_EQ(player->clip_weight("blink"), 1.0f);
}

TEST_F(ClipPlayer, CrossFadeStopAllFadesOutEveryLayer) {
  player->play("idle");
  player->play("blink");
  // The target is on layer 0, yet blink on layer 1 must fade out too. The fade of 0.25 s is over
  // after exactly four steps.
  player->cross_fade("run", 0.25f, hv::PlayMode::stop_all);
  run(0.25f);
  EXPECT_FALSE(player->is_playing("idle"));
  EXPECT_FALSE(player->is_playing("blink"));
  EXPECT_TRUE(player->is_playing("run"));
  EXPECT_FLOAT_EQ(player->clip_weight("run"), 1.0f);
}

TEST_F(ClipPlayer, CrossFadingToAPlayingClipKeepsItsTimeEvenWhenRepeatedEveryFrame) {
  player->play("idle");
  run(0.375f);
  for (int frame = 0; frame < 8; ++frame) {
    // Idle is already at full weight, so the repeated call must neither restart it nor lower its
    // weight. Time runs on: 0.375 s before the loop plus eight steps of 0.0625 s make 0.875.
    player->cross_fade("idle", 0.5f, hv::PlayMode::stop_all);
    world.step(k_dt);
  }
  EXPECT_FLOAT_EQ(player->clip_time("idle"), 0.875f);
  EXPECT_EQ(player->clip_weight("idle"), 1.0f);

  // Back to a clip that is fading out: it keeps its time and fades in from where it was.
  player->cross_fade("run", 0.5f);
  // Idle loses half its weight over these four steps while its time goes on from 0.875 to 1.125.
  // The time is not wrapped at the clip's length of 1.
  run(0.25f);
  player->cross_fade("idle", 0.5f);
  EXPECT_FLOAT_EQ(player->clip_time("idle"), 1.125f);
  EXPECT_FLOAT_EQ(player->clip_weight("idle"), 0.5f);
}

TEST_F(ClipPlayer, ACrossFadeStartsAStoppedClipFromTheBeginning) {
  player->play("run");
  run(0.25f);
  player->stop("run");
  // Stopping dropped the old time of 0.25, so the fade begins at time 0 and weight 0. The clip
  // counts as playing even before the first step gives it weight.
  player->cross_fade("run", 0.5f);
  EXPECT_TRUE(player->is_playing("run"));
  EXPECT_EQ(player->clip_time("run"), 0.0f);
  EXPECT_EQ(player->clip_weight("run"), 0.0f);
}

TEST_F(ClipPlayer, OnceEndsWhenItsTimePassesItsLengthAndStopEndsAnything) {
  player->play("strike");
  run(0.5f);
  EXPECT_TRUE(player->is_playing("strike")) << "at its length, not yet past";
  // The ninth step takes the time from 0.5 to 0.5625, past the length, and that ends the clip.
  world.step(k_dt);
  EXPECT_FALSE(player->is_playing("strike"));
  EXPECT_FALSE(player->is_playing());

  player->play("idle");
  player->play("blink");
  player->stop();
  EXPECT_FALSE(player->is_playing());
}

TEST_F(ClipPlayer, WrapModesDecideWhetherAClipEndsAndWhereItSamples) {
  struct Case {
    hv::AnimationWrap wrap;
    // Used when the clip's own mode is default_mode; the loop case shows that a clip's own mode
    // wins over it.
    hv::AnimationWrap component_wrap;
    float speed;
    float seconds;
    bool playing;
    // Expected position inside the clip after wrapping, 0 once the clip has ended.
    float sample;
  };
  // Each clip is 1 s long. At time 1.25 a loop samples 0.25, while ping-pong is on its way back
  // and samples 2 - 1.25 = 0.75. At speed 2, nine steps reach 1.125 and end a once clip. Default
  // on both the clip and the component acts like once, so 1.0625 s is past the end.
  const Case cases[] = {
      {hv::AnimationWrap::once, hv::AnimationWrap::once, 1.0f, 0.75f, true, 0.75f},
      {hv::AnimationWrap::once, hv::AnimationWrap::once, 2.0f, 0.5625f, false, 0.0f},
      {hv::AnimationWrap::loop, hv::AnimationWrap::once, 1.0f, 1.25f, true, 0.25f},
      {hv::AnimationWrap::ping_pong, hv::AnimationWrap::once, 1.0f, 1.25f, true, 0.75f},
      {hv::AnimationWrap::clamp_forever, hv::AnimationWrap::once, 1.0f, 3.0f, true, 1.0f},
      {hv::AnimationWrap::default_mode, hv::AnimationWrap::loop, 1.0f, 2.5f, true, 0.5f},
      {hv::AnimationWrap::default_mode, hv::AnimationWrap::default_mode, 1.0f, 1.0625f, false, 0.0f},
  };
  for (const Case& c : cases) {
    player->clips.push_back({"test", 1.0f, 2, c.wrap, c.speed});
    player->wrap_mode = c.component_wrap;
    player->play("test");
    run(c.seconds);
    EXPECT_EQ(player->is_playing("test"), c.playing) << static_cast<int>(c.wrap) << " after " << c.seconds;
    EXPECT_FLOAT_EQ(player->clip_sample_time("test"), c.sample) << static_cast<int>(c.wrap) << " after " << c.seconds;
    // Stop before the clip leaves the list, so that no playing state is left for a clip that is
    // gone and the next case starts fresh under the same name.
    player->stop();
    player->clips.pop_back();
  }
}

TEST_F(ClipPlayer, RuntimeChangesOfSpeedLayerAndWrapTakeEffect) {
  // Looping is needed for the later checks: at speed 2 a once clip of 0.5 s would be over long
  // before the second has passed.
  player->set_wrap_mode("strike", hv::AnimationWrap::loop);
  player->set_layer("strike", 16);
  player->set_speed("strike", 2.0f);
  player->play("idle");
  player->play("strike");
  EXPECT_TRUE(player->is_playing("idle")) << "strike is on its own layer now";
  run(1.0f);
  EXPECT_TRUE(player->is_playing("strike"));
  // Speed scales the running time, 1 s times 2, but leaves the reported length alone.
  EXPECT_FLOAT_EQ(player->clip_time("strike"), 2.0f);
  EXPECT_FLOAT_EQ(player->clip_length("strike"), 0.5f);
}

TEST_F(ClipPlayer, ADisabledPlayerHoldsItsClipsStill) {
  player->play("idle");
  player->set_enabled(false);
  run(0.5f);
  EXPECT_TRUE(player->is_playing("idle"));
  // Disabling pauses the clip rather than stopping it: it still counts as playing, but eight steps
  // add no time.
  EXPECT_EQ(player->clip_time("idle"), 0.0f);
}

TEST_F(ClipPlayer, PlaysItsDefaultClipWhenEnabledIfAskedTo) {
  auto& object = world.create_object("Critter");
  object.set_active(false);
  auto& critter = object.add_component<hv::Animation>();
  critter.clips = {{"move", 1.0f, 0, hv::AnimationWrap::loop, 1.0f}};
  critter.default_clip = "move";
  object.set_active(true);
  EXPECT_TRUE(critter.is_playing("move"));

  // Stopped first, so that the last check can't be met by a clip still playing from the first
  // activation.
  critter.stop();
  critter.play_automatically = false;
  object.set_active(false);
  object.set_active(true);
  EXPECT_FALSE(critter.is_playing("move"));
}

TEST_F(ClipPlayer, UnknownClipNamesWarnOncePerNameAndDoNothing) {
  hv::LogCapture log;
  EXPECT_FALSE(player->play("fly"));
  player->cross_fade("fly");
  EXPECT_FALSE(player->is_playing("fly"));
  player->cross_fade("swim");
  // The two calls that name "fly" share one warning, and "swim" adds the second.
  EXPECT_EQ(log.count(hv::LogLevel::warning), 2u);
  EXPECT_FALSE(player->is_playing());
}

TEST(AnimationClipsField, ReadsClipsAsScenesWriteThemAndRefusesBadOnes) {
  hv::register_anim_types();
  const hv::ClassInfo* info = hv::ClassRegistry::instance().find("Animation");
  ASSERT_NE(info, nullptr);
  const hv::FieldInfo* clips = info->find_field("clips");
  ASSERT_NE(clips, nullptr);
  hv::World world;
  auto& player = world.create_object("Cat").add_component<hv::Animation>();
  hv::WorldRefResolver resolver(world);
  std::string error;

  // The first clip gives just its name, so its other values come from the defaults: length 1,
  // layer 0, wrap Default and speed 1.
  hv::Status assigned = clips->assign(player,
                                      hv::Json::parse(R"([{"name": "idle"},
                                {"name": "die", "length": 1.5, "layer": 3, "wrap": "ClampForever", "speed": 0.5}])"),
                                      resolver);
  ASSERT_TRUE(assigned.ok()) << assigned.text();
  ASSERT_EQ(player.clips.size(), 2u);
  EXPECT_EQ(player.clips[0].length, 1.0f);
  EXPECT_EQ(player.clips[0].wrap, hv::AnimationWrap::default_mode);
  EXPECT_EQ(player.clips[1].layer, 3);
  EXPECT_EQ(player.clips[1].wrap, hv::AnimationWrap::clamp_forever);
  EXPECT_EQ(player.clips[1].speed, 0.5f);
  // Reading the field back writes out every key, including those the input left to their defaults.
  EXPECT_EQ(clips->get(player), hv::Json::parse(R"([{"name": "idle", "length": 1, "layer": 0, "wrap": "Default", "speed": 1},
      {"name": "die", "length": 1.5, "layer": 3, "wrap": "ClampForever", "speed": 0.5}])"));

  struct Case {
    const char* json;
    const char* error;
  };
  const Case bad[] = {
      {R"([{"length": 1}])", "[0]: name: a clip needs a name"},
      {R"([{"name": "a"}, {"name": "b", "length": 0}])", "[1]: length: must be greater than 0"},
      {R"([{"name": "a", "wrap": "Sometimes"}])", "[0]: wrap: expected one of Default, Once, Loop, PingPong, ClampForever"},
      {R"([{"name": "a", "loop": true}])", "[0]: loop: unknown key"},
      {R"([{"name": "a", "layer": 1.5}])", "[0]: layer: expected an integer"},
      {R"(["idle"])", "[0]: expected a clip object"},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE((error = clips->assign(player, hv::Json::parse(c.json), resolver).text()).empty()) << c.json;
    // A match at position 0 means the message must begin with the index of the bad clip and the
    // key at fault; more text may follow.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
  }
  // The two clips are those of the good assignment. The second bad case has a valid first clip,
  // and not even that one may be taken over.
  EXPECT_EQ(player.clips.size(), 2u) << "a refused value leaves the field as it was";
}

}  // namespace
}  // namespace anim_test

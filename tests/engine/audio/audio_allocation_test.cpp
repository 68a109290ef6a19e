// Steady frames with sounds allocate nothing: volume set every frame (as the menu does), sources
// enabled and disabled (the walking sound), one-shots, and voices ending.
// Counts calls of the global operator new made by this thread while frames run.

#include <memory>

#include "audio_fixture.hpp"
#include "support/counting_allocator.hpp"

using test_support::t_allocations;
using test_support::t_counting;

namespace audio_test {
namespace {

class Menu : public hv::Behaviour {
public:
  hv::Ref<hv::AudioSource> music, button, walking;

  void update() override {
    ++m_frame;
    music->set_volume((m_frame / 30) % 2 ? 0.5f : 0.25f);
    if (m_frame % 20 == 0) button->play_one_shot("click_of_the_menu_button", 0.8f);
    walking->set_enabled(m_frame % 50 < 25);
  }

private:
  int m_frame = 0;
};

using AudioAllocation = AudioTest;

TEST_F(AudioAllocation, SteadyFramesWithSoundsAllocateNothing) {
  auto click = std::make_unique<hv::AudioClip>();
  click->set_name("click_of_the_menu_button");
  click->set_samples(8000, std::vector<float>(800, 0.2f));
  world.add_asset(std::move(click));
  auto& menu = world.create_object("Menu").add_component<Menu>();
  menu.music = &source("menubackground_music", "menu_music", true);
  menu.button = &source("menuctrl", "");
  menu.walking = &source("Rabbit", "step", true);
  world.step_frames(200);  // clips synthesised, lists at their size

  t_allocations = 0;
  t_counting = true;
  auto probe = std::make_unique<int>(1);  // the counter does see allocations
  t_counting = false;
  ASSERT_EQ(t_allocations, 1);
  t_allocations = 0;
  t_counting = true;
  world.step_frames(600);
  t_counting = false;
  EXPECT_EQ(t_allocations, 0);
  EXPECT_GT(backend.play_count("click_of_the_menu_button"), 10u);
}

}  // namespace
}  // namespace audio_test

// The main menu as shipped (scene 0 from scenes/), played through the control protocol's clicks
// and steps only, the way a player would: from a fresh store to the gameplay scene.

#include <gtest/gtest.h>

#include <string>

#include "app/game_host.hpp"
#include "app/runner.hpp"
#include "engine/core/log.hpp"
#include "support/process.hpp"

namespace {

using hv::Json;

// Frames the loading bars take from empty to 0.99.
constexpr int k_loading_frames = 496;

// Runs the host and the runner inside the test process, so a test can send protocol requests as
// text and also read the store's commit count directly. Tests call start_menu() before they step
// or click; store values may be set earlier, so the menu starts with them. Time passes only
// through step requests, which makes the frame counts exact.
class MenuFlow : public ::testing::Test {
protected:
  MenuFlow() { hv::set_log_to_stderr(false); }
  ~MenuFlow() override { hv::set_log_to_stderr(true); }

  // A real store file in a fresh directory, so commits are real transactions.
  hopvale::HostSettings settings() const {
    hopvale::HostSettings s;
    s.scenes_dir = test_support::source_dir() / "scenes";
    s.data_dir = data.path();
    return s;
  }

  // start() reports problems as text, and empty text means the scene loaded. Keeping it in error
  // lets a failure print the reason.
  void start_menu() {
    std::string error;
    ASSERT_TRUE((error = host.start(0).text()).empty()) << error;
  }

  // Requests and answers pass through JSON text, as they would for an outside client, so
  // serialisation is covered too.
  Json ask(const Json& request) { return Json::parse(runner.handle(request.dump())); }
  void step(int frames = 1) { ASSERT_TRUE(ask({{"op", "step"}, {"frames", frames}})["ok"].get<bool>()); }
  // Returns the answer unchecked, so a test can also expect a click to be refused.
  Json click(const std::string& path) { return ask({{"op", "click"}, {"path", path}}); }
  // The click must be accepted, then one frame runs so that its effect can be seen by the next
  // check.
  void click_and_step(const std::string& path) {
    Json a = click(path);
    ASSERT_TRUE(a["ok"].get<bool>()) << path << ": " << a;
    step();
  }
  // Reads the state in the hierarchy, so an object under a hidden screen counts as hidden even if
  // it is switched on itself. The path must exist: a misspelt one is a failure, not "hidden".
  bool shown(const std::string& path) {
    Json a = ask({{"op", "inspect"}, {"path", path}});
    EXPECT_TRUE(a["ok"].get<bool>()) << path << ": " << a;
    return a["active_in_hierarchy"].get<bool>();
  }
  Json field(const std::string& path, const std::string& component, const std::string& name) {
    return ask({{"op", "get"}, {"path", path}, {"component", component}, {"field", name}})["value"];
  }
  // Hands back the whole answer because a key that was never written is told by "present", not by
  // its value.
  Json stored(const std::string& key) { return ask({{"op", "store_get"}, {"key", key}, {"type", "int"}}); }

  // From the start-up loading screen to the shop, through the home screen's Play button.
  void open_shop() {
    // After 496 frames the loading screen is still up at 99%; one more frame brings the home
    // screen.
    step(k_loading_frames + 1);
    ASSERT_TRUE(shown("Canvas/Screen1_Home"));
    click_and_step("Canvas/Screen1_Home/PlayButton");
    ASSERT_TRUE(shown("Canvas/Screen2_Shop"));
  }

  // Start, then the loading screen before play runs until scene 1 is up.
  void start_play() {
    click_and_step("Canvas/Screen2_Shop/StartButton");
    ASSERT_TRUE(shown("Canvas/Screen5_PlayLoading"));
    // click_and_step() already ran the first frame of this loading screen, so 495 more make 496.
    // The recorded loads are then the menu, 0, and the gameplay scene, 1.
    step(k_loading_frames - 1);
    ASSERT_EQ(ask({{"op", "services"}})["scene_loads"], Json::array({0, 1}));
  }

  // Order matters: settings() reads data while host is being built, and runner refers to host.
  // Destruction runs in reverse, so the directory goes last.
  test_support::TempDir data;
  hopvale::GameHost host{settings()};
  hopvale::Runner runner{host};
};

// Checks both sides of the loading boundary, then a purchase that can't be paid for, and finally a
// start with the rabbit that needs none.
TEST_F(MenuFlow, FreshStoreTurnsIntoTheHomeScreenRefusesRabbitOneAndStartsWithRabbitZero) {
  start_menu();
  step(k_loading_frames);
  EXPECT_TRUE(shown("Canvas/Screen0_Loading"));
  EXPECT_EQ(field("Canvas/Screen0_Loading/Counter", "Text", "text"), "99%");
  step();
  EXPECT_TRUE(shown("Canvas/Screen1_Home"));
  EXPECT_FALSE(shown("Canvas/Screen0_Loading"));

  click_and_step("Canvas/Screen1_Home/PlayButton");
  EXPECT_EQ(field("Canvas/Screen2_Shop/TopBar/CoinsPanel/CoinsLabel", "Text", "text"), "0");
  EXPECT_TRUE(shown("RabbitStage/Rabbits/Rabbit0"));
  EXPECT_FALSE(shown("Canvas/Screen2_Shop/LeftArrow"));

  click_and_step("Canvas/Screen2_Shop/RightArrow");
  EXPECT_TRUE(shown("RabbitStage/Rabbits/Rabbit1"));
  EXPECT_FALSE(shown("RabbitStage/Rabbits/Rabbit0"));
  EXPECT_EQ(field("Canvas/Screen2_Shop/PriceBox/PriceText", "Text", "text"), "200");
  EXPECT_FALSE(click("Canvas/Screen2_Shop/StartButton")["ok"].get<bool>());  // hidden for a locked rabbit

  // The price is 200 and the fresh store holds 0 coins, so the purchase must show the notice,
  // leave the coins alone and write no unlock key.
  click_and_step("Canvas/Screen2_Shop/BuyButton");
  EXPECT_TRUE(shown("Canvas/Screen2_Shop/NoCoins"));
  EXPECT_EQ(stored("coins")["value"], 0);
  EXPECT_FALSE(stored("unlock1")["present"].get<bool>());
  step(60);
  EXPECT_FALSE(shown("Canvas/Screen2_Shop/NoCoins"));

  // Start is hidden while a locked rabbit is on show, so the shop has to go back to Rabbit0 before
  // play can begin.
  click_and_step("Canvas/Screen2_Shop/LeftArrow");
  start_play();
  EXPECT_EQ(stored("selected")["value"], 0);
  EXPECT_EQ(field("Rabbit", "MeshRenderer", "materials"), Json::array({{{"asset", "Skin0"}}}));
}

TEST_F(MenuFlow, ABoughtRabbitIsTheOneThatPlays) {
  // Stored before the menu starts. 250 coins cover the price of 200 and leave 50, so the remainder
  // proves that the price was taken once.
  ASSERT_TRUE(ask({{"op", "store_set"}, {"key", "coins"}, {"type", "int"}, {"value", 250}})["ok"].get<bool>());
  start_menu();
  open_shop();
  click_and_step("Canvas/Screen2_Shop/RightArrow");
  click_and_step("Canvas/Screen2_Shop/BuyButton");
  EXPECT_EQ(stored("coins")["value"], 50);
  EXPECT_EQ(stored("unlock1")["value"], 1);
  EXPECT_TRUE(shown("Canvas/Screen2_Shop/StartButton"));
  EXPECT_FALSE(shown("Canvas/Screen2_Shop/BuyButton"));
  EXPECT_FALSE(shown("Canvas/Screen2_Shop/NoCoins"));

  start_play();
  EXPECT_EQ(stored("selected")["value"], 1);
  EXPECT_EQ(field("Rabbit", "MeshRenderer", "materials"), Json::array({{{"asset", "Skin1"}}}));
}

// The count is taken after the scene starts and before its first frame, so the first visit's
// writes show up as exactly one commit, however many keys they cover.
TEST_F(MenuFlow, UnchangedSettingsRewrittenEveryFrameCommitNothing) {
  start_menu();
  const auto before = host.store().commit_count();
  step();  // the first visit stores "Start_Sound", the sliders' positions and their copies
  EXPECT_EQ(host.store().commit_count(), before + 1);
  EXPECT_EQ(ask({{"op", "store_get"}, {"key", "sound_"}, {"type", "float"}})["value"], 0.5);

  const auto settled = host.store().commit_count();
  step(120);
  // Only 121 frames have run, so the loading screen still hides the button. The next 496 frames
  // take the menu well past it.
  EXPECT_FALSE(click("Canvas/Screen1_Home/SettingsButton")["ok"].get<bool>());  // not on show yet
  step(k_loading_frames);
  click_and_step("Canvas/Screen1_Home/SettingsButton");
  step(120);
  EXPECT_TRUE(shown("Canvas/Screen4_Settings"));
  // The count spans the loading screen, the home screen and 120 frames with the settings open:
  // writing values equal to the stored ones must not open a transaction.
  EXPECT_EQ(host.store().commit_count(), settled);
}

TEST_F(MenuFlow, StoreLinksAndQuitAreRecordedServices) {
  start_menu();
  step(k_loading_frames + 1);
  click_and_step("Canvas/Screen1_Home/RateUsButton");
  click_and_step("Canvas/Screen1_Home/MoreGamesButton");
  click_and_step("Canvas/Screen1_Home/QuitButton");
  EXPECT_TRUE(shown("Canvas/Screen6_Quit"));
  click_and_step("Canvas/Screen6_Quit/Panel/YesButton");
  const Json services = ask({{"op", "services"}});
  // The links are listed in the order of the clicks, Rate Us before More Games.
  EXPECT_EQ(services["links"], Json::array({"https://store.example/store/apps/details?id=com.brindle.hopvale",
                                            "https://store.example/store/apps/dev?id=hopvale-dev"}));
  // Quitting is counted instead of ending the process, which is why the runner can still answer
  // after Yes.
  EXPECT_EQ(services["quits"], 1);
}

}  // namespace

// The main menu and its rabbit shop, on a rig built in code the way scene 0 authors it.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/audio/audio_source.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/slider.hpp"
#include "menus/menu_ctrl.hpp"
#include "menus_fixture.hpp"
#include "savekeys/keys.hpp"

namespace {

// Rebuilds scene 0's menu objects in code and keeps plain pointers to them, so tests can call
// menu_ctrl's methods as the buttons would and then look at the objects. Methods change the store
// or the counters at once, while most of what is shown follows on the next frame, which is why
// tests step between a call and its checks.
class MainMenu : public menus_test::MenuTest {
protected:
  // Staged like a scene load, so the menu wakes before anything starts.
  void build() {
    world.begin_staging();
    auto& controller = make("MenuController");
    auto& canvas = make("Canvas");
    for (int i = 0; i < 7; ++i) screens[i] = &make("Screen" + std::to_string(i), &canvas);
    // Screens 0 and 5 are both loading screens, each with its own bar, circle and counter: the
    // first leads to screen 1, the other to the gameplay scene.
    bar0 = &bar("LoadingBar", screens[0]);
    circle0 = &bar("LoadingCircle", screens[0]);
    counter0 = &label("Counter", screens[0]);
    bar5 = &bar("LoadingBar1", screens[5]);
    circle5 = &bar("LoadingCircle1", screens[5]);
    counter5 = &label("Counter1", screens[5]);

    sound = &make("SoundSlider", screens[4]).add_component<hv::Slider>();
    music = &make("MusicSlider", screens[4]).add_component<hv::Slider>();
    // The handler is bound by object, component and method name. The menu_ctrl component is added
    // further down, so the names can't be resolved yet at this point.
    sound->on_value_changed.push_back(call(controller, "menu_ctrl", "sound_slider"));
    music->on_value_changed.push_back(call(controller, "menu_ctrl", "music_slider"));

    auto& audio_root = make("Audio");
    button_sound = &make("ButtonSound", &audio_root).add_component<hv::AudioSource>();
    // Kept silent at load, so that a sound from this source comes from a menu operation.
    button_sound->play_on_awake = false;
    background_music = &make("BackgroundMusic", &audio_root).add_component<hv::AudioSource>();
    background_music->clip = "menu_music";
    background_music->loop = true;

    for (int i = 0; i < 4; ++i) {
      level_entries[i] = &make("Level" + std::to_string(i), screens[3]).add_component<hv::Button>();
      // Entries start closed, so an open one in a test was opened by the menu.
      level_entries[i]->interactable = false;
    }
    next = &make("NextButton", screens[3], false);

    for (int i = 0; i < 4; ++i) rabbits[i] = &make("Rabbit" + std::to_string(i));
    right = &make("RightArrow", screens[2]);
    left = &make("LeftArrow", screens[2]);
    locked_img = &make("LockedImage", screens[2]);
    llock = &make("Lock", locked_img);
    pricebox = &make("PriceBox", screens[2]);
    coins_box = &make("CoinBox", pricebox);
    price = &label("PriceText", pricebox);
    buy = &make("BuyButton", screens[2]);
    start_btn = &make("StartButton", screens[2]);
    no_coins = &make("NoCoins", screens[2], false);
    coins = &label("CoinsLabel", screens[2]);

    menu = &controller.add_component<menu_ctrl>();
    // The references are all filled in before the commit, because the menu wakes during it.
    for (auto* s : screens) menu->screen.emplace_back(s);
    menu->loading_bar = bar0;
    menu->loading_circle = circle0;
    menu->counter = counter0;
    menu->loading_bar1 = bar5;
    menu->loading_circle1 = circle5;
    menu->counter1 = counter5;
    menu->sound = sound;
    menu->music = music;
    menu->menuctrl = button_sound;
    menu->menubackground_music = background_music;
    for (auto* b : level_entries) menu->LockButton.emplace_back(b);
    menu->next = next;
    menu->right = right;
    menu->left = left;
    menu->llock = llock;
    menu->no_coinss = no_coins;
    menu->coins_box = coins_box;
    for (auto* r : rabbits) menu->rabitt_selection.emplace_back(r);
    menu->buy_Btn = buy;
    menu->Locked_Img = locked_img;
    menu->start_Btn = start_btn;
    menu->pricebox = pricebox;
    menu->coins = coins;
    menu->coinscharcter = price;
    world.commit_staging(0, "menu");
  }

  // Puts rabbit `index` on show the way the arrows do.
  void show_rabbit(int index) {
    while (menu->rabit_counter < index) menu->Increment();
    // The loop only moves up, and Increment stops at 3: a lower index than the current one changes
    // nothing, and one above 3 would loop forever. The frame lets the shop's objects catch up with
    // the counter.
    world.step();
  }

  hv::KeyValueStore& store() { return world.store(); }

  // These point into the scene, so they are stale after the world is unloaded until build() fills
  // them in again.
  std::array<hv::GameObject*, 7> screens{};
  hv::Image *bar0 = nullptr, *circle0 = nullptr, *bar5 = nullptr, *circle5 = nullptr;
  hv::Text *counter0 = nullptr, *counter5 = nullptr, *price = nullptr, *coins = nullptr;
  hv::Slider *sound = nullptr, *music = nullptr;
  hv::AudioSource *button_sound = nullptr, *background_music = nullptr;
  std::array<hv::Button*, 4> level_entries{};
  std::array<hv::GameObject*, 4> rabbits{};
  hv::GameObject *next = nullptr, *right = nullptr, *left = nullptr, *locked_img = nullptr, *llock = nullptr,
                 *pricebox = nullptr, *coins_box = nullptr, *buy = nullptr, *start_btn = nullptr, *no_coins = nullptr;
  menu_ctrl* menu = nullptr;
};

// ---- Audio settings ----

TEST_F(MainMenu, FirstVisitSetsBothSlidersToHalfAndStoresThem) {
  build();
  world.step();
  EXPECT_FLOAT_EQ(sound->value(), 0.5f);
  EXPECT_FLOAT_EQ(music->value(), 0.5f);
  // Start_Sound becoming 1 marks the first visit as done, so later visits keep the stored
  // positions.
  EXPECT_EQ(keys::read(store(), keys::Start_Sound), 1);
  EXPECT_FLOAT_EQ(keys::read(store(), keys::sound_), 0.5f);
  EXPECT_FLOAT_EQ(keys::read(store(), keys::music_), 0.5f);
  EXPECT_FLOAT_EQ(background_music->volume(), 0.5f);
  EXPECT_FLOAT_EQ(button_sound->volume(), 0.5f);
}

TEST_F(MainMenu, LaterVisitsMoveTheSlidersToTheStoredPositionsAndTheVolumesAfterThem) {
  // Without this mark the visit would count as the first, and both positions would be reset to
  // 0.5.
  keys::write(store(), keys::Start_Sound, 1);
  keys::write(store(), keys::sound_, 0.2f);
  keys::write(store(), keys::music_, 0.8f);
  build();
  world.step_frames(2);
  EXPECT_FLOAT_EQ(sound->value(), 0.2f);
  EXPECT_FLOAT_EQ(music->value(), 0.8f);
  // The slider positions are stored under the names with a trailing underscore, and the same
  // values also appear under the plain names.
  EXPECT_FLOAT_EQ(keys::read(store(), keys::sound), 0.2f);
  EXPECT_FLOAT_EQ(keys::read(store(), keys::music), 0.8f);
  // "sound" drives the effects (the button sound), "music" the background music.
  EXPECT_FLOAT_EQ(button_sound->volume(), 0.2f);
  EXPECT_FLOAT_EQ(background_music->volume(), 0.8f);
  EXPECT_FLOAT_EQ(keys::read(store(), keys::sound_), 0.2f);
}

TEST_F(MainMenu, DraggingASliderIsStoredAndKeptOnTheFollowingFrames) {
  build();
  world.step();
  sound->set_value(0.3f);  // what a drag does: the value-changed event stores it
  // Checked before any frame runs: set_value raises the event, and the handler writes the store
  // within the call.
  EXPECT_FLOAT_EQ(keys::read(store(), keys::sound_), 0.3f);
  world.step_frames(3);
  EXPECT_FLOAT_EQ(sound->value(), 0.3f);
  EXPECT_FLOAT_EQ(button_sound->volume(), 0.3f);
}

// Two sources, two sliders: each slider moves the volume of its own kind of sound and nothing else.
TEST_F(MainMenu, TheSoundSliderMovesTheEffectsAndTheMusicSliderTheMusicEachAlone) {
  build();
  menu->btn_sound = "hurt";  // an effect long enough to still play while the sliders move
  world.step_frames(2);
  menu->new_screen(4);  // a click: the effect plays on the button source
  world.step();
  const hv::AudioEvent* effect_play = audio_backend.last_play("hurt");
  const hv::AudioEvent* music_play = audio_backend.last_play("menu_music");
  ASSERT_NE(effect_play, nullptr);
  ASSERT_NE(music_play, nullptr);
  // The voice numbers are copied out because the event pointers refer to the backend's list, which
  // is cleared in the loop below.
  const std::uint64_t effect = effect_play->voice, tune = music_play->voice;

  struct Case {
    const char* what;
    hv::Slider* slider;
    float value;
    std::uint64_t moved, kept;
  };
  // The second row swaps the two voices, so each slider is checked both for the sound it moves and
  // for the one it must leave alone.
  for (const Case& c : {Case{"Sound", sound, 0.2f, effect, tune}, Case{"Music", music, 0.7f, tune, effect}}) {
    SCOPED_TRACE(c.what);
    audio_backend.clear();
    c.slider->set_value(c.value);
    world.step();
    bool moved = false, kept = true;
    for (const hv::AudioEvent& e : audio_backend.events()) {
      if (e.kind != hv::AudioEventKind::volume) continue;
      if (e.voice == c.moved && e.volume == c.value) moved = true;
      // Even a volume event that repeats the old value counts as a change here, so the other
      // source must get no event at all.
      if (e.voice == c.kept) kept = false;
    }
    EXPECT_TRUE(moved) << "its own sound follows the slider";
    EXPECT_TRUE(kept) << "the other sound keeps its volume";
  }
  EXPECT_FLOAT_EQ(button_sound->volume(), 0.2f);
  EXPECT_FLOAT_EQ(background_music->volume(), 0.7f);
}

// ---- Shop state ----

TEST_F(MainMenu, TheShopOpensOnTheSelectedRabbitWhenItIsAvailable) {
  struct Case {
    int selected;
    bool bought, store_unlocked;
    int opens_on;
  };
  const Case cases[] = {
      {2, true, false, 2}, {3, false, false, 0}, {3, false, true, 3}, {7, true, false, 0}, {-1, false, false, 0}, {0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    // The scene is rebuilt for each row but the store carries over, so keys written by earlier
    // rows are still there. The rows for rabbit 3 write both of its unlock keys again.
    world.unload_all();
    keys::write(store(), keys::selected, c.selected);
    // A negative selection has no rabbit whose unlock keys could be set.
    if (c.selected >= 0) {
      keys::write(store(), keys::unlock, c.selected, c.bought ? 1 : 0);
      keys::write(store(), keys::player_unlock, c.selected, c.store_unlocked ? 1 : 0);
    }
    build();
    world.step();
    // The stored choice is used when it is on the carousel and unlocked by either key. Rabbit 7 is
    // marked as bought but there are four rabbits, so the shop falls back to rabbit 0, which needs
    // no unlocking.
    EXPECT_EQ(menu->rabit_counter, c.opens_on);
    EXPECT_EQ(menu->selectionindex, c.opens_on);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown(rabbits[i]), i == c.opens_on) << i;
    EXPECT_EQ(shown(left), c.opens_on != 0);
  }
}

TEST_F(MainMenu, AnAvailableRabbitSaysOwnedOrSelectedInPlaceOfItsPrice) {
  keys::write(store(), keys::unlock, 1, 1);
  keys::write(store(), keys::selected, 1);
  build();
  hv::Text* owned = &label("OwnedText", screens[2]);
  // The label is optional and the other tests run without it. With it set, the price box gives way
  // to the label for any available rabbit.
  menu->owned_text = owned;
  struct Case {
    int rabbit;
    const char* owned;  // null: hidden
    bool price_box, locked;
    const char* price;
  };
  const Case cases[] = {
      {1, "Selected", false, false, "200"},
      {0, "Owned", false, false, "0"},
      {2, nullptr, true, true, "400"},
      {3, nullptr, true, true, "600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rabbit);
    while (menu->rabit_counter > c.rabbit) menu->Decrement();
    while (menu->rabit_counter < c.rabbit) menu->Increment();
    world.step();
    EXPECT_EQ(shown(&owned->game_object()), c.owned != nullptr);
    if (c.owned != nullptr) {
      EXPECT_EQ(owned->text(), c.owned);
    }
    EXPECT_EQ(shown(pricebox), c.price_box);
    EXPECT_EQ(shown(locked_img), c.locked);
    EXPECT_EQ(price->text(), c.price);
  }
  // Starting with rabbit 0 makes it the selected one.
  while (menu->rabit_counter > 0) menu->Decrement();
  // Selecting writes the store, and the label changes from "Owned" to "Selected" on the next
  // frame.
  menu->rabbit_Selection_next();
  world.step();
  EXPECT_EQ(owned->text(), "Selected");
}

struct ShopCase {
  int rabbit;
  bool locked, buy, start, price_box;
  const char* price;
};

// No owned label is set here, so a bought rabbit still shows its price box, as rabbit 1 does.
// Rabbit 0 has nothing to pay and never shows one.
TEST_F(MainMenu, ShopStateFollowsTheRabbitOnShow) {
  keys::write(store(), keys::unlock, 1, 1);
  build();
  // In carousel order; rabbit 1 is bought.
  const ShopCase cases[] = {
      {0, false, false, true, false, "0"},
      {1, false, false, true, true, "200"},
      {2, true, true, false, true, "400"},
      {3, true, true, false, true, "600"},
  };
  // The rows go upwards because show_rabbit can't move back.
  for (const ShopCase& c : cases) {
    SCOPED_TRACE(c.rabbit);
    show_rabbit(c.rabbit);
    EXPECT_EQ(shown(locked_img), c.locked);
    EXPECT_EQ(shown(buy), c.buy);
    EXPECT_EQ(shown(start_btn), c.start);
    EXPECT_EQ(shown(pricebox), c.price_box);
    EXPECT_EQ(price->text(), c.price);
  }
}

TEST_F(MainMenu, EmptyStoreShowsNoCoinsAndRabbitZeroReadyToStart) {
  build();
  world.step();
  EXPECT_EQ(coins->text(), "0");
  EXPECT_TRUE(shown(rabbits[0]));
  EXPECT_TRUE(shown(start_btn));
  EXPECT_FALSE(shown(buy));
}

TEST_F(MainMenu, StoreUnlockedRabbitShowsWithoutLockAndCoinBox) {
  // This key is separate from the one a purchase writes, and either of them makes the rabbit
  // available.
  keys::write(store(), keys::player_unlock, 3, 1);
  build();
  show_rabbit(3);
  EXPECT_FALSE(shown(llock));
  EXPECT_FALSE(shown(coins_box));
  EXPECT_TRUE(shown(next));
}

// ---- Purchase ----

TEST_F(MainMenu, TooFewCoinsShowTheNoticeForOneSecondAndStoreNothing) {
  // Rabbit 2 costs 400, so this is one coin short.
  keys::write(store(), keys::coins, 399);
  build();
  show_rabbit(2);
  menu->Buy_Rabbit();
  world.step();
  EXPECT_TRUE(shown(no_coins));
  EXPECT_EQ(keys::read(store(), keys::coins), 399);
  // The key must be absent, not merely 0: a refused purchase writes nothing.
  EXPECT_FALSE(store().has(keys::CompositeKey(keys::unlock, 2).view()));
  world.step_frames(55);  // 0.93 s after the click
  EXPECT_TRUE(shown(no_coins));
  // With the frame after the click that makes 1 + 55 + 6 = 62 frames, or 1.03 s at 60 frames a
  // second.
  world.step_frames(6);  // past 1 s
  EXPECT_FALSE(shown(no_coins));
  EXPECT_EQ(keys::read(store(), keys::coins), 399);
}

TEST_F(MainMenu, ExactCoinsBuyTheRabbitAndShowItsStartButtonFromTheNextFrame) {
  // Exactly the price, to show that a balance equal to it is enough and leaves 0.
  keys::write(store(), keys::coins, 400);
  build();
  show_rabbit(2);
  menu->Buy_Rabbit();
  EXPECT_EQ(keys::read(store(), keys::coins), 0);
  EXPECT_EQ(keys::read(store(), keys::unlock, 2), 1);
  // The purchase is stored already, but the buttons are only switched by the next frame.
  EXPECT_FALSE(shown(start_btn));
  world.step();
  EXPECT_TRUE(shown(start_btn));
  EXPECT_FALSE(shown(buy));
  EXPECT_FALSE(shown(locked_img));
  EXPECT_FALSE(shown(no_coins));
}

TEST_F(MainMenu, ASecondPurchaseOfTheSameRabbitChargesNothing) {
  keys::write(store(), keys::coins, 1000);
  build();
  show_rabbit(2);
  menu->Buy_Rabbit();
  menu->Buy_Rabbit();  // a second click in the same frame, before the buy button hides
  // Only the first call charges: 1000 - 400 = 600. The second finds the rabbit unlocked in the
  // store, so the guard doesn't depend on the button being hidden.
  EXPECT_EQ(keys::read(store(), keys::coins), 600);
  menu->Decrement();
  menu->Decrement();
  menu->Buy_Rabbit();  // rabbit 0 is always available: nothing to buy
  EXPECT_EQ(keys::read(store(), keys::coins), 600);
  // Rabbit 0 is available without a key, so none may be written for it.
  EXPECT_FALSE(store().has(keys::CompositeKey(keys::unlock, 0).view()));
}

// ---- Carousel ----

TEST_F(MainMenu, ArrowsHideAtTheEndsAndTheIndicesStayOnTheCarousel) {
  build();
  struct Case {
    int rabbit;
    bool left, right;
  };
  for (const Case c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, true}, Case{3, true, false}}) {
    SCOPED_TRACE(c.rabbit);
    show_rabbit(c.rabbit);
    EXPECT_EQ(shown(left), c.left);
    EXPECT_EQ(shown(right), c.right);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown(rabbits[i]), i == c.rabbit);
  }
  menu->Increment();  // two clicks in the frame the right arrow hides
  EXPECT_EQ(menu->rabit_counter, 3);
  EXPECT_EQ(menu->selectionindex, 3);
  // Five steps down from 3 would reach -2, so this also checks that both indices stop at 0.
  for (int i = 0; i < 5; ++i) menu->Decrement();
  EXPECT_EQ(menu->rabit_counter, 0);
  EXPECT_EQ(menu->selectionindex, 0);
}

TEST_F(MainMenu, StartStoresOnlyARabbitThatIsAvailable) {
  keys::write(store(), keys::unlock, 2, 1);
  build();
  show_rabbit(2);
  menu->rabbit_Selection_next();
  EXPECT_EQ(keys::read(store(), keys::selected), 2);

  hv::LogCapture log;
  // No frame follows, so the start button may still be the one shown for rabbit 2. The method
  // therefore has to check availability itself, and it keeps the old selection.
  menu->Increment();  // rabbit 3, not bought: the carousel moved in the frame of the click
  menu->rabbit_Selection_next();
  EXPECT_EQ(keys::read(store(), keys::selected), 2);
  EXPECT_TRUE(log.contains(hv::LogLevel::warning, "rabbit 3 is not available"));
}

TEST_F(MainMenu, ButtonOperationsClickButThePurchaseDoesNot) {
  keys::write(store(), keys::coins, 1000);
  build();
  world.step();
  // Drops whatever was played at start-up, so that only the six calls below are counted.
  audio_backend.clear();
  menu->new_screen(2);
  menu->Increment();
  menu->Decrement();
  menu->Onclick_lvl_Selection(1);
  menu->rabbit_Selection_next();
  menu->Exit_yes();
  EXPECT_EQ(audio_backend.play_count("click"), 6u);
  // Moves to rabbit 1, which costs 200, so that the 1000 coins make a real purchase. The log is
  // cleared afterwards to leave out this step's own click.
  menu->Increment();
  audio_backend.clear();
  menu->Buy_Rabbit();
  menu->Zero_Coins();
  menu->sound_slider();
  EXPECT_EQ(audio_backend.play_count("click"), 0u);
  // The one quit comes from Exit_yes and is recorded by the test services.
  EXPECT_EQ(services().quits(), 1);
}

// ---- Loading screens ----

TEST_F(MainMenu, StartupLoadingScreenTurnsIntoScreenOneByItselfOnFrame496) {
  build();
  world.step();
  EXPECT_TRUE(shown(screens[0]));
  EXPECT_EQ(counter0->text(), "0%");  // 0.002 × 100 truncates to 0
  // The leading 1 is the frame already stepped. The fill grows by 0.002 a frame, so at frame 496
  // it is about 0.992, which the counter shows as 99%. The limit of 1000 keeps a stuck bar from
  // hanging the test.
  const int frames = 1 + frames_until([&] { return menu->number == 1; }, 1000);
  EXPECT_EQ(frames, 496);
  EXPECT_TRUE(shown(screens[0]));  // the screen switch shows it from the next frame
  world.step();
  EXPECT_TRUE(shown(screens[1]));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(shown(screens[i]), i == 1) << i;
  EXPECT_EQ(counter0->text(), "99%");
}

TEST_F(MainMenu, PercentageIsTheCircleFillTruncated) {
  build();
  // 45.8 tells truncation from rounding, which would give 46%.
  world.step_frames(229);  // 229 × 0.002 = 0.458 in float, just above 0.457
  EXPECT_NEAR(circle0->fill_amount(), 0.458f, 1e-5f);
  EXPECT_EQ(counter0->text(), "45%");
}

TEST_F(MainMenu, PlayLoadingScreenLoadsTheGameplaySceneAfter496Frames) {
  build();
  world.step();
  menu->new_screen(5);
  // Counted from the switch to screen 5, so the frame spent on the start-up screen gives this bar
  // no head start.
  const int frames = frames_until([&] { return world.active_scene_index() == 1; }, 1000);
  EXPECT_EQ(frames, 496);
  // The 0 is the menu scene committed by build(), and the 1 is the load under test.
  EXPECT_EQ(world.scene_load_log(), (std::vector<int>{0, 1}));
}

TEST_F(MainMenu, LevelLoadStoresTheChosenEntryAndStartsPlay) {
  build();
  world.step();
  EXPECT_FALSE(shown(next));
  menu->Onclick_lvl_Selection(3);
  // Choosing an entry shows the next button within the call, without waiting for a frame.
  EXPECT_TRUE(shown(next));
  menu->Lvl_Load();
  EXPECT_EQ(keys::read(store(), keys::levelload), 3);
  world.step();
  // Lvl_Load only asks for the scene, which becomes active at the end of the frame.
  EXPECT_EQ(world.active_scene_index(), 1);
}

// ---- Level list ----

TEST_F(MainMenu, LevelClearOpensThatManyLeadingEntriesAndClosesNone) {
  keys::write(store(), keys::levelclear, 3);
  build();
  world.step();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(level_entries[i]->interactable, i < 3) << i;
  // Lowering the count closes nothing: the menu opens entries but doesn't shut those already open.
  keys::write(store(), keys::levelclear, 0);
  world.step();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(level_entries[i]->interactable, i < 3) << i;
}

// ---- Store links ----

TEST_F(MainMenu, StoreLinksOpenTheGamePageAndTheDeveloperPageOfTheConfiguredHost) {
  build();
  menu->rateus();
  menu->moregame();
  // A port is accepted as part of the host. The space in the developer id below has to be escaped
  // as %20 in the address.
  menu->store_host = "apps.example:8443";
  menu->developer_id = "Brindle Games";
  menu->moregame();
  EXPECT_EQ(services().urls(), (std::vector<std::string>{
                                   "https://store.example/store/apps/details?id=com.brindle.hopvale",
                                   "https://store.example/store/apps/dev?id=hopvale-dev",
                                   "https://apps.example:8443/store/apps/dev?id=Brindle%20Games",
                               }));
}

TEST_F(MainMenu, AStoreHostThatIsNotAHostOpensNothingAndSaysSoOnce) {
  build();
  hv::LogCapture log;
  // The field takes a bare host, so a scheme and a trailing slash make it invalid. Two refused
  // calls give a single warning, so repeated clicks don't fill the log.
  menu->store_host = "https://store.example/";
  menu->rateus();
  menu->moregame();
  EXPECT_TRUE(services().urls().empty());
  EXPECT_EQ(log.count(hv::LogLevel::warning), 1u);
}

TEST_F(MainMenu, MissingLoadingImagesAreReportedAtStart) {
  build();
  // Removed after the commit, when the menu is already awake, but before the first frame, which is
  // when the check runs. Without these images the start-up screen has nothing to fill and so can't
  // hand over to screen 1.
  menu->loading_bar = nullptr;
  menu->loading_circle = nullptr;
  hv::LogCapture log;
  world.step();
  EXPECT_TRUE(log.contains(hv::LogLevel::warning, "screen 0 never moves on"));
}

}  // namespace

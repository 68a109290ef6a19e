// The character selection screen: its balance, carousel, purchases and countdown.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "engine/ui/button.hpp"
#include "menus/selection_script.hpp"
#include "menus_fixture.hpp"
#include "savekeys/keys.hpp"

namespace {

// Tests call build() themselves instead of being handed a ready rig, so they can put a store, a
// purchase or a log capture in place before the screen starts.
class CharacterSelection : public menus_test::MenuTest {
protected:
  // shape_count may be at most 8, the size of names. A smaller count gives the controller a
  // shorter shapes list than Display_player and leaves the tail of names null, so such a test must
  // not touch names past the count.
  void build(int shape_count = 8) {
    world.begin_staging();
    auto& canvas = make("Canvas");
    for (int i = 0; i < 6; ++i) screens[i] = &make("Screen" + std::to_string(i), &canvas);
    loading = &bar("Loading", screens[0]);
    countdown = &label("Countdown", screens[1]);
    score_top = &label("ScoreLabel", screens[1]);
    score_levels = &label("ScoreLabel", screens[2]);
    left = &make("LeftArrow", screens[1]);
    right = &make("RightArrow", screens[1]);
    buy = &make("BuyButton", screens[1]);
    next = &make("NextButton", screens[1]);
    lock = &make("LockText", screens[1]);
    notice = &make("NoCoins", screens[1], false);
    for (int i = 0; i < 8; ++i) characters[i] = &make("Character" + std::to_string(i));
    for (int i = 0; i < shape_count; ++i) names[i] = &make("Name" + std::to_string(i), screens[1]);
    for (int i = 0; i < 3; ++i) {
      entries[i] = &make("Level" + std::to_string(i + 1), screens[2]).add_component<hv::Button>();
      entries[i]->interactable = false;
    }

    auto& controller = make("SelectionController");
    sel = &controller.add_component<Selection_script>();
    set_countdown_text(*sel, countdown);
    for (auto* c : characters) sel->Display_player.emplace_back(c);
    for (int i = 0; i < shape_count; ++i) sel->shapes.emplace_back(names[i]);
    for (auto* e : entries) sel->level_locks.emplace_back(&e->game_object());
    sel->left_btn = left;
    sel->right_btn = right;
    sel->pur_btn = buy;
    sel->next_btn = next;
    sel->lock_txt = lock;
    sel->No_coins = notice;
    sel->Coins_menu = score_levels;
    sel->coins_selection = score_top;
    for (auto* s : screens) sel->screen.emplace_back(s);
    sel->loading = loading;
    world.commit_staging(3, "character_selection");
  }

  // The private countdown label is set the way the scene does: through its described field.
  static void set_countdown_text(Selection_script& s, hv::Text* text) {
    const hv::FieldInfo* field = s.class_info().find_field("countdown_text");
    ASSERT_NE(field, nullptr);
    hv::Status assigned = field->assign(s, hv::Json{{"ref", hv::object_path(text->game_object())}, {"component", "Text"}},
                                        hv::WorldRefResolver(s.world()));
    ASSERT_TRUE(assigned.ok()) << assigned.text();
  }

  // Clicks until num matches, then steps once so the screen catches up. The index must lie in 0 to
  // 7: num stops at both ends, so another value would loop for ever. Characters passed on the way
  // get no frame of their own.
  void show_character(int index) {
    while (sel->num < index) sel->Click_right();
    while (sel->num > index) sel->Click_left();
    world.step();
  }

  // Index of the one active screen, -1 for none and -2 for several. With screens 1 and 3 active,
  // found goes from -1 to 1 and then to -2, where it stays because it no longer equals -1.
  int shown_screen() const {
    int found = -1;
    for (int i = 0; i < 6; ++i)
      if (screens[i]->active_self()) found = found == -1 ? i : -2;
    return found;
  }

  hv::KeyValueStore& store() { return world.store(); }

  std::array<hv::GameObject*, 6> screens{};
  std::array<hv::GameObject*, 8> characters{};
  std::array<hv::GameObject*, 8> names{};
  std::array<hv::Button*, 3> entries{};
  hv::Image* loading = nullptr;
  hv::Text *countdown = nullptr, *score_top = nullptr, *score_levels = nullptr;
  hv::GameObject *left = nullptr, *right = nullptr, *buy = nullptr, *next = nullptr, *lock = nullptr, *notice = nullptr;
  Selection_script* sel = nullptr;
};

TEST_F(CharacterSelection, EveryStartResetsTheBalanceToFiveHundred) {
  for (std::optional<int> before : {std::optional<int>{}, std::optional<int>{0}, std::optional<int>{1234}, std::optional<int>{-7}}) {
    SCOPED_TRACE(before ? std::to_string(*before) : "absent");
    hv::MemoryStore fresh;
    if (before) keys::write(fresh, keys::Score, *before);
    world.set_store(&fresh);
    build();
    world.step();
    EXPECT_EQ(keys::read(fresh, keys::Score), 500);
    EXPECT_EQ(score_top->text(), "500");
    EXPECT_EQ(score_levels->text(), "500");
    // The world borrows fresh, so it is unloaded first and then lets go of the store before fresh
    // dies at the end of this pass.
    world.unload_all();
    world.set_store(nullptr);
  }
}

TEST_F(CharacterSelection, FiveHundredBuysCharacterFiveThenCharacterSixIsRefusedForTwoSeconds) {
  build();
  world.step();
  show_character(5);
  // Character 5 takes the whole starting balance, 500 - 500 = 0, which leaves nothing for
  // character 6.
  sel->Click_purchase();
  EXPECT_EQ(keys::read(store(), keys::Score), 0);
  EXPECT_EQ(keys::read(store(), keys::purchased, 5), 1);
  world.step();
  EXPECT_FALSE(buy->active_self());
  EXPECT_TRUE(next->active_self());

  show_character(6);
  sel->Click_purchase();
  world.step();
  EXPECT_TRUE(notice->active_self());
  EXPECT_EQ(keys::read(store(), keys::Score), 0);
  // A refusal leaves no purchased entry at all, not even one holding 0.
  EXPECT_FALSE(store().has(keys::CompositeKey(keys::purchased, 6).view()));
  world.step_frames(115);  // 1.93 s after the click
  EXPECT_TRUE(notice->active_self());
  // 1 + 115 + 6 frames since the click make 122, or 2.03 s at 60 frames a second, just past the
  // two seconds.
  world.step_frames(6);
  EXPECT_FALSE(notice->active_self());
}

TEST_F(CharacterSelection, ASecondPurchaseOfTheSameCharacterChargesNothing) {
  build();
  world.step();
  show_character(2);
  sel->Click_purchase();
  sel->Click_purchase();  // a second click before the buy button hides
  // Character 2 costs 200, so one charge leaves 300 and a second would leave 100. No frame runs
  // between the clicks, so Click_purchase() itself has to notice the earlier purchase.
  EXPECT_EQ(keys::read(store(), keys::Score), 300);
}

TEST_F(CharacterSelection, CharacterStateAndArrows) {
  // Stored before build(), as if bought in an earlier session: the start resets the balance but
  // keeps purchases.
  keys::write(store(), keys::purchased, 1, 1);
  build();
  world.step();
  struct Case {
    int character;
    bool left, right, buy, lock, next;
  };
  // Visited in this order; character 1 is bought.
  const Case cases[] = {
      {0, false, true, false, false, true},  // character 0 not bought
      {1, true, true, false, false, true},   // bought, reached from character 0: a way back all the same
      {3, true, true, true, true, false},
      {7, true, false, true, true, false},   // the last one: no right arrow
      {1, true, true, false, false, true},   // bought, after a locked one: keeps the left arrow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    show_character(c.character);
    EXPECT_EQ(left->active_self(), c.left);
    EXPECT_EQ(right->active_self(), c.right);
    EXPECT_EQ(buy->active_self(), c.buy);
    EXPECT_EQ(lock->active_self(), c.lock);
    EXPECT_EQ(next->active_self(), c.next);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(characters[i]->active_self(), i == c.character) << i;
      EXPECT_EQ(names[i]->active_self(), i == c.character) << i;
    }
  }
  for (int i = 0; i < 3; ++i) sel->Click_right();  // clicks faster than the arrows hide
  // 1 + 3 = 4: with no frame between them, each click still moves one character. The longer runs
  // below stop at the ends, 7 rather than 14 and 0 rather than -3.
  EXPECT_EQ(sel->num, 4);
  for (int i = 0; i < 10; ++i) sel->Click_right();
  EXPECT_EQ(sel->num, 7);
  for (int i = 0; i < 10; ++i) sel->Click_left();
  EXPECT_EQ(sel->num, 0);
}

TEST_F(CharacterSelection, CountdownStartsAt120AfterLoadingAndOpensScreenFiveAtZero) {
  build();
  world.step_frames(100);
  EXPECT_EQ(shown_screen(), 0);
  EXPECT_FALSE(sel->timer_bool);
  world.step();
  EXPECT_EQ(sel->number, 1);
  EXPECT_TRUE(sel->timer_bool);
  EXPECT_EQ(shown_screen(), 1);
  EXPECT_EQ(countdown->text(), "120");
  world.step_frames(60);
  EXPECT_EQ(countdown->text(), "119");

  // About 7140 frames remain of the 120 s at 60 a second, so 8000 leaves slack while still ending
  // the loop if screen 5 is not chosen; frames_until() then gives -1 and the next check stops the
  // test.
  const int frames = frames_until([&] { return sel->number == 5; }, 8000);
  ASSERT_GT(frames, 0);
  EXPECT_EQ(sel->current_time, 0.0f);
  EXPECT_FALSE(sel->timer_bool);
  EXPECT_EQ(countdown->text(), "0");
  // The countdown sets number after the frame's screen switch has run, so screen 5 appears one
  // frame later.
  world.step();
  EXPECT_EQ(shown_screen(), 5);
  world.step_frames(30);
  EXPECT_EQ(sel->current_time, 0.0f);
  EXPECT_EQ(shown_screen(), 5);
}

TEST_F(CharacterSelection, AfterTimeIsUpScreenOneShowsForOneFrameOnly) {
  build();
  world.step_frames(101);
  sel->current_time = 0.05f;  // three frames left
  world.step_frames(4);
  ASSERT_EQ(sel->number, 5);
  sel->new_screen(1);
  // new_screen(1) starts the timer again without refilling current_time. The next frame shows
  // screen 1 first, then finds the time at zero and sets number back to 5, which the frame after
  // that displays.
  EXPECT_TRUE(sel->timer_bool);
  world.step();
  EXPECT_EQ(shown_screen(), 1);
  EXPECT_EQ(sel->number, 5);
  EXPECT_EQ(sel->current_time, 0.0f);
  EXPECT_FALSE(sel->timer_bool);
  world.step();
  EXPECT_EQ(shown_screen(), 5);
}

TEST_F(CharacterSelection, OtherScreensStopTheCountdownAndScreenOneResumesIt) {
  build();
  world.step_frames(101 + 60);
  sel->new_screen(3);
  const float paused_at = sel->current_time;
  world.step_frames(60);
  EXPECT_EQ(sel->current_time, paused_at);
  sel->new_screen(1);
  world.step();
  EXPECT_LT(sel->current_time, paused_at);
  // One frame costs about 0.017 s, so the bound of 0.05 shows that the paused second was not
  // charged afterwards.
  EXPECT_GT(sel->current_time, paused_at - 0.05f);
}

TEST_F(CharacterSelection, TheChosenLevelEntryBecomesSelectable) {
  build();
  world.step();
  EXPECT_TRUE(entries[0]->interactable);  // lvl_number starts at 0
  EXPECT_FALSE(entries[2]->interactable);
  sel->SelectLevel(2);
  world.step();
  EXPECT_TRUE(entries[2]->interactable);
  sel->SelectLevel(1);
  world.step();
  EXPECT_TRUE(entries[1]->interactable);
  EXPECT_TRUE(entries[2]->interactable);  // never closed again
  sel->SelectLevel(9);                     // no such entry: nothing happens
  world.step();
  EXPECT_TRUE(entries[2]->interactable);
}

TEST_F(CharacterSelection, FewerSecondDisplaysThanCharactersAreReportedOnceAndSkipped) {
  hv::LogCapture log;
  build(5);
  world.step();
  // Character 6 lies past the five shapes: its main display must still show, and the further frame
  // must not repeat the warning.
  show_character(6);
  EXPECT_TRUE(characters[6]->active_self());
  std::size_t warnings = 0;
  for (const auto& line : log.lines()) warnings += line.message.find("shapes has 5 entries") != std::string::npos;
  EXPECT_EQ(warnings, 1u);
}

}  // namespace

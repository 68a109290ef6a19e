/*
 * Runs the story levels of the gameplay scene: start copies the stored level and arranges the
 * objects for it, and update then tracks that level's objective frame by frame. Level_Counter is
 * the step reached within the objective, and raising it keeps one-off actions from running again.
 * A met objective schedules delayed calls by name, which open the closing screens, raise the
 * stored level and pay coins. m_outcome settles win against loss: the first to be recorded holds,
 * and later attempts at the other are refused. Screens change by writing a number into Play_code.
 */
#include "levelflow/levels_rabit.hpp"

#include <glm/geometric.hpp>

#include "actors/health.hpp"
#include "companions/partner.hpp"
#include "enemies/enemy.hpp"
#include "enemies/kitten_enemy.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"
#include "engine/nav/nav_mesh_agent.hpp"
#include "engine/physics/collider.hpp"
#include "levelflow/play_code.hpp"
#include "rabbit/player_scr.hpp"
#include "savekeys/keys.hpp"

namespace {

// Call_On_Clear loads this scene again, so that start runs afresh with the level then stored.
constexpr int k_gameplay_scene = 1;

// Screen indices of Play_code.
constexpr int k_clear_screen = 2;
// Also read back: note_fail_screen takes this number in Play_code as a loss.
constexpr int k_fail_screen = 3;
constexpr int k_empty_screen = 4;
constexpr int k_message_screen = 5;
constexpr int k_breeding_screen = 6;

constexpr int k_clear_coins = 100;
// From an empty bar, reaching the 0.99 that ends level 6 takes about 0.99 / 0.003 = 330 frames.
constexpr float k_breeding_step = 0.003f;  // per frame, not per second

using ObjectRef = hv::Ref<hv::GameObject>;

// An empty reference is skipped, so callers need not test the scene's fields first.
void show(const ObjectRef& object, bool on) {
  if (hv::GameObject* o = object.get()) o->set_active(on);
}

// Moves `object` to where `spot` stands; nothing when either is missing.
void place(const ObjectRef& object, const ObjectRef& spot) {
  hv::GameObject* o = object.get();
  hv::GameObject* s = spot.get();
  if (o != nullptr && s != nullptr) o->transform().set_position(s->transform().position());
}

// Distance between two objects' world positions; negative when either is missing, so no
// "closer than" test passes.
float distance(const ObjectRef& a, const ObjectRef& b) {
  hv::GameObject* x = a.get();
  hv::GameObject* y = b.get();
  if (x == nullptr || y == nullptr) return -1.0f;
  return glm::distance(x->transform().position(), y->transform().position());
}
// The d >= 0 test rejects the -1 that distance gives for a missing object; without it, -1 < 2
// would count as close.
bool below(const ObjectRef& a, const ObjectRef& b, float limit) {
  const float d = distance(a, b);
  return d >= 0.0f && d < limit;
}
// Like below, but the limit itself passes: objects exactly 3 apart are at_most 3 but not below 3.
bool at_most(const ObjectRef& a, const ObjectRef& b, float limit) {
  const float d = distance(a, b);
  return d >= 0.0f && d <= limit;
}

// Null both for a missing object and for one without a T, so one test by the caller covers both
// cases.
template <class T>
T* behaviour_on(const ObjectRef& object) {
  hv::GameObject* o = object.get();
  return o != nullptr ? o->get_component<T>() : nullptr;
}

void set_following(const ObjectRef& companion, bool on) {
  if (auto* p = behaviour_on<Partner>(companion)) p->IsWith_Player = on;
}

// Health checks read the bars; a missing actor or bar never counts as beaten (fills are compared
// in single precision, so a bar at exactly the float nearest the limit counts).
bool enemy_beaten(const ObjectRef& object, float limit) {
  auto* e = behaviour_on<Enemy>(object);
  return e != nullptr && e->health_bar.get() != nullptr && health::at_or_below_single(e->health_bar->fill_amount(), limit);
}
bool snake_beaten(const ObjectRef& object, float limit) {
  auto* s = behaviour_on<kitten_enemy>(object);
  return s != nullptr && s->healthbar.get() != nullptr && health::at_or_below_single(s->healthbar->fill_amount(), limit);
}
bool companion_beaten(const ObjectRef& object, float limit) {
  auto* p = behaviour_on<Partner>(object);
  return p != nullptr && p->Phealthbar.get() != nullptr && health::at_or_below_single(p->Phealthbar->fill_amount(), limit);
}

}  // namespace

// Reads the store on each call, so the result changes as soon as clear_screen, Plus or Minus
// writes it.
int Levels_Rabit::stored_level() const { return keys::read(world().store(), keys::level); }

// The copy taken by start wins once it is set. When a clear raises the stored level from 3 to 4,
// the running level therefore stays 3 and update does not jump into the level 4 block on objects
// arranged for level 3. Before start, the store is the only source.
int Levels_Rabit::scene_level() const { return m_level_set ? m_level : stored_level(); }

// Turns a fail screen that was set directly in Play_code into a recorded loss, and returns whether
// the level is lost. The screen is looked at only while the outcome is open, so replacing the fail
// screen later does not undo a loss, and a fail screen after a clear does not undo the win.
bool Levels_Rabit::note_fail_screen() {
  if (m_outcome == Outcome::open) {
    const Play_code* play = screens();
    if (play != nullptr && play->number == k_fail_screen) m_outcome = Outcome::lost;
  }
  return m_outcome == Outcome::lost;
}

// Returns false only when the loss is refused. A repeated call after a loss sets the fail screen
// again and returns true, which track_level4 relies on as it calls this in each frame with a
// beaten actor.
bool Levels_Rabit::open_fail_screen() {
  if (m_outcome == Outcome::cleared) return false;  // the win came first
  m_outcome = Outcome::lost;
  set_screen(k_fail_screen);
  return true;
}

// Keeps the last Play_code found and searches the world again when it is gone or no longer active
// and enabled. The result can still be null, so callers test it.
Play_code* Levels_Rabit::screens() {
  Play_code* play = m_play.get();
  if (play == nullptr || !play->is_active_and_enabled()) {
    play = world().find_object_of_type<Play_code>();
    m_play = play;
  }
  return play;
}

// m_rabbit holds the script as a plain Behaviour, hence the cast back. A null reference stays null
// through the cast and leads to the search, as does a script that has been disabled.
player_scr* Levels_Rabit::rabbit() {
  auto* scr = dynamic_cast<player_scr*>(m_rabbit.get());
  if (scr == nullptr || !scr->is_active_and_enabled()) {
    scr = world().find_object_of_type<player_scr>();
    m_rabbit = static_cast<hv::Behaviour*>(scr);
  }
  return scr;
}

// Null when there is no rabbit or it has no bar; callers then skip the health step instead of
// treating it as empty.
hv::Image* Levels_Rabit::rabbit_bar() {
  player_scr* scr = rabbit();
  return scr != nullptr ? scr->healthbar.get() : nullptr;
}

// Does not look at the outcome: a caller whose screen must not cover a loss has to check for one
// first, as empty_screen does.
void Levels_Rabit::set_screen(int number) {
  if (Play_code* play = screens()) play->number = number;
}

// Shares its textbox with the objective text from begin, so a message replaces the objective.
void Levels_Rabit::show_message(std::string_view text) {
  set_screen(k_message_screen);
  if (hv::Text* t = textbox.get()) t->set_text(text);
}

// Schedules the two halves of a win. Callers give empty_after the smaller delay, as in 1 and 2, so
// empty_screen settles the outcome before clear_screen raises the level. Until the first call
// runs, the level can still be lost. The strings must match the method names registered in
// describe.
void Levels_Rabit::complete(float empty_after, float clear_after) {
  world().invoke(*this, "empty_screen", empty_after);
  world().invoke(*this, "clear_screen", clear_after);
}

void Levels_Rabit::set_rabbit_health(float fill) {
  if (hv::Image* bar = rabbit_bar()) bar->set_fill_amount(fill);
}

// The buttons are fields of the player script, not of the food, so hiding an eaten item needs this
// call as well.
void Levels_Rabit::hide_food_buttons() {
  if (player_scr* scr = rabbit()) {
    show(scr->Eat_btn, false);
    show(scr->Drop_btn, false);
  }
}

// Puts king and queen on one spot and each child on its own. Level 7 repeats this every frame,
// which pins the family in place; level 8 does it once in its set-up, because the family must then
// be free to follow the player.
void Levels_Rabit::arrange_family() {
  show(king_child2, true);
  show(king_child3, true);
  place(King_Rabit, home_Particle);
  place(Rabit_queen, home_Particle);
  place(king_child2, child1_positionig_cube);
  place(king_child3, child2_positionig_cube);
}

// Each set-up method calls this first: step 0 is where the track methods begin.
void Levels_Rabit::begin(std::string_view objective) {
  Level_Counter = 0;
  if (hv::Text* t = textbox.get()) t->set_text(objective);
}

// ---- Set-up ----

void Levels_Rabit::start() {
  // Kept for the scene's life: a clear raises the stored level while this level still runs.
  m_level = stored_level();
  // A separate flag is needed because 0 is a real level and could not mark a copy that is not yet
  // taken.
  m_level_set = true;
  const int level = m_level;
  show(king_enemy, level == 7);
  show(clan_member, level >= 1);
  // At level 1 the clan member is still to be found, so it keeps its own place and its markers.
  // Later levels drop the markers and start it where the player starts.
  if (level > 1) {
    show(partner_cube, false);
    show(partner_particle, false);
    place(clan_member, player_positionig_cube);
  }
  // Level 0 leaves the player where the scene has it, and level 9 places the player at the shelter
  // in its own set-up.
  if (level >= 1 && level <= 8) place(Player, player_positionig_cube);
  show(general_enemy, false);
  show(breeding_bar_canvas, false);
  // track_level6 adds to whatever the bar holds, so it has to start empty.
  if (hv::Image* bar = breeding_bar.get()) bar->set_fill_amount(0.0f);
  show(queens_enemy, level == 5);
  if (level <= 6) show(king_childrens, false);
  // Level 5 is included here although it needs the queen: its set-up runs later and shows her
  // again. The general arrangement must therefore stay ahead of the switch.
  if (level < 6) show(Rabit_queen, false);

  switch (level) {
    case 0: set_up_level0(); break;
    case 1: set_up_level1(); break;
    case 2: set_up_level2(); break;
    case 3: set_up_level3(); break;
    case 4: set_up_level4(); break;
    case 5: set_up_level5(); break;
    case 6: set_up_level6(); break;
    case 7: set_up_level7(); break;
    case 8: set_up_level8(); break;
    case 9: set_up_level9(); break;
    default: break;  // outside the story: no arrangement, no objective
  }
}

void Levels_Rabit::set_up_level0() {
  begin("Fill Health_Bar By Eating Food");
  // Starts well below the 0.99 that track_level0 waits for, so the player has to eat first.
  set_rabbit_health(0.15f);
  show(King_Rabit, false);
  show(food_items, true);
  show(partner_cube, false);
  show(partner_particle, false);
  // Hidden only until track_level0 passes step 0, which shows both home particles.
  show(home_Particle, false);
  show(home_Particle1, false);
}

void Levels_Rabit::set_up_level1() {
  begin("Find Clan_Member ");
  set_rabbit_health(0.95f);
  show(clan_member, true);
  show(partner_cube, true);
  show(partner_particle, true);
}

void Levels_Rabit::set_up_level2() {
  begin(" Kill  an Ant ");
  set_rabbit_health(0.95f);
  show(food_items, true);
  if (auto* e = behaviour_on<Enemy>(ant)) e->attack = true;
}

void Levels_Rabit::set_up_level3() {
  begin(" Find Your King");
  set_rabbit_health(0.95f);
  show(king_food, false);
  show(King_Rabit, true);
  // The food stays hidden until the king is home; track_level3 shows it at the end of step 1.
  for (const ObjectRef& item : Food) show(item, false);
  show(partner, false);
}

void Levels_Rabit::set_up_level4() {
  begin(" Save Your King From Enemies");
  // The king must stay where he is placed below instead of walking with the player.
  set_following(King_Rabit, false);
  show(food_items, true);
  show(general_enemy, true);
  place(King_Rabit, home_Particle);
  show(king_Particle, false);
  // Lowered for the fight; track_level4 raises it once all three enemies are beaten.
  enemy_after_death = false;
  // Takes the place of the position at home_Particle set above, which remains only if Home_Cube is
  // missing.
  place(King_Rabit, Home_Cube);
  if (hv::GameObject* king = King_Rabit.get()) {
    // Read after the king has been placed, so spider and turtle head for his new position. It is a
    // copy: if he moves later, this destination does not follow him.
    const hv::Vec3 at = king->transform().position();
    for (const ObjectRef* walker : {&spider, &turtle})
      if (auto* agent = behaviour_on<hv::NavMeshAgent>(*walker)) agent->set_destination(at);
  }
  show(King_Rabit, true);
  if (auto* s = behaviour_on<kitten_enemy>(snake)) s->Enemy_insight = true;
  if (auto* e = behaviour_on<Enemy>(spider)) e->attack = true;
  if (auto* e = behaviour_on<Enemy>(turtle)) e->attack = true;
}

void Levels_Rabit::set_up_level5() {
  begin(" Find My Lost  Queen And Save Her From Enemies ");
  set_following(clan_member, true);
  show(food_items, true);
  show(Rabit_queen, true);
  enemy_after_death = false;
  // The destination is where the queen stands now, and it is not renewed here if she moves.
  if (hv::GameObject* queen = Rabit_queen.get())
    if (auto* agent = behaviour_on<hv::NavMeshAgent>(queens_enemy)) agent->set_destination(queen->transform().position());
  if (auto* e = behaviour_on<Enemy>(queens_enemy)) e->attack_enemy();
}

void Levels_Rabit::set_up_level6() {
  begin("Collect Food For Couple");
  place(King_Rabit, home_Particle);
  place(Rabit_queen, home_Particle);
  set_screen(k_message_screen);
  show(king_food, true);
}

void Levels_Rabit::set_up_level7() {
  begin(" Save Your King Family From Enemies");
  show(food_items, true);
  show(queen_particle, false);
  arrange_family();
  enemy_after_death = false;
  show(King_Rabit, true);
  if (auto* s = behaviour_on<kitten_enemy>(snake1)) s->Enemy_insight = true;
  if (auto* s = behaviour_on<kitten_enemy>(snake2)) s->Enemy_insight = true;
}

void Levels_Rabit::set_up_level8() {
  begin(" Find Shelter For The King And His Family ");
  arrange_family();
  show(Home_Cube, false);
  // From the home positions just set, all four walk with the player, so track_level8 must not
  // place them again each frame.
  set_following(King_Rabit, true);
  set_following(king_child2, true);
  set_following(king_child3, true);
  set_following(Rabit_queen, true);
}

void Levels_Rabit::set_up_level9() {
  begin(" Save King And His Family From Enemies");
  show(food_items, true);
  place(Player, shelter_cube);
  if (auto* capsule = behaviour_on<hv::CapsuleCollider>(Player)) capsule->set_enabled(false);
  world().invoke(*this, "Nav", 1.0f);
  show(shelter_particle, false);
  show(king_child2, true);
  show(king_child3, true);
  // All five companions share the player's starting point. track_level9 goes on holding only the
  // king and queen there.
  place(clan_member, shelter_cube);
  place(King_Rabit, shelter_cube);
  place(Rabit_queen, shelter_cube);
  place(king_child2, shelter_cube);
  place(king_child3, shelter_cube);
}

// ---- Objectives ----

void Levels_Rabit::update() {
  // Comes first so that a fail screen opened since the last frame already stops the objective
  // steps in this one.
  note_fail_screen();
  const int level = scene_level();
  if (level == 0 || level == 1 || level == 2) show(King_Rabit, false);
  show(king_food, level == 3 || level == 6);
  // At level 9 the cube is inactive yet still marks where the family is placed: place needs the
  // object, not its active state.
  show(shelter_cube, level == 8);

  // A lost level keeps its per-frame arrangement (and level 9 its reaction to the loss), but no
  // step of its objective runs: each block returns after its arrangement.
  switch (level) {
    case 0: track_level0(); break;
    case 1: track_level1(); break;
    case 2: track_level2(); break;
    case 3: track_level3(); break;
    case 4: track_level4(); break;
    case 5: track_level5(); break;
    case 6: track_level6(); break;
    case 7: track_level7(); break;
    case 8: track_level8(); break;
    case 9: track_level9(); break;
    default: break;
  }
}

// The tests are not joined by else, so one frame can pass several steps. A full bar takes the
// counter from 1 to 2 to 3 at once, and a player already nearer than 2 to home goes on to 4 and 5.
// No test matches 5, so the win is scheduled once.
void Levels_Rabit::track_level0() {
  show(clan_member, false);
  if (lost()) return;
  if (Level_Counter == 0) {
    hv::log_debug("counter 0");
    show(home_Particle, true);
    show(home_Particle1, true);
    Level_Counter = 1;
  }
  if (Level_Counter == 1) {
    hv::Image* bar = rabbit_bar();
    if (bar != nullptr && bar->fill_amount() >= 0.99f) {
      hv::log_debug("counter 2");
      show_message("Go To Home");
      Level_Counter = 2;
    }
  }
  if (Level_Counter == 2) {
    hv::log_debug("counter 3");
    Level_Counter = 3;
  }
  if (Level_Counter == 3 && below(Player, Home_Cube, 2.0f)) {
    complete(1.0f, 2.0f);
    // Paid as soon as the player is home, apart from the 100 that clear_screen adds later: 200 for
    // a level 0 that is cleared.
    keys::add(world().store(), keys::coins, k_clear_coins);
    Level_Counter = 4;
  }
  if (Level_Counter == 4) Level_Counter = 5;
}

void Levels_Rabit::track_level1() {
  show(king_enemy, false);
  show(King_Rabit, false);
  if (lost()) return;
  if (Level_Counter == 0 && at_most(Player, clan_member, 3.0f)) {
    show(partner_cube, false);
    show(partner_particle, false);
    show_message("Welcome My Friend Let's Go For a Home");
    Level_Counter = 1;
  }
  // Measured from the clan member, not the player, so the player has to bring it home.
  if (Level_Counter == 1 && at_most(clan_member, Home_Cube, 3.0f)) {
    complete(1.0f, 2.0f);
    Level_Counter = 2;
  }
}

void Levels_Rabit::track_level2() {
  show(king_enemy, false);
  if (lost()) return;
  // Raising the counter below stops the win from being scheduled again in each later frame while
  // the ant's bar stays low.
  if (Level_Counter == 0 && enemy_beaten(ant, 0.1f)) {
    show(partner, false);
    complete(1.0f, 2.0f);
    Level_Counter = 1;
  }
}

// Four steps: reach the king, bring him home, let him eat, then stand near him. Without a Partner
// on the king the counter stays at 2, since feeding waits for a king that has stopped following.
void Levels_Rabit::track_level3() {
  show(king_enemy, false);
  if (lost()) return;
  Partner* king = behaviour_on<Partner>(King_Rabit);
  if (Level_Counter == 0 && below(Player, king_Cube, 2.0f)) {
    show_message("Move Your King To The Home");
    if (king != nullptr) king->IsWith_Player = true;
    Level_Counter = 1;
  }
  // Uses king_Cube in place of the king himself, so the cube must move with him for this to pass.
  // It can be hidden below because no later step measures from it.
  if (Level_Counter == 1 && below(king_Cube, Home_Cube, 3.0f)) {
    hv::log_debug("reached");
    if (king != nullptr) king->IsWith_Player = false;
    show_message("Collect Food For The King");
    show(king_food, true);
    show(king_Cube, false);
    show(king_Particle, false);
    for (const ObjectRef& item : Food) show(item, true);
    Level_Counter = 2;
  }
  if (Level_Counter == 2 && king != nullptr && !king->IsWith_Player) feed_king();
  // Tested every frame, not only in the frame the king eats: a rabbit that was too far away then
  // could otherwise never finish the level.
  if (Level_Counter == 3 && at_most(Player, King_Rabit, 3.0f)) {
    Level_Counter = 4;
    complete(1.0f, 2.0f);
  }
}

// Runs each frame at step 2 and rebuilds Food from the objects tagged carrot, replacing the list
// the scene supplied. With no carrot, or none near the king, the counter stays at 2 and the next
// frame tries again.
void Levels_Rabit::feed_king() {
  hv::log_debug("reached 2");
  world().find_all_with_tag("carrot", m_carrots);
  Food.clear();
  for (hv::GameObject* carrot : m_carrots) Food.emplace_back(carrot);
  if (Food.empty()) return;
  hv::log_debug("food.length>0");
  for (const ObjectRef& item : Food) {
    hv::log_debug("for_loop");
    // There is no break after a match, unlike in level 6: each carrot nearer than 2 to the king
    // vanishes in this frame, and setting the counter to 3 again changes nothing.
    if (!below(King_Rabit, item, 2.0f)) continue;
    show(king_food, false);
    hv::log_debug("reached 3");
    Level_Counter = 3;
    show(item, false);
    hide_food_buttons();
  }
}

void Levels_Rabit::track_level4() {
  show(king_Particle, false);
  hv::log_debug(scene_level());
  // The fight can be lost whatever the step, even after the enemies are beaten, until the clear begins.
  const hv::Image* bar = rabbit_bar();
  // A missing bar does not count as a loss. A fill of 0.1 does, while 0.11 does not.
  const bool rabbit_down = bar != nullptr && health::at_or_below_single(bar->fill_amount(), 0.1f);
  // Refused once the clear has begun; and a loss, now or earlier, ends the block here.
  if (rabbit_down || companion_beaten(clan_member, 0.1f)) open_fail_screen();
  if (lost()) return;
  // All three must be at or below 0.15 in the same frame; a missing enemy or bar keeps the level
  // open.
  if (Level_Counter == 0 && enemy_beaten(turtle, 0.15f) && enemy_beaten(spider, 0.15f) && snake_beaten(snake, 0.15f)) {
    enemy_after_death = true;
    hv::log_debug("working");
    complete(1.0f, 2.0f);
    Level_Counter = 1;
  }
}

void Levels_Rabit::track_level5() {
  // Held at home every frame because step 1 uses the king as the mark the queen must come back to.
  place(King_Rabit, home_Particle);
  if (lost()) return;
  if (Level_Counter == 0 && enemy_beaten(queens_enemy, 0.1f)) {
    show_message("Bring Me Back To My Home");
    set_following(Rabit_queen, true);
    Level_Counter = 1;
  }
  if (Level_Counter == 1 && at_most(King_Rabit, Rabit_queen, 3.0f)) {
    set_following(Rabit_queen, false);
    complete(1.0f, 2.0f);
    Level_Counter = 2;
  }
}

void Levels_Rabit::track_level6() {
  place(King_Rabit, home_Particle);
  place(Rabit_queen, home_Particle);
  if (lost()) return;
  if (Level_Counter == 0) {
    for (const ObjectRef& item : Food) {
      // The food has to lie within 1 of the king, who is pinned to home_Particle above.
      if (!at_most(item, King_Rabit, 1.0f)) continue;
      hv::log_debug("reached 3");
      show(item, false);
      hide_food_buttons();
      show_message("Time To Show Some Love");
      world().invoke(*this, "breeding_screen", 1.0f);
      Level_Counter = 1;
      break;  // only the first food within reach is eaten
    }
  }
  // Filling begins in the very frame the food is eaten, while the breeding screen opens only after
  // its delay.
  if (Level_Counter == 1) {
    if (hv::Image* bar = breeding_bar.get()) {
      bar->set_fill_amount(bar->fill_amount() + k_breeding_step);
      if (bar->fill_amount() >= 0.99f) {
        show(king_childrens, true);
        show(breeding_bar_canvas, false);
        complete(2.0f, 3.0f);
        Level_Counter = 2;
      }
    }
  }
}

void Levels_Rabit::track_level7() {
  hv::log_debug("counter1");
  arrange_family();
  hv::log_debug(scene_level());
  if (lost()) return;
  if (Level_Counter == 0 && snake_beaten(snake1, 0.15f) && snake_beaten(snake2, 0.15f)) {
    hv::log_debug("counter2");
    enemy_after_death = true;
    hv::log_debug("working");
    complete(1.0f, 2.0f);
    Level_Counter = 1;
  }
}

void Levels_Rabit::track_level8() {
  if (lost()) return;
  // cave_cube is tested here because place silently does nothing without it, and the counter would
  // move on with the player still outside. After the move the player is at distance 0 from the
  // cave, so steps 1 and 2 pass in the same frame.
  if (Level_Counter == 0 && at_most(Player, shelter_cube, 5.0f) && cave_cube.get() != nullptr) {
    place(Player, cave_cube);
    Level_Counter = 1;
  }
  // A step of its own because shelter_reached can also set the counter to 1 without moving the
  // player, who must then come within 3 of the cave.
  if (Level_Counter == 1 && at_most(Player, cave_cube, 3.0f)) {
    show_message("Your New Home Is Found");
    Level_Counter = 2;
  }
  if (Level_Counter == 2) {
    complete(3.0f, 4.0f);
    show(king_child2, false);
    show(king_child3, false);
    show(King_Rabit, false);
    show(Rabit_queen, false);
    show(clan_member, false);
    Level_Counter = 3;
  }
}

void Levels_Rabit::track_level9() {
  place(King_Rabit, shelter_cube);
  place(Rabit_queen, shelter_cube);
  Play_code* play = screens();
  // Looks at the screen now showing, not the recorded outcome, so the hiding below is done only
  // while the fail screen is up.
  if (play == nullptr || play->number != k_fail_screen) return;
  for (const ObjectRef* o : {&L10snake4, &L10snake5, &L10snake6, &King_Rabit, &Rabit_queen, &king_child2, &king_child3,
                             &clan_member})
    show(*o, false);
}

// ---- Level clear and progression ----

void Levels_Rabit::Nav() {
  // Scheduled by the level 9 set-up. The agent is the one on this script's own object, not on the
  // Player reference.
  if (auto* agent = game_object().get_component<hv::NavMeshAgent>()) agent->set_enabled(true);
}

// The clear's delayed calls were scheduled when the objective was met; a loss since then cancels
// them, and the first of them to open its screen makes the clear the level's outcome.
void Levels_Rabit::empty_screen() {
  if (note_fail_screen()) return;
  m_outcome = Outcome::cleared;
  set_screen(k_empty_screen);
}

// Normally runs after empty_screen, when the outcome is already cleared and a fail screen opened
// in between no longer cancels the reward. The raised level takes effect when the scene is loaded
// again.
void Levels_Rabit::clear_screen() {
  if (note_fail_screen()) return;
  m_outcome = Outcome::cleared;
  set_screen(k_clear_screen);
  keys::add(world().store(), keys::level, 1);
  keys::add(world().store(), keys::coins, k_clear_coins);
}

// Gives way to a loss but leaves the outcome open: the bar still has to fill, and the level can be
// lost until then.
void Levels_Rabit::breeding_screen() {
  if (note_fail_screen()) return;
  set_screen(k_breeding_screen);
}

// The time scale goes back to 1 first, so play resumes at normal speed whatever it was while the
// screen was up.
void Levels_Rabit::Next_Press() {
  hv::log_debug("Next Press");
  world().time().set_time_scale(1.0f);
  world().invoke(*this, "Call_On_Clear", 0.1f);
  set_screen(k_message_screen);
}

// Reads the store and not scene_level, because the level to play next is the raised one. With 4
// stored after clearing level 3 the scene loads again; a stored 0 or 10 loads nothing.
void Levels_Rabit::Call_On_Clear() {
  const int stored = stored_level();
  if (stored >= 1 && stored <= 9) world().load_scene(k_gameplay_scene);
}

// Changes only the store; the running level keeps the copy made in start.
void Levels_Rabit::Plus() { keys::add(world().store(), keys::level, 1); }

void Levels_Rabit::Minus() { keys::add(world().store(), keys::level, -1); }

namespace levelflow {

// Returns once a Levels_Rabit is found, even if it refuses the loss; falling through would put the
// fail screen over a win. The direct write serves worlds without that script, and with neither
// present nothing happens.
void open_fail_screen(hv::World& world) {
  if (auto* script = world.find_object_of_type<Levels_Rabit>()) {
    script->open_fail_screen();
    return;
  }
  if (auto* screens = world.find_object_of_type<Play_code>()) screens->number = k_fail_screen;
}

// Only moves the counter from 0 to 1, so a repeated call cannot set a later step back. It does not
// test the level: called during another one, it would skip that level's first step.
void shelter_reached(hv::World& world) {
  if (auto* levels = world.find_object_of_type<Levels_Rabit>())
    if (levels->Level_Counter == 0) levels->Level_Counter = 1;
}

}  // namespace levelflow

// Acts on the script the world search finds, by the same route other code takes through levelflow.
void Levels_Rabit::lose_level() { levelflow::open_fail_screen(world()); }

void Levels_Rabit::shelter_reached() { levelflow::shelter_reached(world()); }

void Levels_Rabit::describe(hv::Describer<Levels_Rabit>& d) {
  d.field("Player", &Levels_Rabit::Player);
  d.field("textbox", &Levels_Rabit::textbox);
  d.field("Level_Counter", &Levels_Rabit::Level_Counter);
  d.field("Home_Cube", &Levels_Rabit::Home_Cube);
  d.field("home_Particle", &Levels_Rabit::home_Particle);
  d.field("home_Particle1", &Levels_Rabit::home_Particle1);
  d.field("king_Cube", &Levels_Rabit::king_Cube);
  d.field("king_Particle", &Levels_Rabit::king_Particle);
  d.field("partner_cube", &Levels_Rabit::partner_cube);
  d.field("partner_particle", &Levels_Rabit::partner_particle);
  d.field("queen_particle", &Levels_Rabit::queen_particle);
  d.field("clan_member", &Levels_Rabit::clan_member);
  d.field("ant", &Levels_Rabit::ant);
  d.field("King_Rabit", &Levels_Rabit::King_Rabit);
  d.field("partner", &Levels_Rabit::partner);
  d.field("Rabit_queen", &Levels_Rabit::Rabit_queen);
  d.field("Distance", &Levels_Rabit::Distance);
  d.field("Food", &Levels_Rabit::Food);
  d.field("food_items", &Levels_Rabit::food_items);
  d.field("breeding_bar_canvas", &Levels_Rabit::breeding_bar_canvas);
  d.field("king_childrens", &Levels_Rabit::king_childrens);
  d.field("snake", &Levels_Rabit::snake);
  d.field("spider", &Levels_Rabit::spider);
  d.field("turtle", &Levels_Rabit::turtle);
  d.field("queens_enemy", &Levels_Rabit::queens_enemy);
  d.field("enemy_after_death", &Levels_Rabit::enemy_after_death);
  d.field("breeding_bar", &Levels_Rabit::breeding_bar);
  d.field("snake1", &Levels_Rabit::snake1);
  d.field("snake2", &Levels_Rabit::snake2);
  d.field("king_child2", &Levels_Rabit::king_child2);
  d.field("king_child3", &Levels_Rabit::king_child3);
  d.field("shelter_cube", &Levels_Rabit::shelter_cube);
  d.field("shelter_particle", &Levels_Rabit::shelter_particle);
  d.field("new_shelter_cube", &Levels_Rabit::new_shelter_cube);
  d.field("L10snake4", &Levels_Rabit::L10snake4);
  d.field("L10snake5", &Levels_Rabit::L10snake5);
  d.field("L10snake6", &Levels_Rabit::L10snake6);
  d.field("player_positionig_cube", &Levels_Rabit::player_positionig_cube);
  d.field("home2_PP_cube", &Levels_Rabit::home2_PP_cube);
  d.field("child1_positionig_cube", &Levels_Rabit::child1_positionig_cube);
  d.field("child2_positionig_cube", &Levels_Rabit::child2_positionig_cube);
  d.field("cave_cube", &Levels_Rabit::cave_cube);
  d.field("cave_cube1", &Levels_Rabit::cave_cube1);
  d.field("cave_cube2", &Levels_Rabit::cave_cube2);
  d.field("cave_cube3", &Levels_Rabit::cave_cube3);
  d.field("cave_cube4", &Levels_Rabit::cave_cube4);
  d.field("king_food", &Levels_Rabit::king_food);
  d.field("king_enemy", &Levels_Rabit::king_enemy);
  d.field("general_enemy", &Levels_Rabit::general_enemy);
  d.field("triggered_function", &Levels_Rabit::triggered_function);
  // Nav, empty_screen, clear_screen, breeding_screen and Call_On_Clear are invoked above by these
  // exact strings, so a name changed here has to change in those calls too.
  d.method("Nav", &Levels_Rabit::Nav);
  d.method("empty_screen", &Levels_Rabit::empty_screen);
  d.method("clear_screen", &Levels_Rabit::clear_screen);
  d.method("breeding_screen", &Levels_Rabit::breeding_screen);
  d.method("Next_Press", &Levels_Rabit::Next_Press);
  d.method("Call_On_Clear", &Levels_Rabit::Call_On_Clear);
  d.method("Plus", &Levels_Rabit::Plus);
  d.method("Minus", &Levels_Rabit::Minus);
}

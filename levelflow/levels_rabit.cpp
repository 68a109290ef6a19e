#include "levelflow/levels_rabit.hpp"

void Levels_Rabit::start() {}
void Levels_Rabit::update() {}
void Levels_Rabit::Nav() {}
void Levels_Rabit::empty_screen() {}
void Levels_Rabit::clear_screen() {}
void Levels_Rabit::breeding_screen() {}
void Levels_Rabit::Next_Press() {}
void Levels_Rabit::Call_On_Clear() {}
void Levels_Rabit::Plus() {}
void Levels_Rabit::Minus() {}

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
  d.method("Nav", &Levels_Rabit::Nav);
  d.method("empty_screen", &Levels_Rabit::empty_screen);
  d.method("clear_screen", &Levels_Rabit::clear_screen);
  d.method("breeding_screen", &Levels_Rabit::breeding_screen);
  d.method("Next_Press", &Levels_Rabit::Next_Press);
  d.method("Call_On_Clear", &Levels_Rabit::Call_On_Clear);
  d.method("Plus", &Levels_Rabit::Plus);
  d.method("Minus", &Levels_Rabit::Minus);
}

/*
 * Builds the game level. The four screens are made once, in table order, and moved into
 * mStateGame's table, and the field receives MakeFieldPauseState to build its pause menu. Every
 * entry into the game switches back to the carousel.
 */
#include "shell/GameState.h"

#include "field/FieldStates.h"
#include "shell/CarouselState.h"
#include "shell/GalleryState.h"
#include "shell/PauseStates.h"
#include "shell/SituationState.h"

SubStateList MakeGameSubStates() {
  SubStateList states;
  states.emplace_back(statekey::SelectScenario, std::make_unique<gStateSelectScenario>());
  states.emplace_back(statekey::SelectSituation, std::make_unique<gStateSelectSituation>());
  states.emplace_back(statekey::Field, std::make_unique<gStateField>(MakeFieldPauseState));
  states.emplace_back(statekey::Gallery, std::make_unique<gStateGallary>());
  return states;
}

mStateGame::mStateGame(SubStateList subStates) : CompositeState(statekey::Game) {
  for (auto& [key, state] : subStates) table_.Add(key, std::move(state));
  SwitchTo(statekey::SelectScenario, false);
}

void mStateGame::OnEnter() { SwitchTo(statekey::SelectScenario, true); }

#include "shell/GameState.h"

SubStateList MakeGameSubStates() {
  SubStateList states;
  return states;
}

mStateGame::mStateGame(SubStateList subStates) : CompositeState(statekey::Game) {
  for (auto& [key, state] : subStates) table_.Add(key, std::move(state));
  SwitchTo(statekey::SelectScenario, false);
}

void mStateGame::OnEnter() { SwitchTo(statekey::SelectScenario, true); }

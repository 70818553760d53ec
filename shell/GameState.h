// mStateGame: the game level under the title, holding the carousel, the
// situation screen, the field and the gallery.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "framework/CompositeState.h"

using SubStateList = std::vector<std::pair<int, std::unique_ptr<StateBase>>>;

// The game's screens in table order: 3100 carousel, 3200 situation screen,
// 3300 field, 3400 gallery. Each constructor loads its screen's fixed images.
SubStateList MakeGameSubStates();

class mStateGame : public CompositeState {
 public:
  // Fills the table in the given order and makes 3100 current without calling
  // its OnEnter.
  explicit mStateGame(SubStateList subStates = MakeGameSubStates());
  // Entering the game always starts at the scenario carousel.
  void OnEnter() override;
};

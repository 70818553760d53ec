// Stands under the field's key (3300) until the field is built into the
// program: starting an episode then comes straight back to the situation
// screen, which fades in again with its menu open.
#pragma once

#include "shell/StateBase.h"

class EpisodePlaceholderState : public StateBase {
 public:
  void Update() override {}
  void Draw() override {}
  void PostDraw() override {}
  int NextState() override { return statekey::SelectSituation; }
  void EndFrame() override {}
  void OnEnter() override {}
};

// gStateSelectScenario (3100): the installed scenarios on a strip that slides
// 440 pixels per step; Return decides (situation screen), Escape goes back to
// the title.
#pragma once

#include "framework/StateBase.h"
#include "platform/Platform.h"
#include "shell/ScenarioCatalogue.h"

class gStateSelectScenario : public StateBase {
 public:
  // Loads the screen's fixed images.
  gStateSelectScenario();

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;

  // Draws the catalogue images at their places on the strip.
  void DrawScenarioCarousel() const;

  // The values of phase and exitChoice (plain ints, as tests hold them).
  enum Phase : int { kFadingIn = 0, kChoosing = 1, kSliding = 2, kFadingOut = 3 };
  enum Exit : int { kExitDecide = 0, kExitBack = 1 };

  int phase = kFadingIn;
  ImageHandle windowImage = -1;
  ImageHandle folderIconImage = -1;
  ImageHandle leftArrowImage = -1;
  ImageHandle rightArrowImage = -1;
  ImageHandle leftArrowOffImage = -1;
  ImageHandle rightArrowOffImage = -1;
  unsigned char decided = 0;
  unsigned char cancelled = 0;
  int slot = 0;
  int slotMax = 2147483647;
  int slotMin = -2147483647 - 1;
  unsigned char sliding = 0;
  int slideOffset = 0;
  int slideTarget = 440;
  int slideStep = 16;
  int slideMultiplier = 1;
  ScenarioCatalogue catalogue;
  int exitChoice = kExitDecide;

 private:
  // slot := value, held within slotMin..slotMax (max tested first).
  void SetSlotClamped(int value);
};

/*
 * Drives the one shared fade. StartScreenFade sets the direction and step, each StepScreenFade
 * call moves the brightness through StepLevel and applies it to all three colour channels, and the
 * fade switches itself off once it reaches 0 or 255.
 */
#include "framework/ScreenFade.h"

#include "platform/Platform.h"

ScreenFade screenFade;

int StepLevel(int level, int step, int multiplier, bool up, bool& ended) {
  const long long delta = static_cast<long long>(step) * multiplier;
  long long next = up ? level + delta : level - delta;
  ended = false;
  // For example, level 250 with step 8 and multiplier 1 going up gives 258, which is clamped to
  // 255 and ends the fade.
  if (up && next >= 255) {
    next = 255;
    ended = true;
  } else if (!up && next <= 0) {
    next = 0;
    ended = true;
  }
  return static_cast<int>(next);
}

void StepScreenFade() {
  bool ended = false;
  screenFade.brightness =
      StepLevel(screenFade.brightness, screenFade.step, screenFade.multiplier, screenFade.fadeIn != 0, ended);
  if (ended) screenFade.active = 0;
  SetBrightness(screenFade.brightness, screenFade.brightness, screenFade.brightness);
}

void StartScreenFade(bool fadeIn, int step) {
  screenFade.step = step;
  screenFade.active = 1;
  screenFade.fadeIn = fadeIn ? 1 : 0;
}

void ResetScreenFade() { screenFade = ScreenFade(); }

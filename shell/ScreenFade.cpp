/*
 * Steps the one program-wide screen fade. StartScreenFade arms it without touching brightness or
 * multiplier. Each StepScreenFade call moves brightness by step times multiplier toward 255 or 0,
 * applies it, and clears active at the bound.
 */
#include "shell/ScreenFade.h"

#include "platform/Platform.h"

ScreenFade screenFade;

void StepScreenFade() {
  // 64-bit so that a large step times a large multiplier cannot overflow.
  long long delta = static_cast<long long>(screenFade.step) * screenFade.multiplier;
  long long b;
  if (screenFade.fadeIn) {
    b = screenFade.brightness + delta;
    if (b >= 255) {
      b = 255;
      screenFade.active = 0;
    }
  } else {
    b = screenFade.brightness - delta;
    if (b <= 0) {
      b = 0;
      screenFade.active = 0;
    }
  }
  screenFade.brightness = static_cast<int>(b);
  SetBrightness(screenFade.brightness, screenFade.brightness, screenFade.brightness);
}

void StartScreenFade(bool fadeIn, int step) {
  screenFade.step = step;
  screenFade.active = 1;
  screenFade.fadeIn = fadeIn ? 1 : 0;
}

void ResetScreenFade() { screenFade = ScreenFade(); }

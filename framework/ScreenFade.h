// The one screen-brightness fade that screens and script commands share.
#pragma once

struct ScreenFade {
  unsigned char active = 0;  // a fade runs
  unsigned char fadeIn = 0;  // 1 brightening, 0 darkening
  int brightness = 255;      // 0..255
  int step = 8;              // brightness units per step, before the multiplier
  int multiplier = 1;        // 1 in menus, 8 fast-forwarding, 255 skipping
};

extern ScreenFade screenFade;

// One step of the fade: moves the brightness by step x multiplier towards 255
// (fadeIn) or 0, ends the fade (active := 0) when it gets there, and sets the
// draw brightness of every later image and text to it. It does not test
// `active`: its callers run it while they want the fade to advance.
void StepScreenFade();

// One step of a 0..255 level by step x multiplier, up or down, computed in 64
// bits so large factors cannot overflow. Sets `ended` when the level reaches
// 255 (up) or 0 (down) and is clamped there.
int StepLevel(int level, int step, int multiplier, bool up, bool& ended);

// Starts a fade in the given direction with the given step; the multiplier
// keeps its value.
void StartScreenFade(bool fadeIn, int step);

// Back to the start-up values (tests).
void ResetScreenFade();

/*
 * Tests for the screen fade: StartScreenFade sets the direction and the step, StepScreenFade moves
 * the brightness by the step times the multiplier until it reaches 0 or 255, then clears active.
 * Each test or case creates a new headless guard, under which the fade starts from the values
 * StartValues checks.
 */
#include <gtest/gtest.h>

#include "framework/ScreenFade.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/TestPlatform.h"

namespace {
int StepsUntilDone() {
  int steps = 0;
  // The cap of 1000 makes a fade that never ends return 1000 instead of hanging the test.
  while (screenFade.active && steps < 1000) {
    StepScreenFade();
    ++steps;
  }
  return steps;
}
}  // namespace

TEST(ScreenFade, StartValues) {
  qvtest::HeadlessPlatformGuard guard;
  EXPECT_EQ(screenFade.active, 0);
  EXPECT_EQ(screenFade.fadeIn, 0);
  EXPECT_EQ(screenFade.brightness, 255);
  EXPECT_EQ(screenFade.step, 8);
  EXPECT_EQ(screenFade.multiplier, 1);
}

TEST(ScreenFade, StepCounts) {
  struct Case {
    bool fadeIn;
    int from, step, multiplier, steps, last;
  } cases[] = {
      {false, 255, 16, 1, 16, 0},  // 255 - 16 x 15 = 15, then 0
      {false, 255, 8, 1, 32, 0},   // the title's fade-out
      {true, 0, 8, 1, 32, 255},    // the title's fade-in from black
      {true, 255, 8, 1, 1, 255},   // fade-in that starts where it is heading
      {true, 0, 16, 255, 1, 255},  // skipping: one step
      {false, 255, 16, 8, 2, 0},   // fast-forward: 127, then 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fadeIn " << c.fadeIn << " from " << c.from << " step " << c.step << " x"
                                    << c.multiplier);
    qvtest::HeadlessPlatformGuard guard;
    screenFade.brightness = c.from;
    screenFade.multiplier = c.multiplier;
    StartScreenFade(c.fadeIn, c.step);
    EXPECT_EQ(StepsUntilDone(), c.steps);
    EXPECT_EQ(screenFade.brightness, c.last);
  }
}

TEST(ScreenFade, SixteenStepFadeOutValues) {
  qvtest::HeadlessPlatformGuard guard;
  StartScreenFade(false, 16);
  for (int i = 1; i <= 15; ++i) {
    StepScreenFade();
    EXPECT_EQ(screenFade.brightness, 255 - 16 * i);
    EXPECT_EQ(screenFade.active, 1);
  }
  StepScreenFade();
  EXPECT_EQ(screenFade.brightness, 0);
  EXPECT_EQ(screenFade.active, 0);
}

TEST(ScreenFade, StepSetsTheDrawBrightnessOfLaterDraws) {
  qvtest::HeadlessPlatformGuard guard;
  StartScreenFade(false, 16);
  StepScreenFade();
  StepScreenFade();
  headless::ClearDraws();
  DrawImage(0, 0, LoadImageFile("Data/SystemFiles/Cursol.png"), 1);
  ASSERT_FALSE(headless::Draws().empty());
  for (const auto& d : headless::Draws()) {
    // Two steps of 16 from 255 leave 223, and later draws carry it on each of the three channels.
    EXPECT_EQ(d.brightness[0], 223);
    EXPECT_EQ(d.brightness[1], 223);
    EXPECT_EQ(d.brightness[2], 223);
  }
}

TEST(ScreenFade, StartKeepsTheMultiplier) {
  qvtest::HeadlessPlatformGuard guard;
  screenFade.multiplier = 8;
  StartScreenFade(true, 16);
  // Starting a fade sets the step, the direction and active, but keeps the multiplier that was set
  // before.
  EXPECT_EQ(screenFade.multiplier, 8);
  EXPECT_EQ(screenFade.step, 16);
  EXPECT_EQ(screenFade.active, 1);
  EXPECT_EQ(screenFade.fadeIn, 1);
}

// The logo screen: brightness by frame, the timeout and the Return skip.
#include <gtest/gtest.h>

#include "framework/Input.h"
#include "platform/Headless.h"
#include "platform/Keys.h"
#include "platform/services/CodePage.h"
#include "shell/LogoState.h"
#include "support/Frames.h"
#include "support/Keys.h"
#include "support/TestPlatform.h"

using qvtest::RunFrame;

namespace {

TEST(LogoScreen, FadesInHoldsAndFadesOutOverTwoHundredFiftySixFrames) {
  qvtest::HeadlessPlatformGuard platform;
  mStateLogo logo(-1);
  struct Expect {
    int frame;
    int brightness;
    int key;
  };
  // frame n is the n-th frame run (counter n - 1 during its Update).
  const Expect table[] = {{1, 0, 1000},     {2, 4, 1000},     {64, 252, 1000}, {65, 255, 1000},
                          {193, 255, 1000}, {194, 252, 1000}, {255, 8, 1000},  {256, 4, 2000}};
  int frame = 0;
  for (const Expect& e : table) {
    SCOPED_TRACE(e.frame);
    int key = 0;
    while (frame < e.frame) {
      key = RunFrame(logo);
      ++frame;
    }
    EXPECT_EQ(logo.brightness, e.brightness);
    EXPECT_EQ(key, e.key);
  }
}

TEST(LogoScreen, DrawsAtTwoHundredWithItsBrightness) {
  qvtest::HeadlessPlatformGuard platform;
  mStateLogo logo(LoadImageFile("Data/SystemFiles/logo.png"));
  for (int i = 0; i < 11; ++i) RunFrame(logo);
  ASSERT_FALSE(headless::Draws().empty());
  const auto& d = headless::Draws().back();
  EXPECT_EQ(d.kind, headless::DrawRecord::Image);
  EXPECT_EQ(d.x, 200);
  EXPECT_EQ(d.y, 200);
  EXPECT_EQ(d.brightness[0], 40);
}

TEST(LogoScreen, HeldReturnSkipsFromTheSixtyFifthFrameOn) {
  qvtest::HeadlessPlatformGuard platform;
  mStateLogo logo(-1);
  qvtest::SetKeyState(key::Return, true);  // held from start-up: no latch involved
  for (int frame = 1; frame <= 64; ++frame) ASSERT_EQ(RunFrame(logo), 1000) << frame;
  EXPECT_EQ(RunFrame(logo), 2000);
}

// The tables that the first text file read without a byte-order mark needs
// (an episode's map grids) are made in the logo's frames, before the logo can
// be left, rather than in the frame that enters the episode.
TEST(LogoScreen, TheEncodingTablesAreMadeBeforeTheLogoCanBeLeft) {
  qvtest::HeadlessPlatformGuard platform;
  mStateLogo logo(-1);
  for (int frame = 0; frame < 65; ++frame) RunFrame(logo);
  EXPECT_TRUE(EncodingTablesBuilt());
}

}  // namespace

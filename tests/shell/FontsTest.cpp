/*
 * Checks the font table and the font lifetime on the headless platform. The sixteen specs give
 * each slot a size and a face. CreateFonts turns the installed faces into sixteen distinct
 * positive handles, and ReleaseFonts sets every handle back to -1. With no face installed, every
 * handle stays -1, and drawing or measuring answers -1 without touching a pixel. Each test's
 * platform lives only as long as its guard.
 */
#include <gtest/gtest.h>

#include <set>

#include "framework/Fonts.h"
#include "platform/Headless.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

TEST(Fonts, TheSixteenFacesAndSizes) {
  // Slots 0 to 14 rise in size and slot 15 is the monospaced face, so 18 appears twice.
  const int sizes[kFontCount] = {12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 27, 28, 29, 30, 31, 18};
  for (int i = 0; i < kFontCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kFontSpecs[i].size, sizes[i]);
    EXPECT_STREQ(kFontSpecs[i].face, i == 15 ? "M+ 1m medium" : "M+ 1p medium");
  }
  EXPECT_EQ(kFont16, 4);
  EXPECT_EQ(kFont18, 5);
  EXPECT_EQ(kFont20, 6);
  EXPECT_EQ(kFontMono18, 15);
}

TEST(Fonts, CreatedOnTheInstalledFacesAndReleasedAtTheEnd) {
  qvtest::HeadlessPlatformGuard guard;
  for (FontHandle h : fontHandles) EXPECT_EQ(h, -1);
  // Handles are checked as -1 before the skip, so a fresh platform starts with none.
  if (!qvtest::InstallFonts()) GTEST_SKIP() << "system fonts not installed";
  CreateFonts();
  std::set<FontHandle> distinct(std::begin(fontHandles), std::end(fontHandles));
  EXPECT_EQ(distinct.size(), 16u);
  for (FontHandle h : fontHandles) EXPECT_GT(h, 0);
  // Wider text at larger sizes; the 18-px faces differ (proportional "i").
  int previous = 0;
  // Stops before slot 15, so only the proportional sizes, in rising order, must give
  // non-decreasing widths.
  for (int i = 0; i < kFontMono18; ++i) {
    int w = MeasureTextWidth("閲覧開始", -1, fontHandles[i]);
    EXPECT_GE(w, previous) << i;
    previous = w;
  }
  EXPECT_EQ(MeasureTextWidth("閲覧開始", -1, fontHandles[kFont16]), 64);
  EXPECT_NE(MeasureTextWidth("iiii", -1, fontHandles[kFont18]), MeasureTextWidth("iiii", -1, fontHandles[kFontMono18]));
  EXPECT_EQ(FontOfSize(16), fontHandles[kFont16]);
  EXPECT_EQ(FontOfSize(31), fontHandles[kFont31]);
  // No slot has size 17.
  EXPECT_EQ(FontOfSize(17), -1);

  FontHandle first = fontHandles[0];
  ReleaseFonts();
  for (FontHandle h : fontHandles) EXPECT_EQ(h, -1);
  // A handle kept from before the release no longer measures.
  EXPECT_EQ(MeasureTextWidth("a", -1, first), -1);
}

TEST(Fonts, WithoutFontsEveryHandleIsMinusOneAndTextDrawsNothing) {
  {
    // Fonts installed by an earlier run of the platform end with its shutdown.
    qvtest::HeadlessPlatformGuard earlier;
    if (qvtest::InstallFonts()) {
      CreateFonts();
      ASSERT_GT(fontHandles[kFont16], 0);
      ReleaseFonts();
    }
  }
  qvtest::HeadlessPlatformGuard guard;
  CreateFonts();  // nothing installed: no face to make a font on
  headless::ClearDraws();
  for (int i = 0; i < kFontCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fontHandles[i], -1);
    EXPECT_EQ(DrawFormattedText(10, 10 + 20 * i, MakeColor(255, 255, 255), fontHandles[i], "閲覧開始 text"), -1);
    EXPECT_EQ(MeasureTextWidth("閲覧開始", -1, fontHandles[i]), -1);
  }
  EXPECT_TRUE(headless::Draws().empty());
  int lit = 0;
  // Counts the non-zero pixels of the 640 by 480 target.
  for (int k = 0; k < 640 * 480; ++k) lit += headless::Pixels()[k] != 0;
  EXPECT_EQ(lit, 0);
}

// Text: installing fonts from memory, resolving the system's face names, and
// drawing and measuring text on the composed frame.
#include <gtest/gtest.h>

#include "PlatformTestUtil.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/TestPlatform.h"

namespace {

class Text : public ::testing::Test {
 protected:
  HeadlessPlatformGuard guard;

  void SetUp() override {
    if (!testutil::InstallSystemFonts()) GTEST_SKIP() << "the system font files are not installed";
  }

  // Bounding box of the lit pixels, and their count.
  struct Ink {
    int left = 640, top = 480, right = -1, bottom = -1, count = 0;
  };
  static Ink InkOf(std::uint32_t mask = 0xFFFFFF) {
    Ink ink;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (headless::PixelAt(x, y) & mask) {
          ink.left = std::min(ink.left, x);
          ink.right = std::max(ink.right, x);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
          ++ink.count;
        }
    return ink;
  }
};

TEST_F(Text, TheTwoSystemFacesAreProportionalAndMonospaced) {
  FontHandle p = CreateTextFont("M+ 1p medium", 18);
  FontHandle m = CreateTextFont("M+ 1m medium", 18);
  ASSERT_GT(p, 0);
  ASSERT_GT(m, 0);
  EXPECT_NE(p, m);
  int pi = MeasureTextWidth("iiii", -1, p), pm = MeasureTextWidth("MMMM", -1, p);
  int mi = MeasureTextWidth("iiii", -1, m), mm = MeasureTextWidth("MMMM", -1, m);
  EXPECT_GT(pi, 0);
  EXPECT_LT(pi, pm);  // proportional: narrow i, wide M
  EXPECT_EQ(mi, mm);  // monospaced
  EXPECT_GT(mi, 0);
  // The faces come from the files, not from whatever the machine has installed.
  EXPECT_NE(headless::PathOf(p), headless::PathOf(m));
}

TEST_F(Text, FaceNamesResolveDeterministically) {
  // The same name always gives the same face, whatever its case.
  FontHandle a = CreateTextFont("M+ 1m medium", 20), b = CreateTextFont("m+ 1M MEDIUM", 20);
  EXPECT_EQ(MeasureTextWidth("iiii", -1, a), MeasureTextWidth("iiii", -1, b));
  // A face by its own family name.
  FontHandle family = CreateTextFont("M PLUS 1 Code", 20);
  EXPECT_EQ(MeasureTextWidth("iiii", -1, family), MeasureTextWidth("iiii", -1, a));
  // Any other face falls back to the first font installed.
  FontHandle other = CreateTextFont("MS Gothic", 20), first = CreateTextFont("M+ 1p medium", 20);
  ASSERT_GT(other, 0);
  EXPECT_EQ(MeasureTextWidth("iiiiMMMM", -1, other), MeasureTextWidth("iiiiMMMM", -1, first));
  EXPECT_GT(CreateTextFont(nullptr, 20), 0);
}

TEST_F(Text, SizeIsTheEmInPixels) {
  FontHandle small = CreateTextFont("M+ 1m medium", 12), large = CreateTextFont("M+ 1m medium", 24);
  int ws = MeasureTextWidth("MMMMMMMMMM", -1, small), wl = MeasureTextWidth("MMMMMMMMMM", -1, large);
  // The code face's Latin letters are half an em wide.
  EXPECT_NEAR(ws, 60, 2);
  EXPECT_NEAR(wl, 120, 2);
  // Full-width Japanese characters are one em wide in both faces.
  EXPECT_NEAR(MeasureTextWidth("あいうえお", -1, CreateTextFont("M+ 1p medium", 20)), 100, 3);
}

TEST_F(Text, DrawsInItsColourAndRecordsTheText) {
  FontHandle f = CreateTextFont("M+ 1p medium", 20);
  ASSERT_EQ(DrawFormattedText(100, 100, MakeColor(255, 0, 0), f, "Score %3d", 7), 0);
  Ink ink = InkOf();
  EXPECT_GT(ink.count, 20);
  EXPECT_GE(ink.left, 100);
  EXPECT_GE(ink.top, 100);
  EXPECT_LT(ink.bottom, 100 + 40);
  EXPECT_LE(ink.right, 100 + MeasureTextWidth("Score   7", -1, f) + 1);
  EXPECT_EQ(InkOf(0x00FFFF).count, 0);  // red only
  const auto& d = headless::Draws().back();
  EXPECT_EQ(d.kind, headless::DrawRecord::Text);
  EXPECT_EQ(d.text, "Score   7");
  EXPECT_EQ(d.handle, f);
  EXPECT_EQ(d.x, 100);
  EXPECT_EQ(d.y, 100);
  EXPECT_EQ(d.color, 0xFF0000u);
  // Anti-aliased: some edge pixels are neither black nor full red.
  bool partial = false;
  for (int i = 0; i < 640 * 480 && !partial; ++i) {
    std::uint32_t r = headless::Pixels()[i] >> 16;
    partial = r > 0 && r < 255;
  }
  EXPECT_TRUE(partial);
}

TEST_F(Text, ALineFeedStartsANewLineBelowAtTheSameX) {
  FontHandle f = CreateTextFont("M+ 1p medium", 16);
  DrawFormattedText(200, 50, MakeColor(255, 255, 255), f, "MMMM");
  Ink one = InkOf();
  ClearDrawTarget(nullptr);
  DrawFormattedText(200, 50, MakeColor(255, 255, 255), f, "MMMM\nMMMM");
  Ink two = InkOf();
  EXPECT_EQ(two.left, one.left);
  EXPECT_EQ(two.right, one.right);
  EXPECT_EQ(two.top, one.top);
  int step = two.bottom - one.bottom;
  EXPECT_GE(step, 16);  // at least the em
  EXPECT_LE(step, 30);
  EXPECT_EQ(two.count, 2 * one.count);
  EXPECT_EQ(headless::Draws().back().y2 - 50, 2 * step);
}

TEST_F(Text, BrightnessAndBlendApplyToText) {
  FontHandle f = CreateTextFont("M+ 1m medium", 24);
  auto brightest = [] {
    std::uint32_t best = 0;
    for (int i = 0; i < 640 * 480; ++i) best = std::max(best, headless::Pixels()[i] >> 8 & 255);
    return best;
  };
  DrawFormattedText(0, 0, MakeColor(0, 200, 0), f, "MMMM");
  EXPECT_EQ(brightest(), 200u);
  ClearDrawTarget(nullptr);
  SetBrightness(255, 128, 255);
  DrawFormattedText(0, 0, MakeColor(0, 200, 0), f, "MMMM");
  EXPECT_EQ(brightest(), 100u);  // round(200 x 128 / 255)
  EXPECT_EQ(headless::Draws().back().brightness[1], 128);
  ClearDrawTarget(nullptr);
  SetBrightness(255, 255, 255);
  SetBlendMode(BlendAlpha, 64);
  DrawFormattedText(0, 0, MakeColor(0, 200, 0), f, "MMMM");
  EXPECT_EQ(brightest(), 50u);  // round(200 x 64 / 255) over black
  EXPECT_EQ(headless::Draws().back().blendOpacity, 64);
}

TEST_F(Text, TextIsClippedToTheFrame) {
  FontHandle f = CreateTextFont("M+ 1p medium", 31);
  for (int x : {-100000, -20, 630, 100000, INT_MIN, INT_MAX})
    for (int y : {-100000, -10, 470, 100000, INT_MIN, INT_MAX})
      EXPECT_EQ(DrawFormattedText(x, y, 0xFFFFFF, f, "クリップ\nclip"), 0);
  std::string longLine(20000, 'W');
  EXPECT_EQ(DrawFormattedText(-5000, 200, 0xFFFFFF, f, longLine.c_str()), 0);
}

TEST_F(Text, MeasureTakesAByteLength) {
  FontHandle f = CreateTextFont("M+ 1p medium", 20);
  EXPECT_EQ(MeasureTextWidth("abcdef", 3, f), MeasureTextWidth("abc", -1, f));
  EXPECT_EQ(MeasureTextWidth("abc", 100, f), MeasureTextWidth("abc", -1, f));
  EXPECT_EQ(MeasureTextWidth("abc", 0, f), 0);
  // A length inside a character stops before it.
  EXPECT_EQ(MeasureTextWidth("aあ", 2, f), MeasureTextWidth("a", -1, f));
  EXPECT_EQ(MeasureTextWidth("aあ", 4, f), MeasureTextWidth("aあ", -1, f));
  // Of several lines, the widest.
  EXPECT_EQ(MeasureTextWidth("ab\nabcd\na", -1, f), MeasureTextWidth("abcd", -1, f));
  EXPECT_EQ(MeasureTextWidth(nullptr, -1, f), -1);
}

TEST(TextWithoutFonts, NoFontMeansNoFace) {
  HeadlessPlatformGuard guard;
  EXPECT_EQ(CreateTextFont("M+ 1p medium", 16), -1);
  EXPECT_EQ(DrawFormattedText(0, 0, 0xFFFFFF, -1, "x"), -1);
  EXPECT_EQ(MeasureTextWidth("x", -1, -1), -1);
}

TEST(TextWithoutFonts, GarbageFontDataInstallsNothing) {
  HeadlessPlatformGuard guard;
  std::string garbage = "definitely not a font file, just some bytes of text";
  EXPECT_EQ(InstallFontFromMemory(garbage.data(), garbage.size()), 0);
  EXPECT_EQ(InstallFontFromMemory(nullptr, 100), 0);
  EXPECT_EQ(InstallFontFromMemory(garbage.data(), 0), 0);
  // A font file cut short.
  std::string font = testutil::ReadBytes(testutil::kProportionalFontFile);
  if (!font.empty()) {
    std::string cut = font.substr(0, 200);
    EXPECT_EQ(InstallFontFromMemory(cut.data(), cut.size()), 0);
  }
  EXPECT_EQ(CreateTextFont("M+ 1p medium", 16), -1);
}

TEST(TextWithoutFonts, InstalledDataIsCopied) {
  HeadlessPlatformGuard guard;
  std::string font = testutil::ReadBytes(testutil::kMonospacedFontFile);
  if (font.empty()) GTEST_SKIP() << "the system font files are not installed";
  ASSERT_EQ(InstallFontFromMemory(font.data(), font.size()), 1);
  std::fill(font.begin(), font.end(), '\0');  // the caller frees its buffer
  font.clear();
  font.shrink_to_fit();
  FontHandle f = CreateTextFont("M+ 1m medium", 18);
  ASSERT_GT(f, 0);
  EXPECT_GT(MeasureTextWidth("abc", -1, f), 0);
  EXPECT_EQ(DrawFormattedText(0, 0, 0xFFFFFF, f, "abc"), 0);
}

}  // namespace

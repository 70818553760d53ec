// Images on the composed frame: loading, transparency, brightness, blending,
// stretching and cells.
#include <gtest/gtest.h>

#include "PlatformTestUtil.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/TestPlatform.h"

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class ImageDraw : public ::testing::Test {
 protected:
  HeadlessPlatformGuard guard;
  testutil::ScratchDir dir;

  // A 4 x 2 picture: left half red, right half half-transparent blue.
  std::string HalfTransparent() {
    std::string p = dir.File("half.png");
    testutil::WritePng(p, 4, 2, [](int x, int) { return x < 2 ? kRed : 0x800000FFu; });
    return p;
  }
};

TEST_F(ImageDraw, DrawsAtItsPositionAndRecordsTheDraw) {
  ImageHandle img = LoadImageFile(HalfTransparent().c_str());
  ASSERT_GT(img, 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(img, &w, &h), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(DrawImage(10, 20, img, 1), 0);
  EXPECT_EQ(headless::PixelAt(10, 20), 0xFF0000u);
  EXPECT_EQ(headless::PixelAt(11, 21), 0xFF0000u);
  EXPECT_EQ(headless::PixelAt(9, 20), 0u);
  EXPECT_EQ(headless::PixelAt(10, 22), 0u);
  // Half-transparent blue over black.
  EXPECT_EQ(headless::PixelAt(12, 20), 0x000080u);
  ASSERT_EQ(headless::Draws().size(), 1u);
  const auto& d = headless::Draws()[0];
  EXPECT_EQ(d.kind, headless::DrawRecord::Image);
  EXPECT_EQ(d.handle, img);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_TRUE(d.transparent);
  EXPECT_NE(headless::PathOf(img).find("half.png"), std::string::npos);
}

}  // namespace

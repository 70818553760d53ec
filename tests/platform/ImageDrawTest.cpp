// Images on the composed frame: loading, transparency, brightness, blending,
// stretching, clipping and cells.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <climits>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/FontFiles.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

// Tests the image API on the headless 640 x 480 frame, whose pixels read back as 0xRRGGBB with
// black as 0. Each test writes pictures into its scratch folder, loads them as handles and draws
// them. It then checks frame pixels and the draw records the headless layer keeps, often against
// values worked out by hand. Brightness and blend mode are state that applies to every later draw,
// so tests set them again before any draw whose result depends on them. The colour constants are
// ARGB with full alpha.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Google Test builds a new fixture for each test, so guard and dir last for exactly one test and
// nothing is carried between tests.
class ImageDraw : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatform guard;
  qvtest::Scratch dir;

  // Writes a w x h PNG under dir, where px(x, y) gives each pixel as ARGB, and then loads it.
  // Returns -1 if the write fails, otherwise the handle from LoadImageFile; callers assert that it
  // is above 0.
  ImageHandle Make(const std::string& name, int w, int h, const std::function<std::uint32_t(int, int)>& px) {
    std::string p = dir.File(name);
    if (!qvtest::WritePng(p, w, h, px)) return -1;
    return LoadImageFile(p.c_str());
  }
  // The ++serial_ prefix gives each call its own file, such as solid1.png and then solid2.png, so
  // several solids in one test do not overwrite each other.
  ImageHandle Solid(std::uint32_t argb, int w = 4, int h = 4) {
    return Make("solid" + std::to_string(++serial_) + ".png", w, h, [=](int, int) { return argb; });
  }
  // Counts the frame's pixels that are not black.
  static int Lit() {
    int n = 0;
    // Walks exactly 640 * 480 entries, the frame size these tests assume.
    for (int i = 0; i < 640 * 480; ++i) n += headless::Pixels()[i] != 0;
    return n;
  }

 private:
  int serial_ = 0;
};

TEST_F(ImageDraw, DrawsAtItsPositionAndRecordsTheDraw) {
  // Left half red, right half half-transparent blue.
  ImageHandle img = Make("half.png", 4, 2, [](int x, int) { return x < 2 ? kRed : 0x800000FFu; });
  ASSERT_GT(img, 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(img, &w, &h), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  // The last argument turns transparency on; a return of 0 means the draw happened.
  EXPECT_EQ(DrawImage(10, 20, img, 1), 0);
  EXPECT_EQ(headless::PixelAt(10, 20), 0xFF0000u);
  EXPECT_EQ(headless::PixelAt(11, 21), 0xFF0000u);
  EXPECT_EQ(headless::PixelAt(9, 20), 0u);
  EXPECT_EQ(headless::PixelAt(10, 22), 0u);
  EXPECT_EQ(headless::PixelAt(12, 20), 0x000080u);  // half-transparent blue over black
  // All 4 x 2 pixels are lit, because even the blended blue comes out as a non-zero 0x80.
  EXPECT_EQ(Lit(), 8);
  ASSERT_EQ(headless::Draws().size(), 1u);
  const auto& d = headless::Draws()[0];
  EXPECT_EQ(d.kind, headless::DrawRecord::Image);
  EXPECT_EQ(d.handle, img);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  // x2 and y2 are exclusive ends, the position plus the size: 10 + 4 and 20 + 2.
  EXPECT_EQ(d.x2, 14);
  EXPECT_EQ(d.y2, 22);
  EXPECT_TRUE(d.transparent);
  EXPECT_NE(headless::PathOf(img).find("half.png"), std::string::npos);

  // Blanks the frame and adds a Clear record after the Image record.
  ClearDrawTarget(nullptr);
  EXPECT_EQ(Lit(), 0);
  EXPECT_EQ(headless::Draws().back().kind, headless::DrawRecord::Clear);
}

TEST_F(ImageDraw, WithoutTransparencyTheAlphaIsIgnored) {
  // Opaque red, half-transparent blue, and a fully transparent green pixel.
  ImageHandle img = Make("alpha.png", 3, 1, [](int x, int) {
    return x == 0 ? kRed : x == 1 ? 0x800000FFu : 0x0000FF00u;
  });
  ASSERT_GT(img, 0);
  DrawImage(0, 0, img, 1);
  EXPECT_EQ(headless::PixelAt(0, 0), 0xFF0000u);
  EXPECT_EQ(headless::PixelAt(1, 0), 0x000080u);
  // The fully transparent green pixel leaves the black below it unchanged.
  EXPECT_EQ(headless::PixelAt(2, 0), 0u);
  DrawImage(0, 1, img, 0);
  EXPECT_EQ(headless::PixelAt(0, 1), 0xFF0000u);
  // With transparency off the alpha byte is dropped, so the raw colour is drawn: 0x80 blue becomes
  // full 0xFF blue.
  EXPECT_EQ(headless::PixelAt(1, 1), 0x0000FFu);
  EXPECT_EQ(headless::PixelAt(2, 1), 0x00FF00u);
  EXPECT_FALSE(headless::Draws().back().transparent);
}

TEST_F(ImageDraw, BrightnessMultipliesEveryLaterDraw) {
  ImageHandle grey = Solid(0xFFC8C8C8);  // 200, 200, 200
  ASSERT_GT(grey, 0);
  SetBrightness(128, 255, 0);
  DrawImage(0, 0, grey, 0);
  DrawImage(10, 0, grey, 1);                      // sticky: the second draw is dimmed too
  // Green keeps 200 (0xC8) at factor 255, and blue drops to 0 at factor 0.
  EXPECT_EQ(headless::PixelAt(0, 0), 0x64C800u);  // round(200 * 128 / 255) = 100
  EXPECT_EQ(headless::PixelAt(10, 0), 0x64C800u);
  EXPECT_EQ(headless::Draws().back().brightness[0], 128);
  EXPECT_EQ(headless::Draws().back().brightness[2], 0);
  SetBrightness(0, 0, 0);
  DrawImage(20, 0, grey, 0);
  EXPECT_EQ(headless::PixelAt(20, 0), 0u);
  SetBrightness(255, 255, 255);
  DrawImage(30, 0, grey, 0);
  EXPECT_EQ(headless::PixelAt(30, 0), 0xC8C8C8u);
  // Out-of-range values are held to 0..255.
  SetBrightness(300, -5, 255);
  DrawImage(40, 0, grey, 0);
  // 300 is held to 255 and keeps red at 200, and -5 is held to 0 and zeroes green, which gives
  // 0xC800C8.
  EXPECT_EQ(headless::PixelAt(40, 0), 0xC800C8u);
}

TEST_F(ImageDraw, AlphaBlendMixesWithWhatIsBelow) {
  ImageHandle green = Solid(kGreen), red = Solid(kRed), halfRed = Solid(0x80FF0000);
  ASSERT_GT(halfRed, 0);
  struct Case {
    ImageHandle image;
    int transparent, opacity;
    std::uint32_t expected;
  } cases[] = {
      {red, 1, 255, 0xFF0000u},     {red, 1, 128, 0x807F00u},  // 128 red over 127 green
      {red, 0, 128, 0x807F00u},                                // opacity applies without transparency too
      {red, 1, 0, 0x00FF00u},                                  // invisible
      {halfRed, 1, 128, 0x40BF00u},                            // alpha 128 x opacity 128 = 64
      {halfRed, 0, 128, 0x807F00u},                            // the picture's alpha ignored, the opacity not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "opacity " << c.opacity << " transparent " << c.transparent);
    // Each case repaints a solid green ground with blending off, so it does not depend on the case
    // before it.
    SetBlendMode(BlendNone, 0);
    DrawImage(0, 0, green, 0);
    SetBlendMode(BlendAlpha, c.opacity);
    DrawImage(0, 0, c.image, c.transparent);
    // Blending mixes by opacity / 255: red 255 x 128 / 255 = 128 (0x80), and green 255 x 127 / 255
    // = 127 (0x7F).
    EXPECT_EQ(headless::PixelAt(1, 1), c.expected);
    EXPECT_EQ(headless::Draws().back().blendMode, BlendAlpha);
    EXPECT_EQ(headless::Draws().back().blendOpacity, c.opacity);
  }
  // Brightness and blending together: dimmed red at half opacity over green.
  SetBlendMode(BlendNone, 0);
  DrawImage(0, 0, green, 0);
  SetBrightness(128, 128, 128);
  SetBlendMode(BlendAlpha, 128);
  DrawImage(0, 0, red, 1);
  // Brightness first makes red 128, then opacity 128 gives 128 x 128 / 255 ≈ 64 (0x40). The green
  // ground keeps 127 (0x7F).
  EXPECT_EQ(headless::PixelAt(0, 0), 0x407F00u);
}

TEST_F(ImageDraw, EveryPixelFollowsTheBlendFormula) {
  // Pictures of every width up to 9 (the drawing works in groups of pixels),
  // random colours and alphas, over a random ground, plain and stretched.
  std::uint32_t seed = 12345;
  // A linear congruential step that returns the upper 24 bits of the new seed. The fixed starting
  // seed makes every run draw the same pictures.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  // Rounds x / 255 to the nearest integer, rounding halves up. For 128 x 128 = 16384 it gives
  // (32768 + 255) / 510 = 64.
  auto div255 = [](unsigned x) { return (2 * x + 255) / 510; };  // exact rounding
  for (int width = 1; width <= 9; ++width) {
    std::vector<std::uint32_t> src(static_cast<std::size_t>(width) * 2);
    for (auto& px : src) {
      px = next() & 0xFFFFFF;
      unsigned pick = next() % 4;
      // Alpha is 0 and 255 a quarter of the time each and random otherwise, so fully transparent
      // and fully opaque pixels always get tested.
      px |= (pick == 0 ? 0u : pick == 1 ? 255u : next() % 256) << 24;
    }
    ImageHandle img = Make("w" + std::to_string(width) + ".png", width, 2,
                           [&](int x, int y) { return src[static_cast<std::size_t>(y) * width + x]; });
    ASSERT_GT(img, 0);
    std::vector<std::uint32_t> ground(src.size());
    // Ground colours are opaque. The top byte is forced to 0xFF when the ground picture is
    // written.
    for (auto& g : ground) g = next() & 0xFFFFFF;
    ImageHandle groundImage = Make("g" + std::to_string(width) + ".png", width, 2, [&](int x, int y) {
      return 0xFF000000u | ground[static_cast<std::size_t>(y) * width + x];
    });
    for (int variant = 0; variant < 8; ++variant) {
      SCOPED_TRACE(testing::Message() << "width " << width << " variant " << variant);
      int transparent = variant & 1;
      // Bit 0 turns on transparency, bit 1 uses a random red factor with a fixed green of 77, and
      // bit 2 uses a random opacity.
      int br[3] = {variant & 2 ? static_cast<int>(next() % 256) : 255, variant & 2 ? 77 : 255, 255};
      int opacity = variant & 4 ? static_cast<int>(next() % 256) : 255;
      SetBlendMode(BlendNone, 0);
      SetBrightness(255, 255, 255);
      // Repaints both grounds at full brightness with blending off, so each variant starts from
      // the same pixels.
      DrawImage(100, 50, groundImage, 0);
      DrawImage(200, 50, groundImage, 0);
      SetBrightness(br[0], br[1], br[2]);
      // At opacity 255 blending is switched off, and the expected formula then still holds with
      // opacity 255.
      SetBlendMode(opacity == 255 ? BlendNone : BlendAlpha, opacity);
      DrawImage(100, 50, img, transparent);
      // Stretching to the picture's own size must give the same pixels as a plain draw.
      DrawImageStretched(200, 50, 200 + width, 52, img, transparent);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x) {
          std::uint32_t px = src[static_cast<std::size_t>(y) * width + x],
                        g = ground[static_cast<std::size_t>(y) * width + x];
          // The effective alpha is the picture's alpha, or 255 without transparency, times
          // opacity, rounded.
          unsigned a = div255((transparent ? px >> 24 : 255u) * static_cast<unsigned>(opacity));
          std::uint32_t expected = 0;
          for (int c = 0; c < 3; ++c) {
            int shift = 16 - 8 * c;
            // Each channel is first scaled by its brightness factor and rounded, then mixed with
            // the ground by the alpha a, and rounded again.
            unsigned sc = div255(((px >> shift) & 255) * static_cast<unsigned>(br[c]));
            expected |= div255(sc * a + ((g >> shift) & 255) * (255 - a)) << shift;
          }
          ASSERT_EQ(headless::PixelAt(100 + x, 50 + y), expected) << "x " << x << " y " << y;
          ASSERT_EQ(headless::PixelAt(200 + x, 50 + y), expected) << "stretched x " << x << " y " << y;
        }
    }
  }
}

TEST_F(ImageDraw, DrawingIsClippedToTheFrame) {
  ImageHandle img = Solid(kWhite, 4, 4);
  ASSERT_GT(img, 0);
  // Only columns -2..1 and rows -3..0 fall in this span, so just (0, 0) and (1, 0) show.
  DrawImage(-2, -3, img, 1);
  EXPECT_EQ(headless::PixelAt(0, 0), 0xFFFFFFu);
  EXPECT_EQ(headless::PixelAt(1, 0), 0xFFFFFFu);
  EXPECT_EQ(headless::PixelAt(2, 0), 0u);
  EXPECT_EQ(headless::PixelAt(0, 1), 0u);
  DrawImage(638, 478, img, 1);
  EXPECT_EQ(headless::PixelAt(639, 479), 0xFFFFFFu);
  // The 2 pixels from the first draw plus the 2 x 2 corner left at (638, 478).
  EXPECT_EQ(Lit(), 2 + 4);
  // Far away, at the limits of int: nothing drawn, nothing broken.
  for (int x : {INT_MIN, -5, 640, INT_MAX})
    for (int y : {INT_MIN, 480, INT_MAX}) {
      DrawImage(x, y, img, 1);
      DrawImage(y, x, img, 0);
      DrawImageStretched(x, y, y, x, img, 1);
    }
  DrawImageStretched(INT_MIN, INT_MIN, INT_MAX, INT_MAX, img, 1);  // covers the whole frame
  EXPECT_EQ(Lit(), 640 * 480);
}

TEST_F(ImageDraw, StretchedDrawingScalesAndMirrors) {
  // 2 x 2: red green / blue white.
  ImageHandle img = Make("quad.png", 2, 2,
                         [](int x, int y) { return y == 0 ? (x == 0 ? kRed : kGreen) : (x == 0 ? kBlue : kWhite); });
  ASSERT_GT(img, 0);
  auto corners = [](int x, int y, int w, int h) {
    return std::vector<std::uint32_t>{headless::PixelAt(x, y), headless::PixelAt(x + w - 1, y),
                                      headless::PixelAt(x, y + h - 1), headless::PixelAt(x + w - 1, y + h - 1)};
  };
  using V = std::vector<std::uint32_t>;
  // Each source pixel fills a 4 x 3 block, so (3, 2) is the last red pixel and (4, 3) the first
  // white one.
  EXPECT_EQ(DrawImageStretched(0, 0, 8, 6, img, 1), 0);  // right and bottom exclusive
  EXPECT_EQ(corners(0, 0, 8, 6), (V{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
  EXPECT_EQ(headless::PixelAt(3, 2), 0xFF0000u);
  EXPECT_EQ(headless::PixelAt(4, 3), 0xFFFFFFu);
  EXPECT_EQ(headless::PixelAt(8, 0), 0u);
  EXPECT_EQ(headless::PixelAt(0, 6), 0u);
  const auto& d = headless::Draws().back();
  EXPECT_EQ(d.kind, headless::DrawRecord::Stretched);
  EXPECT_EQ(d.x2, 8);
  EXPECT_EQ(d.y2, 6);

  // Reversed corners mirror the picture.
  DrawImageStretched(28, 0, 20, 6, img, 1);
  // With x running from 28 down to 20, columns 20..27 are filled in mirror order.
  EXPECT_EQ(corners(20, 0, 8, 6), (V{0x00FF00, 0xFF0000, 0xFFFFFF, 0x0000FF}));
  DrawImageStretched(40, 6, 48, 0, img, 1);
  EXPECT_EQ(corners(40, 0, 8, 6), (V{0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00}));

  // Shrinking picks the sample nearest each pixel's centre.
  ClearDrawTarget(nullptr);
  DrawImageStretched(0, 0, 1, 1, img, 1);
  // The single pixel takes the bottom-right source pixel, which is white.
  EXPECT_EQ(headless::PixelAt(0, 0), 0xFFFFFFu);
  // An empty rectangle draws nothing.
  DrawImageStretched(100, 100, 100, 200, img, 1);
  DrawImageStretched(100, 100, 200, 100, img, 1);
  // Only the pixel from the 1 x 1 draw is lit, because the zero-width and zero-height draws added
  // nothing.
  EXPECT_EQ(Lit(), 1);
}

TEST_F(ImageDraw, CellsAreCutRowByRow) {
  // A 6 x 4 sheet of 2 x 2 cells, 3 across and 2 down; cell k is grey level 10 x (k + 1).
  std::string sheet = dir.File("sheet.png");
  ASSERT_TRUE(qvtest::WritePng(sheet, 6, 4, [](int x, int y) {
    std::uint32_t k = static_cast<std::uint32_t>((y / 2) * 3 + x / 2), v = 10 * (k + 1);
    return 0xFF000000u | v << 16 | v << 8 | v;
  }));
  ImageHandle cells[8];
  // 8 slots for a grid 3 cells across and 2 down, with each cell 2 x 2. Cells are numbered along
  // each row, so cell 4 covers x 2..3, y 2..3 and has grey 50.
  ASSERT_EQ(LoadImageCells(sheet.c_str(), 8, 3, 2, 2, 2, cells), 0);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    ASSERT_GT(cells[k], 0);
    int w = 0, h = 0;
    GetImageSize(cells[k], &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    DrawImage(0, 0, cells[k], 0);
    std::uint32_t v = 10 * (k + 1);
    EXPECT_EQ(headless::PixelAt(0, 0), v << 16 | v << 8 | v);
    EXPECT_EQ(headless::PixelAt(1, 1), v << 16 | v << 8 | v);
  }
  // Cells beyond the sheet stay -1.
  EXPECT_EQ(cells[6], -1);
  EXPECT_EQ(cells[7], -1);
  // Every cell gets its own handle, not a shared one.
  for (int k = 0; k < 6; ++k)
    for (int j = k + 1; j < 6; ++j) EXPECT_NE(cells[k], cells[j]);

  // A cell that sticks out of the sheet is cut at its edge.
  ImageHandle wide[2];
  // Cell 1 starts at x = 4 on the 6-wide sheet, so its width of 4 is cut to 2. Its height of 4
  // fits.
  ASSERT_EQ(LoadImageCells(sheet.c_str(), 2, 2, 1, 4, 4, wide), 0);
  int w = 0, h = 0;
  GetImageSize(wide[1], &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 4);
}

TEST_F(ImageDraw, CellsWithBadArgumentsOrFilesFailEverySlot) {
  std::string sheet = dir.File("sheet.png");
  ASSERT_TRUE(qvtest::WritePng(sheet, 4, 4, [](int, int) { return kWhite; }));
  struct Case {
    const char* path;
    int across, w, h;
  } cases[] = {
      {sheet.c_str(), 0, 2, 2},       {sheet.c_str(), 2, 0, 2}, {sheet.c_str(), 2, 2, -1},
      {"no/such/sheet.png", 2, 2, 2}, {nullptr, 2, 2, 2},
  };
  for (const Case& c : cases) {
    // The 7s show that a failure writes -1 over every slot, not just some of them.
    ImageHandle out[4] = {7, 7, 7, 7};
    // The cases are a zero count across, a zero width, a negative height, a file that does not
    // exist and a null path.
    EXPECT_EQ(LoadImageCells(c.path, 4, c.across, 2, c.w, c.h, out), -1);
    for (ImageHandle h : out) EXPECT_EQ(h, -1);
  }
  // A null output array is rejected, whether the count is 0 or 4.
  EXPECT_EQ(LoadImageCells(sheet.c_str(), 0, 2, 2, 2, 2, nullptr), -1);
  EXPECT_EQ(LoadImageCells(sheet.c_str(), 4, 2, 2, 2, 2, nullptr), -1);
}

TEST_F(ImageDraw, JpegAndPalettePicturesLoad) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  // The fill value is read in the surface's ARGB8888 format, so it is opaque 0x3366CC.
  SDL_FillRect(s, nullptr, 0xFF3366CC);
  std::string jpg = dir.File("photo.jpg");
  ASSERT_EQ(IMG_SaveJPG(s, jpg.c_str(), 95), 0);
  SDL_FreeSurface(s);
  ImageHandle photo = LoadImageFile(jpg.c_str());
  ASSERT_GT(photo, 0);
  DrawImage(0, 0, photo, 1);
  std::uint32_t px = headless::PixelAt(8, 8);
  // JPEG is lossy, so each channel is allowed to differ by up to 4.
  EXPECT_NEAR(static_cast<int>(px >> 16), 0x33, 4);
  EXPECT_NEAR(static_cast<int>(px >> 8 & 255), 0x66, 4);
  EXPECT_NEAR(static_cast<int>(px & 255), 0xCC, 4);

  // A palette PNG whose entry 0 is transparent (tRNS): green, red, green, red.
  const unsigned char palette[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x08, 0x03, 0x00, 0x00, 0x00, 0xCE, 0xE2, 0xFF, 0xFF, 0x00,
      0x00, 0x00, 0x06, 0x50, 0x4C, 0x54, 0x45, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xD1, 0x9B, 0x4A, 0xAE,
      0x00, 0x00, 0x00, 0x01, 0x74, 0x52, 0x4E, 0x53, 0x00, 0x40, 0xE6, 0xD8, 0x66, 0x00, 0x00, 0x00, 0x0D,
      0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x60, 0x64, 0x60, 0x04, 0x00, 0x00, 0x09, 0x00, 0x03,
      0x5D, 0x39, 0x91, 0xE4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::string pal = dir.File("palette.png");
  ASSERT_TRUE(qvtest::WriteBytes(pal, std::string(reinterpret_cast<const char*>(palette), sizeof palette)));
  ImageHandle keyed = LoadImageFile(pal.c_str());
  ASSERT_GT(keyed, 0);
  ClearDrawTarget(nullptr);
  DrawImage(0, 0, keyed, 1);
  // With transparency on, the transparent first pixel leaves black.
  EXPECT_EQ(headless::PixelAt(0, 0), 0u);
  EXPECT_EQ(headless::PixelAt(1, 0), 0xFF0000u);
  DrawImage(0, 1, keyed, 0);
  // With transparency off, the same pixel shows its palette colour.
  EXPECT_EQ(headless::PixelAt(0, 1), 0x00FF00u);
}

TEST_F(ImageDraw, MissingOrCorruptImagesFailQuietly) {
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("garbage.png"), "this is not a picture at all"));
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("empty.png"), ""));
  std::string good = dir.File("good.png");
  // A 32 x 32 gradient whose red rises with x and blue with y, in steps of 8.
  ASSERT_TRUE(qvtest::WritePng(good, 32, 32, [](int x, int y) { return 0xFF000000u | (x * 8) << 16 | y * 8; }));
  std::string bytes = qvtest::ReadBytes(good);
  // Keeping only the first half of a valid file gives a PNG that ends partway through.
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("truncated.png"), bytes.substr(0, bytes.size() / 2)));
  std::string flipped = bytes;
  // The first 40 bytes, the 8-byte signature and the 25-byte header chunk, stay intact. The file
  // still passes as a PNG, so the damage reaches the decoder.
  for (std::size_t i = 40; i < flipped.size(); i += 7) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  ASSERT_TRUE(qvtest::WriteBytes(dir.File("flipped.png"), flipped));
  for (std::string name : {"missing.png", "garbage.png", "empty.png", "truncated.png", "flipped.png", ""}) {
    SCOPED_TRACE(name);
    // An empty name makes the path the scratch folder itself, which is not a file.
    std::string path = name.empty() ? dir.File("") : dir.File(name);  // "" names the folder itself
    ImageHandle h = LoadImageFile(path.c_str());
    if (h != -1) {
      // A decoder may recover part of a damaged picture; it must then be whole.
      int w = 0, ht = 0;
      EXPECT_EQ(GetImageSize(h, &w, &ht), 0);
      EXPECT_EQ(DrawImage(0, 0, h, 1), 0);
      continue;
    }
    // A failed load gives -1, and drawing that handle also returns -1.
    EXPECT_EQ(DrawImage(0, 0, h, 1), -1);
  }
  EXPECT_EQ(LoadImageFile(nullptr), -1);
  EXPECT_EQ(Lit(), 0);
}

}  // namespace

// Handle rules: a real object is never 0, a number is never handed out twice
// (across images, sounds and fonts, and across restarts), and -1, 0 and
// released handles make every call a silent no-op.
#include <gtest/gtest.h>

#include <set>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/FontFiles.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

struct Loaded {
  ImageHandle image, cells[2];
  SoundHandle sound;
  FontHandle font;  // -1 when the font files are absent
};

Loaded LoadOneOfEach(const qvtest::Scratch& dir) {
  std::string png = dir.File("h.png"), wav = dir.File("h.wav");
  qvtest::WritePng(png, 4, 2, [](int, int) { return 0xFFFFFFFFu; });
  qvtest::WriteBytes(wav, qvtest::SquareWavBytes(100));
  Loaded l;
  l.image = LoadImageFile(png.c_str());
  LoadImageCells(png.c_str(), 2, 2, 1, 2, 2, l.cells);
  l.sound = LoadSoundFile(wav.c_str(), 3, -1);
  l.font = qvtest::InstallFonts() ? CreateTextFont("M+ 1p medium", 16) : -1;
  return l;
}

// Every call with this handle does nothing and reports so.
void ExpectInert(int h) {
  SCOPED_TRACE(testing::Message() << "handle " << h);
  headless::ClearDraws();
  headless::ClearSounds();
  int w = 123, ht = 456;
  EXPECT_EQ(GetImageSize(h, &w, &ht), -1);
  EXPECT_EQ(w, 123);
  EXPECT_EQ(DrawImage(0, 0, h, 1), -1);
  EXPECT_EQ(DrawImageStretched(0, 0, 640, 480, h, 1), -1);
  EXPECT_EQ(DrawFormattedText(0, 0, 0xFFFFFF, h, "text"), -1);
  EXPECT_EQ(MeasureTextWidth("text", -1, h), -1);
  EXPECT_EQ(StartSound(h, PlayInBackground, 1), -1);
  EXPECT_EQ(HaltSound(h), -1);
  EXPECT_EQ(IsSoundPlaying(h), -1);
  EXPECT_EQ(SetSoundVolume(100, h), -1);
  EXPECT_EQ(ReleaseHandle(h), -1);
  EXPECT_EQ(headless::PathOf(h), "");
  EXPECT_EQ(headless::SoundPositionMs(h), -1);
  EXPECT_TRUE(headless::Draws().empty());
  EXPECT_TRUE(headless::Sounds().empty());
  for (int i = 0; i < 640 * 480; ++i) ASSERT_EQ(headless::Pixels()[i], 0u);
}

TEST(Handles, NeverZeroNeverReusedAndInertWhenReleased) {
  qvtest::Scratch dir;
  std::set<int> seen;
  std::vector<int> released;
  for (int round = 0; round < 2; ++round) {
    qvtest::HeadlessPlatform guard;  // a restart does not reuse numbers either
    Loaded l = LoadOneOfEach(dir);
    std::vector<int> all = {l.image, l.cells[0], l.cells[1], l.sound};
    if (l.font != -1) all.push_back(l.font);
    for (int h : all) {
      EXPECT_GT(h, 0);
      EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " handed out twice";
    }
    // A handle of one kind means nothing to the calls of another.
    EXPECT_EQ(DrawImage(0, 0, l.sound, 1), -1);
    EXPECT_EQ(StartSound(l.image, PlayInBackground, 1), -1);
    EXPECT_EQ(MeasureTextWidth("x", -1, l.image), -1);
    if (l.font != -1) {
      EXPECT_EQ(IsSoundPlaying(l.font), -1);
    }
    // Each kind is freed by the same call.
    for (int h : all) EXPECT_EQ(ReleaseHandle(h), 0);
    for (int h : all) ExpectInert(h);
    // New loads after a release get new numbers.
    Loaded again = LoadOneOfEach(dir);
    for (int h : {again.image, again.sound}) EXPECT_TRUE(seen.insert(h).second);
    released.insert(released.end(), all.begin(), all.end());
  }
  // Handles still live at shutdown are gone after it.
  qvtest::HeadlessPlatform guard;
  for (int h : seen) ExpectInert(h);
  ExpectInert(0);
  ExpectInert(-1);
  ExpectInert(-2);
}

TEST(Handles, CallsBeforeStartOrAfterShutdownAreSafe) {
  qvtest::Scratch dir;
  std::string png = dir.File("x.png");
  qvtest::WritePng(png, 2, 2, [](int, int) { return 0xFFFFFFFFu; });
  int image;
  {
    qvtest::HeadlessPlatform guard;
    image = LoadImageFile(png.c_str());
    ASSERT_GT(image, 0);
  }
  // As at process end, when the program's tables release their handles.
  EXPECT_EQ(ReleaseHandle(image), -1);
  EXPECT_EQ(DrawImage(0, 0, image, 1), -1);
  EXPECT_EQ(ShutdownPlatform(), 0);
  EXPECT_EQ(ShutdownPlatform(), 0);
}

}  // namespace

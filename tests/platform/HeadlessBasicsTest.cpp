// The headless platform's own services: clock, keyboard snapshot, frame
// presenting, closing and message boxes.
#include <gtest/gtest.h>

#include "platform/Headless.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "support/FontFiles.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

// The clock starts at 0 under each guard; Sleep and AdvanceClock both move it by their argument,
// while zero and negative sleeps leave it where it was.
TEST(HeadlessPlatform, VirtualClockAdvancesOnlyWithSleep) {
  qvtest::HeadlessPlatform guard;
  EXPECT_EQ(MillisecondClock(), 0);
  Sleep(16);
  EXPECT_EQ(MillisecondClock(), 16);
  headless::AdvanceClock(4);
  EXPECT_EQ(MillisecondClock(), 20);
  Sleep(0);
  Sleep(-5);
  EXPECT_EQ(MillisecondClock(), 20);
  // The clock is 31 bits wide.
  headless::SetClock(0x7FFFFFFF);
  // Two milliseconds past 0x7FFFFFFF wraps to 0 and then to 1.
  Sleep(2);
  EXPECT_EQ(MillisecondClock(), 1);
}

TEST(HeadlessPlatform, KeyboardSnapshotComesFromTheTest) {
  qvtest::HeadlessPlatform guard;
  unsigned char keys[256];
  // Filled with 7 so that any byte the read leaves unwritten shows as non-zero.
  std::fill(keys, keys + 256, 7);
  ASSERT_EQ(ReadKeyboardState(keys), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(keys[i], 0) << i;
  headless::SetKey(key::Return, true);
  headless::SetKey(key::Up, true);
  ReadKeyboardState(keys);
  EXPECT_EQ(keys[key::Return], 1);
  EXPECT_EQ(keys[key::Up], 1);
  EXPECT_EQ(keys[key::Down], 0);
  headless::SetKey(key::Up, false);
  headless::SetKey(300, true);  // out of range: ignored
  ReadKeyboardState(keys);
  EXPECT_EQ(keys[key::Up], 0);
  unsigned char all[256] = {};
  all[key::Escape] = 1;
  // Return, pressed earlier and never released, reads 0 afterwards: SetKeys replaces the whole
  // table rather than merging into it.
  headless::SetKeys(all);
  ReadKeyboardState(keys);
  EXPECT_EQ(keys[key::Escape], 1);
  EXPECT_EQ(keys[key::Return], 0);
  headless::ReleaseAllKeys();
  ReadKeyboardState(keys);
  EXPECT_EQ(keys[key::Escape], 0);
}

TEST(HeadlessPlatform, PresentCloseAndMessageBoxesAreRecorded) {
  qvtest::HeadlessPlatform guard;
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(headless::PresentCount(), 2);
  EXPECT_EQ(PumpMessages(), 0);
  headless::RequestClose();
  // Once a close is requested, PumpMessages reports -1.
  EXPECT_EQ(PumpMessages(), -1);
  ShowMessageBox("フォント読込失敗", "エラー");
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  // The record puts the second argument, the title, before the text, joined by ": ".
  EXPECT_EQ(headless::MessageBoxes()[0], "エラー: フォント読込失敗");
}

// Clock, present count, keys and brightness all set under the first guard must be back to their
// starting values under the next.
TEST(HeadlessPlatform, RestartsCleanAfterShutdown) {
  {
    qvtest::HeadlessPlatform guard;
    Sleep(100);
    PresentFrame();
    headless::SetKey(key::Tab, true);
    SetBrightness(10, 20, 30);
  }
  qvtest::HeadlessPlatform guard;
  EXPECT_EQ(MillisecondClock(), 0);
  EXPECT_EQ(headless::PresentCount(), 0);
  unsigned char keys[256];
  ReadKeyboardState(keys);
  EXPECT_EQ(keys[key::Tab], 0);
  EXPECT_TRUE(headless::Draws().empty());
  // Back to full brightness and no blending.
  ClearDrawTarget(nullptr);
  // The clear is recorded as a draw carrying the current brightness and blend mode, so it shows
  // whether SetBrightness was undone.
  ASSERT_FALSE(headless::Draws().empty());
  EXPECT_EQ(headless::Draws().back().brightness[0], 255);
  EXPECT_EQ(headless::Draws().back().blendMode, BlendNone);
}

TEST(HeadlessPlatform, TheComposedFrameCanBeSavedAsPng) {
  qvtest::HeadlessPlatform guard;
  qvtest::Scratch dir;
  std::string dot = dir.File("dot.png"), shot = dir.File("frame.png");
  ASSERT_TRUE(qvtest::WritePng(dot, 2, 2, [](int, int) { return 0xFF123456u; }));
  DrawImage(5, 7, LoadImageFile(dot.c_str()), 0);
  ASSERT_TRUE(headless::SaveFramePng(shot.c_str()));
  ClearDrawTarget(nullptr);
  ImageHandle frame = LoadImageFile(shot.c_str());
  int w = 0, h = 0;
  GetImageSize(frame, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  DrawImage(0, 0, frame, 0);
  // The 2×2 dot drawn at (5, 7) covers x 5–6 and y 7–8, so (6, 8) is inside it and (7, 8) just
  // outside.
  EXPECT_EQ(headless::PixelAt(6, 8), 0x123456u);
  EXPECT_EQ(headless::PixelAt(7, 8), 0u);
  // A folder that does not exist makes saving fail instead of being created.
  EXPECT_FALSE(headless::SaveFramePng(dir.File("no/such/folder/x.png").c_str()));
}

TEST(HeadlessPlatform, WindowCallsWorkWithoutAWindow) {
  qvtest::HeadlessPlatform guard;
  EXPECT_EQ(SelectDrawTarget(BackBuffer), 0);
  EXPECT_EQ(SetWindowTitle("Quillvarn"), 0);
  EXPECT_EQ(ApplyWindowIcon(5), -1);  // only the program icon exists
  // Runs only when the program icon is present under the working directory.
  if (!qvtest::ReadBytes("Data/SystemFiles/icon.png").empty()) {
    EXPECT_EQ(ApplyWindowIcon(111), 0);
  }
}

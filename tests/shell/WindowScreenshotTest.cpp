// Composes a message window and a yes/no dialog on the headless frame and
// saves them as pictures to look at, and checks a few of their pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "framework/DialogBox.h"
#include "framework/Fonts.h"
#include "framework/MessageWindow.h"
#include "framework/SelectWindow.h"
#include "platform/Headless.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

std::uint32_t Argb(int a, int r, int g, int b) { return static_cast<std::uint32_t>(a) << 24 | r << 16 | g << 8 | b; }

// A field-like backdrop: sky, hills and a path.
bool WriteBackdrop(const std::string& path) {
  return qvtest::WritePng(path, 640, 480, [](int x, int y) {
    double hill = 250 + 30 * std::sin(x / 70.0) + 12 * std::sin(x / 23.0);
    if (y < hill) {
      int t = y * 255 / 480;
      return Argb(255, 120 + t / 4, 170 + t / 6, 230);
    }
    bool pathway = std::abs(x - 320 - (y - 250) * 0.6) < (y - 240) * 0.35;
    if (pathway) return Argb(255, 196, 170, 120);
    return Argb(255, 70 + (x * 7 + y * 3) % 20, 140 + (x * 3 + y * 5) % 25, 80);
  });
}

// A simple portrait on a transparent ground: hair, face, eyes and a smile.
bool WriteFace(const std::string& path) {
  return qvtest::WritePng(path, 125, 126, [](int x, int y) {
    auto in = [&](double cx, double cy, double rx, double ry) {
      double dx = (x - cx) / rx, dy = (y - cy) / ry;
      return dx * dx + dy * dy <= 1.0;
    };
    if (in(46, 64, 6, 7) || in(80, 64, 6, 7)) return Argb(255, 60, 40, 60);                  // eyes
    if (in(63, 86, 12, 5) && y > 86) return Argb(255, 190, 80, 90);                          // smile
    if (in(63, 66, 34, 40)) return Argb(255, 250, 222, 200);                                 // face
    if (in(63, 52, 46, 46) || (in(63, 90, 50, 38) && y > 60)) return Argb(255, 92, 58, 44);  // hair
    if (y > 110 && in(63, 140, 55, 35)) return Argb(255, 80, 110, 170);                      // collar
    return Argb(0, 0, 0, 0);
  });
}

}  // namespace

TEST(WindowScreenshot, MessageWindowWithNameFaceAndColouredText) {
  qvtest::HeadlessPlatformGuard guard;
  if (!qvtest::InstallFonts()) GTEST_SKIP() << "system fonts not installed";
  CreateFonts();
  qvtest::Scratch dir;
  ASSERT_TRUE(WriteBackdrop(dir.File("backdrop.png")));
  ASSERT_TRUE(WriteFace(dir.File("face.png")));
  ImageHandle backdrop = LoadImageFile(dir.File("backdrop.png").c_str());

  CharaMessageWindow w;
  w.SetName("ミナミ");
  w.window->nameColour = 0xFFD27F;
  w.faceImage = LoadImageFile(dir.File("face.png").c_str());
  w.SetText(
      "おはよう！ 今日は[color=7fd8ff]海辺の駅[color=ffffff]まで歩こう。\n"
      "途中で[color=ffb347]パン屋さん[color=ffffff]に寄ってもいい？ 100%%楽しみ！");
  w.window->charsShown = 0;
  w.window->textComplete = 0;
  w.shown = 1;
  w.OpenWithSlide();
  for (int frame = 0; frame < 120; ++frame) {
    qvtest::HoldKeys({});
    w.Update();
  }
  ASSERT_EQ(w.window->textComplete, 1);
  w.window->blinkCounter = 32;  // the marker's visible half

  ClearDrawTarget(nullptr);
  DrawImage(0, 0, backdrop, 0);
  w.Draw();
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-message-window.png"));

  // The window is opaque: the backdrop does not show through its body.
  std::uint32_t body = headless::PixelAt(400, 470);
  EXPECT_LT((body >> 16) & 0xFF, 60u);
  EXPECT_LT(body & 0xFF, 90u);
  // The face is drawn inside the face frame (its skin at the middle).
  std::uint32_t face = headless::PixelAt(63, 352 + 1 + 75);
  EXPECT_GT((face >> 16) & 0xFF, 200u);
}

TEST(WindowScreenshot, YesNoDialog) {
  qvtest::HeadlessPlatformGuard guard;
  if (!qvtest::InstallFonts()) GTEST_SKIP() << "system fonts not installed";
  CreateFonts();
  qvtest::Scratch dir;
  ASSERT_TRUE(WriteBackdrop(dir.File("backdrop.png")));
  ImageHandle backdrop = LoadImageFile(dir.File("backdrop.png").c_str());
  ImageHandle sheet = LoadImageFile("Data/SystemFiles/BlackWindow.png");
  SelectWindow pause({"指定セクションへ移動", "閲覧中断"}, "Data/SystemFiles/PauseWindowMain.png", 63, 110);
  pause.cursor = 1;
  DialogMessage question("Data/SystemFiles/RetTitleMessageWindow.png", "閲覧を終了しますか？", 160, 200, 10, 10);
  SelectWindow answers({"はい", "いいえ"}, "Data/SystemFiles/ConfirmWindow.png", 250, 230);

  ClearDrawTarget(nullptr);
  DrawImage(0, 0, backdrop, 0);
  SetBlendMode(BlendAlpha, 122);
  DrawImage(0, 0, sheet, 1);
  SetBlendMode(BlendNone, 0);
  pause.Draw();
  question.Draw();
  answers.Draw();
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-yes-no-dialog.png"));

  // The dimming sheet halves the backdrop outside the windows.
  std::uint32_t dimmed = headless::PixelAt(5, 5);
  EXPECT_LT(dimmed & 0xFF, 140u);
  EXPECT_GT(dimmed & 0xFF, 90u);
}

// Characters the system faces lack (brackets, symbols, hanzi, hangul) come from
// the fallback faces; the layout measures them and the reveal counts them like
// any other character.
TEST(WindowScreenshot, MessageWindowWithCharactersFromTheFallbackFaces) {
  qvtest::HeadlessPlatformGuard guard;
  if (!qvtest::InstallFonts()) GTEST_SKIP() << "system fonts not installed";
  CreateFonts();
  if (headless::FaceOfChar(fontHandles[kFont16], 0x3010).empty() ||
      headless::FaceOfChar(fontHandles[kFont16], 0xC548).empty())
    GTEST_SKIP() << "the fallback faces are not installed (fonts-vlgothic, fonts-noto-cjk)";
  qvtest::Scratch dir;
  ASSERT_TRUE(WriteBackdrop(dir.File("backdrop.png")));
  ImageHandle backdrop = LoadImageFile(dir.File("backdrop.png").c_str());

  const std::string line = "【十五夜】♪★※①→ 你好 안녕";
  CharaMessageWindow w;
  w.SetName("※ミナミ★");
  w.SetText("[color=ffd27f]【十五夜】[color=ffffff]♪★※①→ 你好 안녕\n" + line);
  ASSERT_EQ(w.window->totalChars, 32);
  const auto& runs = w.window->layout->runs;
  ASSERT_EQ(runs.size(), 3u);
  // The second run starts where the measured bracket text ends.
  EXPECT_EQ(runs[1].x - runs[0].x, MeasureTextWidth("【十五夜】", -1, fontHandles[kFont16]));
  EXPECT_GT(runs[1].x - runs[0].x, 4 * 16);

  auto inkRight = [] {
    int right = -1;
    for (int y = 352 + 45; y < 352 + 80; ++y)
      for (int x = 0; x < 640; ++x)
        if ((headless::PixelAt(x, y) >> 16 & 0xFF) > 200) right = std::max(right, x);
    return right;
  };
  // The reveal: one character a frame, the fallback ones included.
  w.window->charsShown = 0;
  w.window->textComplete = 0;
  w.shown = 1;
  w.OpenWithSlide();
  std::map<int, int> rightByShown;  // the first line's ink, by characters shown
  for (int frame = 0; frame < 60; ++frame) {
    qvtest::HoldKeys({});
    w.Update();
    ClearDrawTarget(nullptr);
    w.window->Draw();
    if (w.window->charsShown >= 1 && w.window->charsShown <= 16) rightByShown[w.window->charsShown] = inkRight();
  }
  ASSERT_EQ(rightByShown.size(), 16u);
  for (int n = 2; n <= 16; ++n) {
    SCOPED_TRACE(n);
    if (n == 11 || n == 14) {
      EXPECT_EQ(rightByShown[n], rightByShown[n - 1]);  // a space
    } else {
      EXPECT_GT(rightByShown[n], rightByShown[n - 1] + 4);
    }
  }
  ASSERT_EQ(w.window->textComplete, 1);
  w.window->blinkCounter = 32;

  ClearDrawTarget(nullptr);
  DrawImage(0, 0, backdrop, 0);
  w.Draw();
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-message-window-fallback.png"));
}

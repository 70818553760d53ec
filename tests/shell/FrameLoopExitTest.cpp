// The frame loop's exits on the headless platform: the quit from the title
// saves and ends without presenting, a closed window ends without saving.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "shell/FrameLoop.h"
#include "shell/ProgramState.h"
#include "shell/SaveData.h"
#include "shell/StartUp.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace fs = std::filesystem;

namespace {

// A top-level state that runs a callback on each Update and counts frames.
struct Scripted : StateBase {
  explicit Scripted(int ownKey) : ownKey(ownKey) {}
  void Update() override {
    ++frames;
    if (onUpdate) onUpdate(frames);
  }
  void Draw() override {}
  void PostDraw() override {}
  int NextState() override { return next ? next : ownKey; }
  void EndFrame() override {}
  void OnEnter() override { ++entered; }
  int ownKey;
  int next = 0;
  int frames = 0;
  int entered = 0;
  std::function<void(int)> onUpdate;
};

// Runs a test in a scratch working directory with an empty Data/SaveData.
class FrameLoopExit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.Path();
    fs::create_directories(dir / "Data/SaveData");
    previous = fs::current_path();
    fs::current_path(dir);
    quitRequested = 0;
  }
  void TearDown() override {
    fs::current_path(previous);
    quitRequested = 0;
  }
  qvtest::Scratch scratch{"qv_loop"};  // removed when the test is over
  fs::path dir, previous;
};

TEST_F(FrameLoopExit, QuitWritesTheSaveFileAndPresentsNoFurtherFrame) {
  HeadlessPlatformGuard platform;
  persistentValues[0] = 0x5;  // a reached section must reach the file
  StateTable top;
  auto title = std::make_unique<Scripted>(2000);
  Scripted* t = title.get();
  t->onUpdate = [](int frame) { if (frame == 3) quitRequested = 1; };
  top.Add(2000, std::move(title));
  FrameLoop loop(top, t);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(t->frames, 3);
  EXPECT_EQ(headless::PresentCount(), 3);  // the first present, then frames 1 and 2
  ASSERT_TRUE(fs::exists("Data/SaveData/savedata.dat"));
  EXPECT_EQ(fs::file_size("Data/SaveData/savedata.dat"), 1024u);
  std::vector<int> values;
  ASSERT_TRUE(LoadSaveData(values, "Data/SaveData/savedata.dat"));
  ASSERT_EQ(values.size(), 256u);
  EXPECT_EQ(values[0], 0x5);
}

TEST_F(FrameLoopExit, ClosedWindowEndsWithoutSaving) {
  HeadlessPlatformGuard platform;
  StateTable top;
  auto title = std::make_unique<Scripted>(2000);
  Scripted* t = title.get();
  t->onUpdate = [](int frame) { if (frame == 4) headless::RequestClose(); };
  top.Add(2000, std::move(title));
  FrameLoop loop(top, t);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(t->frames, 4);
  EXPECT_FALSE(fs::exists("Data/SaveData/savedata.dat"));
}

TEST_F(FrameLoopExit, TopLevelSwitchCallsOnEnterOnceAndFirstStateGetsNone) {
  HeadlessPlatformGuard platform;
  StateTable top;
  auto logo = std::make_unique<Scripted>(1000);
  auto title = std::make_unique<Scripted>(2000);
  Scripted* l = logo.get();
  Scripted* t = title.get();
  top.Add(1000, std::move(logo));
  top.Add(2000, std::move(title));
  FrameLoop loop(top, l);
  EXPECT_EQ(loop.RunFrame(), FrameLoop::Step::Continue);
  l->next = 2000;
  loop.RunFrame();
  EXPECT_EQ(loop.Current(), t);
  loop.RunFrame();
  EXPECT_EQ(l->entered, 0);
  EXPECT_EQ(t->entered, 1);
  EXPECT_EQ(t->frames, 1);  // the new state's first Update is in the next frame
}

TEST_F(FrameLoopExit, SixtyFramesTakeOneSecondOfTheClock) {
  HeadlessPlatformGuard platform;
  StateTable top;
  auto title = std::make_unique<Scripted>(2000);
  Scripted* t = title.get();
  top.Add(2000, std::move(title));
  FrameLoop loop(top, t);
  loop.RunFrame();
  int anchor = MillisecondClock();
  for (int i = 0; i < 60; ++i) loop.RunFrame();
  EXPECT_EQ(MillisecondClock() - anchor, 1000);
}

TEST_F(FrameLoopExit, MissingFontFileShowsTheMessageBoxOnce) {
  HeadlessPlatformGuard platform;
  InstallSystemFonts();  // the scratch directory has no font files
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_NE(headless::MessageBoxes()[0].find("フォント読込失敗"), std::string::npos);
  EXPECT_NE(headless::MessageBoxes()[0].find("エラー"), std::string::npos);
}

}  // namespace

// The frame loop's exits on the headless platform: the quit from the title
// saves and ends without presenting, a closed window ends without saving.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "fileaccess/FileAccess.h"
#include "framework/Fonts.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/services/KitServices.h"
#include "script/PictureLayers.h"
#include "shell/FrameLoop.h"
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
  qvtest::HeadlessPlatformGuard platform;
  persistentValues[0] = 0x5;  // a reached section must reach the file
  StateTable top;
  auto title = std::make_unique<Scripted>(2000);
  Scripted* t = title.get();
  t->onUpdate = [](int frame) {
    if (frame == 3) quitRequested = 1;
  };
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
  qvtest::HeadlessPlatformGuard platform;
  StateTable top;
  auto title = std::make_unique<Scripted>(2000);
  Scripted* t = title.get();
  t->onUpdate = [](int frame) {
    if (frame == 4) headless::RequestClose();
  };
  top.Add(2000, std::move(title));
  FrameLoop loop(top, t);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(t->frames, 4);
  EXPECT_FALSE(fs::exists("Data/SaveData/savedata.dat"));
}

// Each way out of the loop releases what the program holds before the loop
// returns, while the platform still runs: a picture whose file is still being
// read closes it, the sounds and images go, and nothing is left for the
// destructors that run at exit.
TEST_F(FrameLoopExit, EveryWayOutReleasesWhatTheProgramHolds) {
  // About ten megabytes that hardly compress: read a piece each frame, over
  // more frames than the loop runs (the list's next picture is read fastest).
  fs::create_directories("Data/Picture");
  ASSERT_TRUE(qvtest::WritePng("Data/Picture/big.png", 2048, 1536, [](int x, int y) {
    std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u;
    v ^= v >> 15;
    v *= 2654435761u;
    return (v ^ (v >> 13)) | 0xFF000000u;
  }));
  qvtest::WriteBytes("Data/Picture/PictureList.txt", "1,big.png\r\n");
  fs::create_directory_symlink(previous / "Data/SystemFiles", "Data/SystemFiles");
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit from the title" : "window closed");
    qvtest::HeadlessPlatformGuard platform;
    InstallSystemFonts();
    CreateFonts();
    LoadButtonSounds();
    PlayButtonSound(buttonEnterSound);
    LoadPictureList("Data/Picture/PictureList.txt", "Data/Picture/");
    ClearDrawTarget(nullptr);  // the list's files are read from the start of a frame
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_GE(LiveHandleCount(FileHandleType), 1);
    ASSERT_GE(headless::LiveSoundCount(), 5);
    StateTable top;
    auto title = std::make_unique<Scripted>(2000);
    Scripted* t = title.get();
    t->onUpdate = [quit](int frame) {
      if (frame != 2) return;
      ASSERT_GE(LiveHandleCount(FileHandleType), 1);  // still being read
      if (quit) quitRequested = 1;
      else headless::RequestClose();
    };
    top.Add(2000, std::move(title));
    FrameLoop loop(top, t);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_TRUE(pictures.empty());
    EXPECT_EQ(LiveHandleCount(FileHandleType), 0);
    EXPECT_EQ(headless::LiveImageCount(), 0);
    EXPECT_EQ(headless::LiveSoundCount(), 0);
    EXPECT_EQ(fontHandles[kFont16], -1);
    quitRequested = 0;
  }
}

TEST_F(FrameLoopExit, TopLevelSwitchCallsOnEnterOnceAndFirstStateGetsNone) {
  qvtest::HeadlessPlatformGuard platform;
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
  qvtest::HeadlessPlatformGuard platform;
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
  qvtest::HeadlessPlatformGuard platform;
  InstallSystemFonts();  // the scratch directory has no font files
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_NE(headless::MessageBoxes()[0].find("フォント読込失敗"), std::string::npos);
  EXPECT_NE(headless::MessageBoxes()[0].find("エラー"), std::string::npos);
}

// Start-up installs the first font file whenever it read whole and the second
// only after it; one message box for any failure. With the second missing,
// every one of the 16 fonts draws with the first face.
TEST_F(FrameLoopExit, EachFontFileThatReadsIsInstalledFirstThenSecond) {
  const fs::path resource = previous / "Data/SystemFiles/Resource";
  const std::string first = "mplus-1p-medium.ttf", second = "mplus-1m-medium.ttf";
  if (!fs::exists(resource / first) || !fs::exists(resource / second))
    GTEST_SKIP() << "the system font files are not installed";
  enum File { Whole, Missing, Empty, NotAFont };
  struct Case {
    const char* name;
    File first, second;
    int boxes;
    bool firstInstalled, secondInstalled;
  };
  for (const Case& c :
       {Case{"both", Whole, Whole, 0, true, true}, Case{"second missing", Whole, Missing, 1, true, false},
        Case{"second empty", Whole, Empty, 1, true, false}, Case{"second not a font", Whole, NotAFont, 1, true, false},
        Case{"first missing", Missing, Whole, 1, false, false}, Case{"first empty", Empty, Whole, 1, false, false},
        Case{"neither", Missing, Missing, 1, false, false}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all("Data/SystemFiles");
    fs::create_directories("Data/SystemFiles/Resource");
    auto place = [&](File how, const std::string& name) {
      fs::path to = fs::path("Data/SystemFiles/Resource") / name;
      if (how == Whole) fs::copy_file(resource / name, to);
      if (how == Empty) qvtest::WriteBytes(to.string(), "");
      if (how == NotAFont) qvtest::WriteBytes(to.string(), std::string(4096, 'x'));
    };
    place(c.first, first);
    place(c.second, second);

    qvtest::HeadlessPlatformGuard platform;
    InstallSystemFonts();
    EXPECT_EQ(headless::MessageBoxes().size(), static_cast<std::size_t>(c.boxes));
    CreateFonts();
    if (!c.firstInstalled) {
      for (FontHandle h : fontHandles) EXPECT_EQ(h, -1);
      continue;
    }
    for (FontHandle h : fontHandles) EXPECT_GT(h, 0);
    const std::string proportional = headless::PathOf(fontHandles[kFont16]);
    const std::string monospaced = headless::PathOf(fontHandles[kFontMono18]);
    if (c.secondInstalled) {
      EXPECT_NE(monospaced, proportional);
    } else {
      for (FontHandle h : fontHandles) EXPECT_EQ(headless::PathOf(h), proportional);
    }
    // The title's menu draws.
    for (FontHandle f : {fontHandles[kFont20], fontHandles[kFontMono18]}) {
      ClearDrawTarget(nullptr);
      EXPECT_EQ(DrawFormattedText(100, 100, 0xFFFFFF, f, "閲覧開始\n終了"), 0);
      int lit = 0;
      for (int k = 0; k < 640 * 480; ++k) lit += headless::Pixels()[k] != 0;
      EXPECT_GT(lit, 100);
    }
    ReleaseFonts();
  }
}

}  // namespace

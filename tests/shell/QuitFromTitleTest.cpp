// The whole road from the logo to the title's "終了" through the frame loop
// on the headless platform: the save file is written again and the loop ends
// with code 0, without presenting the frame of the quit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "field/Episode.h"
#include "field/FieldManager.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "shell/FrameLoop.h"
#include "shell/GameState.h"
#include "shell/LogoState.h"
#include "shell/TitleState.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

TEST(QuitFromTitle, RewritesTheSaveFileAndEndsWithCodeZero) {
  ScreenWorld world;
  std::vector<int> saved(256, 0);
  saved[4 * 7] = 0x15;
  saved[4 * 7 + 2] = -1;
  ASSERT_TRUE(WriteSaveData(saved, "Data/SaveData/savedata.dat"));
  LoadOrCreateSaveData();
  ASSERT_EQ(persistentValues[4 * 7], 0x15);
  std::filesystem::remove("Data/SaveData/savedata.dat");

  StateTable top;
  top.Add(statekey::Logo, std::make_unique<mStateLogo>(LoadImageFile("Data/SystemFiles/logo.png")));
  top.Add(statekey::Title, CreateTitleState());
  top.Add(statekey::Game, std::make_unique<mStateGame>());
  StateBase* title = top.Find(statekey::Title);
  FrameLoop loop(top, top.Find(statekey::Logo));

  headless::ReleaseAllKeys();
  int frames = 0;
  while (loop.Current() != title && frames < 400) {
    ASSERT_EQ(loop.RunFrame(), FrameLoop::Step::Continue);
    ++frames;
  }
  EXPECT_EQ(frames, 256);
  // The title's fade-in ends in its first frame; the menu sees the keys up in
  // the next one (arming their latches), then Down and Return act.
  for (int key : {0, 0, key::Down, 0, key::Return, 0}) {
    headless::ReleaseAllKeys();
    if (key) headless::SetKey(key, true);
    ASSERT_EQ(loop.RunFrame(), FrameLoop::Step::Continue);
  }
  ASSERT_EQ(static_cast<mStateTitle*>(title)->choice, 1);  // else Run would not end
  const int presentsBefore = headless::PresentCount();
  EXPECT_EQ(loop.Run(), 0);
  // Run presents once before its first pass and after every pass but the
  // quit's: 31 of the fade-out's 32 steps are left (one ran in the frame after
  // the choice), the last of them unpresented.
  EXPECT_EQ(headless::PresentCount() - presentsBefore, 1 + 30);
  EXPECT_EQ(quitRequested, 1);

  std::vector<int> written;
  // The platform's shutdown went back to the start directory.
  ASSERT_TRUE(LoadSaveData(written, world.Path("Data/SaveData/savedata.dat")));
  ASSERT_EQ(written.size(), 256u);
  EXPECT_EQ(written, saved);
}

// From the logo to the title's "終了" through the frame loop, as a user goes;
// true when the loop ended by that quit.
bool QuitThroughTheTitle() {
  StateTable top;
  top.Add(statekey::Logo, std::make_unique<mStateLogo>(LoadImageFile("Data/SystemFiles/logo.png")));
  top.Add(statekey::Title, CreateTitleState());
  top.Add(statekey::Game, std::make_unique<mStateGame>());
  auto* title = static_cast<mStateTitle*>(top.Find(statekey::Title));
  FrameLoop loop(top, top.Find(statekey::Logo));
  headless::ReleaseAllKeys();
  for (int frames = 0; (loop.Current() != title || title->phase != 1) && frames < 600; ++frames)
    if (loop.RunFrame() != FrameLoop::Step::Continue) return false;
  for (int key : {0, key::Down, 0, key::Return}) {
    headless::ReleaseAllKeys();
    if (key) headless::SetKey(key, true);
    if (loop.RunFrame() != FrameLoop::Step::Continue) return false;
  }
  headless::ReleaseAllKeys();
  for (int frames = 0; frames < 100; ++frames) {
    FrameLoop::Step step = loop.RunFrame();
    if (step != FrameLoop::Step::Continue) return step == FrameLoop::Step::Quit;
  }
  return false;
}

TEST(QuitFromTitle, ProgressLeftUnsavedAndFailingAgainAtQuitIsToldAgain) {
  // A viewing ends and its save fails or succeeds; then the user quits from
  // the title and the save there fails or succeeds. A failure at quit while
  // the session's progress is still unsaved is the last chance to keep it, so
  // it is told even though the first failure was told already.
  struct Case {
    const char* name;
    bool viewingSaveFails, quitSaveFails;
    std::size_t boxesAtViewing, boxesAtQuit;
  } cases[] = {
      {"failed at the viewing's end and again at quit", true, true, 1, 1},
      {"failed at the viewing's end, saved at quit", true, false, 1, 0},
      {"saved at the viewing's end, failing at quit", false, true, 0, 1},
      {"saved both times", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenWorld world;
    // A folder in place of the save file makes every save fail.
    const std::string save = world.Path("Data/SaveData/savedata.dat");
    auto failSaves = [&](bool fail) {
      std::filesystem::remove_all(save);
      if (fail) std::filesystem::create_directories(save + "/in-the-way");
    };

    failSaves(c.viewingSaveFails);
    fieldManager.scenarioId = 3;
    fieldManager.reachedSections = {2};
    EndEpisode();
    EXPECT_EQ(headless::MessageBoxes().size(), c.boxesAtViewing);
    EXPECT_EQ(persistentValuesUnsaved, c.viewingSaveFails);

    failSaves(c.quitSaveFails);
    ASSERT_TRUE(QuitThroughTheTitle());
    EXPECT_EQ(headless::MessageBoxes().size(), c.boxesAtViewing + c.boxesAtQuit);
    for (const std::string& box : headless::MessageBoxes()) EXPECT_EQ(box, "エラー: セーブデータ保存失敗");
    if (!c.quitSaveFails) {
      std::vector<int> written;
      ASSERT_TRUE(LoadSaveData(written, save));
      EXPECT_EQ(written[4 * 3], 1 << 2);
    }
    failSaves(false);
  }
}

}  // namespace

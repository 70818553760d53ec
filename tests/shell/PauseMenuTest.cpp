// The pause menu of the field and its two dialogs, driven through the field
// state frame by frame on a small scenario: opening and leaving with the
// sounds, the skip to a reached section, and the end of the viewing.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/Fonts.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/SectionRecord.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/Blocks.h"
#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "shell/PauseStates.h"
#include "support/FieldFlowWorld.h"

using qvtest::FieldWorld;
using qvtest::SoundsOf;
using Kind = headless::SoundRecord::Kind;

namespace {

// Free roaming after a skip to section 1 that took the second answer: the
// story has marked sections 0 and 1 and waits; the choice ruled out section 3.
class PauseMenu : public ::testing::Test {
 protected:
  PauseMenu() {
    sectionNodes[1].requirements = {1};
    fieldManager.startSection = 1;
    w.Enter(statekey::FieldLoad);
    for (int i = 0; i < 20 && w.Current() != Free(); ++i) w.Frame();
    pause = static_cast<fStatePauseMain*>(w.SubState(statekey::FieldPause));
    skip = static_cast<pStateSkip*>(pause->table.Find(statekey::PauseSkip));
    end = static_cast<pStateReturnTitle*>(pause->table.Find(statekey::PauseReturnTitle));
    headless::ClearSounds();
  }
  StateBase* Free() { return w.SubState(statekey::FieldFree); }
  StateBase* Pause() { return w.SubState(statekey::FieldPause); }
  // Sections 0 to 3 of this scenario reached in the save.
  void ReachAllSections() { persistentValues[4 * 2] = 0xF; }
  void OpenPause() {
    ASSERT_EQ(w.Frame({key::Escape}), statekey::Field);
    ASSERT_EQ(w.Current(), Pause());
  }
  std::vector<int> Started() {
    std::vector<int> out;
    for (const auto& r : SoundsOf(Kind::Start)) out.push_back(r.handle);
    return out;
  }

  FieldWorld w;
  fStatePauseMain* pause = nullptr;
  pStateSkip* skip = nullptr;
  pStateReturnTitle* end = nullptr;
};

}  // namespace

TEST_F(PauseMenu, EscapeHaltsTheEffectsAndShowsTheMenuAtFullBrightness) {
  ASSERT_EQ(w.Current(), Free());
  PlaySoundEffect(1);
  const SoundHandle bell = soundEffects.at(1);
  screenFade.brightness = 96;  // in the middle of a fade
  const int var0 = scriptVariables[0];
  headless::ClearSounds();

  OpenPause();
  ASSERT_FALSE(SoundsOf(Kind::Start).empty());
  EXPECT_EQ(SoundsOf(Kind::Start).front().handle, buttonEnterSound);
  EXPECT_TRUE(SoundsOf(Kind::Start).front().fromStart);
  EXPECT_EQ(IsSoundPlaying(bell), 0);
  EXPECT_EQ(pausedSoundIds, (std::vector<int>{1}));
  EXPECT_EQ(fieldManager.pauseReturnKey, statekey::FieldFree);
  EXPECT_EQ(fieldManager.currentFieldKey, statekey::FieldPause);
  EXPECT_EQ(screenFade.brightness, 255);
  EXPECT_EQ(pause->savedBrightness, 96);
  EXPECT_EQ(fieldManager.charaMessageWindow->window->blinkRunning, 0);
  EXPECT_EQ(pause->menu->cursor, 0);

  // The field stands still under the menu.
  const int waitCounter = waitState.counter;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.Frame(), statekey::Field);
  EXPECT_EQ(waitState.counter, waitCounter);
  EXPECT_EQ(scriptVariables[0], var0);
  EXPECT_EQ(w.Current(), Pause());
}

TEST_F(PauseMenu, DownMovesTheCursorDownAndUpUpWithTheCursorSound) {
  OpenPause();
  headless::ClearSounds();
  w.Frame({key::Down});
  EXPECT_EQ(pause->menu->cursor, 1);
  w.Frame({key::Down});  // wraps
  EXPECT_EQ(pause->menu->cursor, 0);
  w.Frame({key::Up});
  EXPECT_EQ(pause->menu->cursor, 1);
  EXPECT_EQ(Started(), (std::vector<int>{buttonCursorSound, buttonCursorSound, buttonCursorSound}));

  uiSoundsEnabled = 0;  // the menu's sounds follow the switch
  headless::ClearSounds();
  w.Frame({key::Up});
  EXPECT_EQ(pause->menu->cursor, 0);
  EXPECT_TRUE(Started().empty());
}

TEST_F(PauseMenu, EscapeResumesTheHaltedEffectsAndTheBrightness) {
  PlaySoundEffect(1);
  const SoundHandle bell = soundEffects.at(1);
  screenFade.brightness = 96;
  OpenPause();
  headless::ClearSounds();

  EXPECT_EQ(w.Frame({key::Escape}), statekey::Field);
  EXPECT_EQ(w.Current(), Free());
  const auto starts = SoundsOf(Kind::Start);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].handle, buttonBackSound);
  EXPECT_EQ(starts[1].handle, bell);
  EXPECT_FALSE(starts[1].fromStart);  // resumed where it was halted
  EXPECT_EQ(starts[1].value, PlayInBackground);
  EXPECT_EQ(IsSoundPlaying(bell), 1);
  EXPECT_TRUE(pausedSoundIds.empty());
  EXPECT_EQ(screenFade.brightness, 96);
  EXPECT_EQ(fieldManager.charaMessageWindow->window->blinkRunning, 1);
  EXPECT_EQ(fieldManager.currentFieldKey, statekey::FieldFree);
}

TEST_F(PauseMenu, EscapeWhileEffectsAreOffResumesNothingAndKeepsTheList) {
  PlaySoundEffect(1);
  OpenPause();
  soundEffectsEnabled = 0;  // as when the viewing was paused during fast-forward
  headless::ClearSounds();
  w.Frame({key::Escape});
  EXPECT_EQ(w.Current(), Free());
  EXPECT_EQ(Started(), (std::vector<int>{buttonBackSound}));
  EXPECT_EQ(pausedSoundIds, (std::vector<int>{1}));
}

TEST_F(PauseMenu, EndViewingYesRunsTheFixedStepsAndAnswersTheSituationScreen) {
  w.world.WriteText("Data/ScenarioData/Walk/BGM/BGMList.txt", {"7,song.wav"});
  qvtest::WriteWav(w.world.Path("Data/ScenarioData/Walk/BGM/song.wav"), 2000);
  LoadBgmList("Data/ScenarioData/Walk/BGM/BGMList.txt", "Data/ScenarioData/Walk/BGM/");
  scenarioBgm.Play(7);
  const SoundHandle song = scenarioBgm.tracks.at(7);
  ShowStringInLayer("雨", 2, 0xFFFFFF, 10, 10);
  fieldManager.unlockedPhotos = {2};
  const ImageHandle gaugePicture = fieldManager.statusWindow->gaugeManager->volumeImages.at(40);

  OpenPause();
  w.Frame({key::Down});
  EXPECT_EQ(w.Frame({key::Return}), statekey::Field);
  ASSERT_EQ(pause->current, end);
  EXPECT_EQ(end->answers->cursor, 0);  // "はい"
  headless::ClearSounds();

  EXPECT_EQ(w.Frame({key::Return}), statekey::SelectSituation);
  EXPECT_EQ(Started().front(), buttonEnterSound);
  EXPECT_EQ(scenarioBgm.current, -1);
  EXPECT_EQ(IsSoundPlaying(song), 0);
  EXPECT_TRUE(pictures.empty());
  EXPECT_TRUE(pictureLayers.empty());
  std::vector<int> saved;
  ASSERT_TRUE(LoadSaveData(saved, saveDataPath));
  EXPECT_EQ(saved[8], 0x3);  // sections 0 and 1 of scenario 2
  EXPECT_EQ(saved[10], 0x4);
  EXPECT_EQ(headless::PathOf(gaugePicture), "");
  EXPECT_EQ(screenFade.brightness, 0);
  // The key travelled up: the dialog is closed, the field's sub-state stays
  // the pause menu until the field is entered again.
  EXPECT_EQ(pause->current, nullptr);
  EXPECT_EQ(pause->choice, -1);
  EXPECT_EQ(w.Current(), Pause());
}

TEST_F(PauseMenu, EndViewingNoAndEscapeGoBackToTheMenu) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    OpenPause();
    w.Frame({key::Down});
    w.Frame({key::Return});
    ASSERT_EQ(pause->current, end);
    headless::ClearSounds();
    if (way == 0) {
      w.Frame({key::Down});  // "いいえ"
      EXPECT_EQ(end->answers->cursor, 1);
      EXPECT_EQ(w.Frame({key::Return}), statekey::Field);
    } else {
      EXPECT_EQ(w.Frame({key::Escape}), statekey::Field);
    }
    EXPECT_EQ(Started().back(), buttonBackSound);
    EXPECT_EQ(pause->current, nullptr);
    EXPECT_EQ(w.Current(), Pause());
    EXPECT_EQ(pause->menu->cursor, 1);  // the menu runs again where it was
    EXPECT_EQ(screenFade.brightness, 255);
    w.Frame({key::Escape});
    ASSERT_EQ(w.Current(), Free());
  }
}

TEST_F(PauseMenu, SkipDialogOffersOnlyReachedSectionsStillOpenInThisRun) {
  ReachAllSections();
  // Passed in this run: 0 and 1; ruled out by the choice: 3. Only 2 is open.
  EXPECT_FALSE(pStateSkip::SectionOpen(0));
  EXPECT_FALSE(pStateSkip::SectionOpen(1));
  EXPECT_TRUE(pStateSkip::SectionOpen(2));
  EXPECT_FALSE(pStateSkip::SectionOpen(3));
  persistentValues[8] = 0x3;
  EXPECT_FALSE(pStateSkip::SectionOpen(2));  // not reached

  ReachAllSections();
  OpenPause();
  EXPECT_EQ(w.Frame({key::Return}), statekey::Field);
  ASSERT_EQ(pause->current, skip);
  EXPECT_EQ(skip->sectionCursor, 0);
  EXPECT_EQ(skip->phase, 0);
  headless::ClearSounds();

  w.Frame({key::Return});  // section 0 was passed: refused
  EXPECT_EQ(Started(), (std::vector<int>{buttonErrorSound}));
  EXPECT_EQ(skip->phase, 0);
  w.Frame({key::Right});
  w.Frame({key::Right});
  EXPECT_EQ(skip->sectionCursor, 2);
  headless::ClearSounds();
  w.Frame({key::Return});
  EXPECT_EQ(Started(), (std::vector<int>{buttonEnterSound}));
  EXPECT_EQ(skip->phase, 1);
  EXPECT_EQ(skip->chosenSection, 2);

  w.Frame({key::Down});  // "いいえ": back to the graph, not to the menu
  w.Frame({key::Return});
  EXPECT_EQ(skip->phase, 0);
  EXPECT_EQ(pause->current, skip);
  w.Frame({key::Return});
  EXPECT_EQ(skip->phase, 1);
  w.Frame({key::Escape});  // Escape in the question also returns to the graph
  EXPECT_EQ(skip->phase, 0);
  EXPECT_EQ(pause->current, skip);
  w.Frame({key::Escape});  // Escape in the graph returns to the menu
  EXPECT_EQ(pause->current, nullptr);
  EXPECT_EQ(w.Current(), Pause());
}

TEST_F(PauseMenu, ConfirmedSkipGoesOnFromWhereTheEpisodeWasPaused) {
  ReachAllSections();
  OpenPause();
  w.Frame({key::Return});
  ASSERT_EQ(pause->current, skip);
  w.Frame({key::Right});
  w.Frame({key::Right});
  w.Frame({key::Return});
  ASSERT_EQ(skip->phase, 1);
  ASSERT_EQ(skip->answers->cursor, 0);  // "はい"

  EXPECT_EQ(w.Frame({key::Return}), statekey::Field);
  EXPECT_EQ(fieldManager.startSection, 2);
  EXPECT_EQ(fieldEntryKey, statekey::FieldLoad);
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldLoad));
  EXPECT_EQ(fieldManager.currentFieldKey, statekey::FieldLoad);
  EXPECT_EQ(pause->current, nullptr);
  EXPECT_EQ(fieldManager.frameHooks.size(), 2u);

  // Nothing restarts: the wait goes on at skip speed up to "<mark>,2".
  for (int i = 0; i < 20 && w.Current() != Free(); ++i) w.Frame();
  EXPECT_EQ(w.Current(), Free());
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(scriptVariables[2], 1);

  // Opened again: the cursors stand where they were left.
  OpenPause();
  w.Frame({key::Return});
  ASSERT_EQ(pause->current, skip);
  EXPECT_EQ(skip->sectionCursor, 2);
  EXPECT_EQ(skip->answers->cursor, 0);
}

TEST_F(PauseMenu, SkipDialogDrawsTheGraphAndTheSectionUnderTheCursor) {
  ReachAllSections();
  persistentValues[8] = 0x7;  // section 3 not reached
  OpenPause();
  w.Frame({key::Return});
  ASSERT_EQ(pause->current, skip);
  w.Frame({key::Right});
  w.Frame({key::Right});  // section 2: 11:30, 70 %

  headless::ClearDraws();
  w.Frame();
  EXPECT_EQ(qvtest::DrawsOf(skip->graphFrameImage).at(0).x, 64);
  EXPECT_EQ(qvtest::DrawsOf(skip->graphFrameImage).at(0).y, 204);
  EXPECT_EQ(qvtest::DrawsOf(skip->branchImage).at(0).x, 66);
  EXPECT_EQ(qvtest::DrawsOf(skip->nodeImage).size(), 1u);     // section 2 only
  EXPECT_EQ(qvtest::DrawsOf(skip->nodeOffImage).size(), 3u);  // 0 and 1 passed, 3 not reached
  const auto cursor = qvtest::DrawsOf(skip->nodeCursorImage);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(cursor[0].x, 338);
  EXPECT_EQ(cursor[0].y, 258);
  const auto* title = qvtest::TextDraw("セクション 2");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, 75);
  EXPECT_EQ(title->y, 365);
  EXPECT_EQ(title->handle, fontHandles[kFont14]);
  const auto* clock = qvtest::TextDraw("11:30");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->x, 415);
  EXPECT_EQ(clock->y, 370);
  const auto* percent = qvtest::TextDraw("70%");
  ASSERT_NE(percent, nullptr);
  EXPECT_EQ(percent->y, 395);
  EXPECT_EQ(percent->color, MakeColor(0xFF, 0xA5, 0x00));

  w.Frame({key::Down});  // section 3, not reached
  headless::ClearDraws();
  w.Frame();
  EXPECT_NE(qvtest::TextDraw("?????"), nullptr);
  EXPECT_EQ(qvtest::TextDraw("セクション 3"), nullptr);
  EXPECT_EQ(qvtest::DrawsOf(skip->noCaptureImage).at(0).x, 466);
}

TEST(SectionCursor, MovesToTheNearestRowThenTheNearestNodeOfIt) {
  FieldWorld w;
  sectionNodes.clear();
  w.AddNode(0, 100, 300, {});
  w.AddNode(1, 200, 300, {});
  w.AddNode(2, 300, 300, {});
  w.AddNode(3, 120, 250, {});
  w.AddNode(4, 260, 250, {});
  w.AddNode(5, 200, 200, {});
  w.AddNode(6, 210, 350, {});
  w.AddNode(7, 190, 350, {});
  pStateSkip skip;
  struct Case {
    int from, key, to;
  };
  // Up from 1: row 250 is nearest; of it 4 is nearer than 3. Down from 1: 6
  // and 7 are equally near: the later id wins.
  const Case table[] = {{1, key::Up, 4},    {1, key::Down, 7}, {1, key::Left, 0}, {1, key::Right, 2}, {0, key::Left, 0},
                        {2, key::Right, 2}, {3, key::Up, 5},   {5, key::Up, 5},   {6, key::Left, 7},  {0, key::Up, 3}};
  for (const Case& c : table) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
    skip.sectionCursor = c.from;
    headless::ClearSounds();
    qvtest::Press({c.key});
    skip.MoveSectionCursor();
    EXPECT_EQ(skip.sectionCursor, c.to);
    EXPECT_EQ(SoundsOf(Kind::Start).size(), c.to != c.from ? 1u : 0u);
  }
}

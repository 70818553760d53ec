// The situation screen: its tabs, menu, costume and section cursors, the
// section graph drawing, and what it publishes on each exit.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/SectionRecord.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "shell/SituationState.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

// Sets up scenario 3 with branch depth 1, so each NodeData line has 9 fields and requirements are
// a single group. There are five nodes: 0, 1, 2, 4 and 7. Costume ids 2, 5 and 9 become positions
// 0 to 2. With phase memory 1 and the flag for arrival from scenario select, entering lands on the
// tab row.
class Situation : public ::testing::Test {
 protected:
  void SetUp() override {
    fieldManager.scenarioFolder = world.Path("S");
    fieldManager.scenarioId = 3;
    fieldManager.branchDepth = 1;
    fieldManager.costumeMap = {{2, {"Two", "c2.png"}}, {5, {"Five", "c5.png"}}, {9, {"Nine", "c9.png"}}};
    world.WritePng("S/c2.png", 10, 16, 0xFFFF0000);
    world.WriteText(
        "S/ScenarioData/NodeData.txt",
        {"0,100,300,{0},Start\\nline two,cap.png,7,5,50", "1,100,100,{0},A,cap.png,8,0,49",
         "2,500,200,{1},B,cap.png,9,0,100", "4,60,300,{0},L4,cap.png,0,0,150", "7,60,300,{0},L7,cap.png,0,0,80"});
    world.WritePng("S/ScenarioData/Capture/cap.png", 104, 64, 0xFF00FF00);
    situationPhaseMemory = 1;
    situationFromScenarioSelect = 1;
  }
  // Enters and runs the 16-frame fade-in.
  void Enter() {
    // Brightness 0 makes the fade start from black. The 16 frames that follow are what the check
    // after them needs to see the fade end and a phase other than 0.
    screenFade.brightness = 0;
    screen.OnEnter();
    ReleaseKeys();
    for (int i = 0; i < 16; ++i) RunFrame(screen);
    ASSERT_NE(screen.phase, 0);
  }
  int Frame(std::initializer_list<int> keys) {
    // Keys are released after the frame, so the next Frame's Press is seen as a fresh press and
    // not a held key.
    Press(keys);
    int key = RunFrame(screen);
    ReleaseKeys();
    return key;
  }
  ScreenWorld world;
  gStateSelectSituation screen;
};

TEST_F(Situation, TabRowMovesBetweenTabsAndOpensTheMenu) {
  Enter();
  EXPECT_EQ(screen.phase, 1);
  headless::ClearSounds();
  Frame({key::Left});  // already on Episode: nothing
  Frame({key::Right});
  EXPECT_EQ(screen.tab, 1);
  Frame({key::Right});
  Frame({key::Left});
  EXPECT_EQ(screen.tab, 0);
  // Left on tab 0 and Right on tab 1 change nothing and play nothing. The two sounds come from the
  // Right to tab 1 and the Left back to 0.
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonCursorSound, buttonCursorSound}));
  Frame({key::Return});
  EXPECT_EQ(screen.phase, 2);
  EXPECT_EQ(screen.mode, 0);
}

TEST_F(Situation, ReturnAndEscapeTogetherInTheTabRowOpenThenLeave) {
  Enter();
  headless::ClearSounds();
  // Both keys in one frame: Return opens the menu with the enter sound, then Escape starts the
  // fade-out with the back sound.
  Frame({key::Return, key::Escape});
  EXPECT_EQ(screen.phase, 3);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonEnterSound, buttonBackSound}));
  int answered = 0;
  // The screen answers 3200 while it stays. After the 16-frame fade-out it answers 3100, and the
  // memories are reset to the tab row of tab 0.
  EXPECT_EQ(RunUntilLeaves(screen, 3200, 100, &answered), 16);
  EXPECT_EQ(answered, 3100);
  EXPECT_EQ(situationPhaseMemory, 1);
  EXPECT_EQ(situationTabMemory, 0);
  EXPECT_EQ(situationModeMemory, 0);
}

TEST_F(Situation, EscapeAndReturnTogetherInTheItemListStillCarryOutReturn) {
  Enter();
  Frame({key::Return});
  Frame({key::Down});
  Frame({key::Escape, key::Return});  // item 1: back to the tab row, section mode set
  // When Escape and Return come together in the item list, Return is carried out and Escape does
  // not start leaving: the phase is 1, not 3.
  EXPECT_EQ(screen.phase, 1);
  EXPECT_EQ(screen.mode, 2);
  Frame({key::Return});
  EXPECT_EQ(screen.phase, 2);
  EXPECT_EQ(screen.mode, 2);
  Frame({key::Escape});
  Frame({key::Down});
  Frame({key::Escape, key::Return});  // item 2: the fade-out starts
  EXPECT_EQ(screen.phase, 3);
  EXPECT_EQ(screen.exitChoice, 0);
}

TEST_F(Situation, PhotoTabMenuSkipsTheSectionItem) {
  Enter();
  Frame({key::Right});
  Frame({key::Return});
  headless::ClearSounds();
  Frame({key::Down});
  // On the Photo tab, Down from item 0 jumps straight to item 2. Neither end wraps, so only the
  // two real moves make a sound.
  EXPECT_EQ(screen.menuCursor, 2);
  Frame({key::Down});
  EXPECT_EQ(screen.menuCursor, 2);
  Frame({key::Up});
  EXPECT_EQ(screen.menuCursor, 0);
  Frame({key::Up});
  EXPECT_EQ(screen.menuCursor, 0);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonCursorSound, buttonCursorSound}));
}

TEST_F(Situation, CostumeCursorIsAPositionAndStartingAnEpisodePublishesIt) {
  sectionNodes.clear();
  // Word 4 × 3 holds scenario 3's reached sections, one bit per section id.
  persistentValues[4 * 3] = 1 << 1;  // section 1 reached
  Enter();
  // The maximum is three costumes minus one.
  EXPECT_EQ(screen.costumeCursorMax, 2);
  Frame({key::Return});  // menu
  Frame({key::Return});  // costume mode
  EXPECT_EQ(screen.mode, 1);
  Frame({key::Right});
  Frame({key::Right});
  Frame({key::Right});  // held at the last position
  EXPECT_EQ(screen.costumeCursor, 2);
  Frame({key::Escape});  // the change stays
  EXPECT_EQ(screen.mode, 0);
  Frame({key::Down});
  Frame({key::Return});  // section mode
  EXPECT_EQ(screen.mode, 2);
  headless::ClearSounds();
  Frame({key::Return});  // section 0 not reached
  // Bit 0 is not set, so choosing section 0 only plays the error sound and leaves section mode
  // open.
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonErrorSound}));
  Frame({key::Up});  // to node 1 at (100, 100)
  EXPECT_EQ(screen.sectionCursor, 1);
  Frame({key::Return});
  EXPECT_EQ(screen.chosenSection, 1);
  EXPECT_EQ(screen.mode, 0);
  Frame({key::Down});
  Frame({key::Return});  // "エピソードを見る"
  EXPECT_EQ(screen.phase, 3);
  int answered = 0;
  EXPECT_EQ(RunUntilLeaves(screen, 3200, 100, &answered), 16);
  // Starting an episode answers 3300. It publishes the chosen section, the section cursor and the
  // costume by its position in the list, and sets the field entry key to 3350.
  EXPECT_EQ(answered, 3300);
  EXPECT_EQ(fieldManager.startSection, 1);
  EXPECT_EQ(fieldManager.sectionCursorMemory, 1);
  EXPECT_EQ(fieldManager.costumeId, 2);  // the costume with id 9 is position 2
  EXPECT_EQ(fieldEntryKey, 3350);
  EXPECT_EQ(situationTabMemory, 0);
  EXPECT_EQ(situationPhaseMemory, 2);
  EXPECT_EQ(situationModeMemory, 0);
}

TEST_F(Situation, OpeningTheGalleryPublishesThePhotoCostume) {
  Enter();
  Frame({key::Right});
  Frame({key::Return});
  Frame({key::Return});  // costume mode on the Photo tab
  Frame({key::Right});
  Frame({key::Return});
  // The Photo tab has its own costume cursor. Moving it leaves the episode costume cursor at 0.
  EXPECT_EQ(screen.photoCostumeCursor, 1);
  EXPECT_EQ(screen.costumeCursor, 0);
  Frame({key::Down});
  Frame({key::Return});
  int answered = 0;
  RunUntilLeaves(screen, 3200, 100, &answered);
  EXPECT_EQ(answered, 3400);
  // The gallery exit answers 3400 and publishes the photo costume position, with the tab memory
  // set to Photo.
  EXPECT_EQ(fieldManager.photoCostumeId, 1);
  EXPECT_EQ(fieldManager.costumeId, 0);
  EXPECT_EQ(situationTabMemory, 1);
  EXPECT_EQ(situationPhaseMemory, 2);
  // Re-entered after the gallery: the Photo tab's menu opens after the fade-in.
  situationFromScenarioSelect = 0;
  Enter();
  EXPECT_EQ(screen.phase, 2);
  EXPECT_EQ(screen.tab, 1);
  EXPECT_EQ(screen.photoCostumeCursor, 1);
}

TEST_F(Situation, EmptyCostumeListPutsTheCursorsOnMinusOne) {
  fieldManager.costumeMap.clear();
  Enter();
  // With no costumes both cursors start at -1. Left then moves to 0 and Right back to -1, each
  // with a cursor sound.
  EXPECT_EQ(screen.costumeCursor, -1);
  EXPECT_EQ(screen.photoCostumeCursor, -1);
  Frame({key::Return});
  Frame({key::Return});
  headless::ClearSounds();
  Frame({key::Left});
  EXPECT_EQ(screen.costumeCursor, 0);
  Frame({key::Right});
  EXPECT_EQ(screen.costumeCursor, -1);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonCursorSound, buttonCursorSound}));
}

TEST_F(Situation, SectionCursorMovesByRowsAndWithinItsRow) {
  Enter();
  struct Case {
    int from;
    int key;
    int to;
  };
  // 0 (100,300), 1 (100,100), 2 (500,200), 4 and 7 both (60,300).
  const Case cases[] = {{0, key::Up, 1},    // 2's row is nearer, but 2 is farther sideways
                        {0, key::Left, 7},  // equal nodes: the higher id
                        {1, key::Up, 1},    // nothing above: stays, no sound
                        // 2's row is nearest below, but node 0, scanned first,
                        // is nearer sideways and bestDx is not reset by a new row.
                        {1, key::Down, 0},
                        {7, key::Right, 0},
                        {2, key::Left, 2}};
  for (const Case& c : cases) {
    // Packs the start node and the key into one number so a failing case can be told apart.
    SCOPED_TRACE(c.from * 1000 + c.key);
    screen.sectionCursor = c.from;
    headless::ClearSounds();
    Press({c.key});
    // MoveSectionCursor is called directly without a frame. The sound count is 1 exactly when the
    // cursor moved.
    screen.MoveSectionCursor();
    EXPECT_EQ(screen.sectionCursor, c.to);
    EXPECT_EQ(StartedSounds().size(), c.from == c.to ? 0u : 1u);
  }
}

TEST_F(Situation, InformationAreaShowsTheSectionUnderTheCursor) {
  // All five nodes are reached, so each shows its percent, time and capture.
  persistentValues[4 * 3] = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 7);
  Enter();
  struct Case {
    int section;
    const char* percent;
    unsigned int colour;
  };
  // The colours follow the node's percent: 49 → 0x3CB371, 50 → 0xFFD700, 80 → 0xFF7F50, and 100
  // and 150 → 0xFF0000.
  const Case cases[] = {
      {0, "50%", 0xFFD700}, {1, "49%", 0x3CB371}, {2, "100%", 0xFF0000}, {4, "150%", 0xFF0000}, {7, "80%", 0xFF7F50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    screen.sectionCursor = c.section;
    headless::ClearDraws();
    screen.Draw();
    const auto* percent = TextDraw(c.percent);
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->x, 415);
    EXPECT_EQ(percent->y, 395);
    EXPECT_EQ(percent->color, c.colour);
  }
  screen.sectionCursor = 0;
  headless::ClearDraws();
  screen.Draw();
  const auto* title = TextDraw("Start\nline two");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->x, 75);
  EXPECT_EQ(title->y, 365);
  const auto* clock = TextDraw("07:05");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->x, 415);
  EXPECT_EQ(clock->y, 370);
  auto capture = DrawsOf(sectionNodes.at(0).captureImage);
  ASSERT_EQ(capture.size(), 1u);
  EXPECT_EQ(capture[0].x, 466);
  EXPECT_EQ(capture[0].y, 358);
  auto cursor = DrawsOf(screen.nodeCursorImage);
  ASSERT_EQ(cursor.size(), 1u);
  // The node cursor is drawn 2 pixels up and left of node 0's point (100, 300). The node image is
  // drawn once for each of the five nodes.
  EXPECT_EQ(cursor[0].x, 98);
  EXPECT_EQ(cursor[0].y, 298);
  EXPECT_EQ(DrawsOf(screen.nodeImage).size(), 5u);
}

TEST_F(Situation, SectionTitlesAndCostumeNamesAreDrawnAsWritten) {
  fieldManager.costumeMap = {{2, {"雨50%の日 %d", "c2.png"}}};
  // The title's "\n" becomes a line break. A single % stays as written and "%%" is shown as one
  // percent sign, while the costume name "%d" is drawn unchanged.
  world.WriteText("S/ScenarioData/NodeData.txt", {"0,100,300,{0},降水確率50%です\\n50% off 100%%,cap.png,7,5,50"});
  persistentValues[4 * 3] = 1 << 0;
  Enter();
  screen.sectionCursor = 0;
  headless::ClearDraws();
  screen.Draw();
  EXPECT_NE(TextDraw("降水確率50%です\n50% off 100%"), nullptr);
  EXPECT_NE(TextDraw("雨50%の日 %d"), nullptr);
}

TEST_F(Situation, SectionNotReachedShowsQuestionMarksAndNoCapture) {
  Enter();
  headless::ClearDraws();
  screen.Draw();
  EXPECT_NE(TextDraw("?????"), nullptr);
  EXPECT_EQ(TextDraw("50%"), nullptr);
  EXPECT_EQ(DrawsOf(screen.noCaptureImage).size(), 1u);
  EXPECT_EQ(DrawsOf(screen.nodeOffImage).size(), 5u);
}

TEST_F(Situation, MasksFollowThePhaseAndMode) {
  Enter();
  headless::ClearDraws();
  screen.Draw();  // tab row
  // The tab row draws the episode window mask. Costume mode swaps it for the tab mask at x 174 and
  // the costume mask.
  EXPECT_EQ(DrawsOf(screen.episodeWindowMaskImage).size(), 1u);
  EXPECT_TRUE(DrawsOf(screen.tabMaskImage).empty());
  Frame({key::Return});
  Frame({key::Return});
  headless::ClearDraws();
  screen.Draw();  // costume mode
  EXPECT_TRUE(DrawsOf(screen.episodeWindowMaskImage).empty());
  ASSERT_EQ(DrawsOf(screen.tabMaskImage).size(), 1u);
  EXPECT_EQ(DrawsOf(screen.tabMaskImage)[0].x, 174);
  EXPECT_EQ(DrawsOf(screen.costumeMaskImage).size(), 1u);
  auto picture = DrawsOf(screen.costumeList.at(0).image);
  ASSERT_EQ(picture.size(), 1u);
  // The costume picture is drawn stretched into a box from x 300 to x 354, ending at y 193.
  EXPECT_EQ(picture[0].kind, headless::DrawRecord::Stretched);
  EXPECT_EQ(picture[0].x, 300);
  EXPECT_EQ(picture[0].x2, 354);
  EXPECT_EQ(picture[0].y2, 193);
  EXPECT_NE(TextDraw("Two"), nullptr);
}

TEST_F(Situation, AStartedEpisodeComesBackThroughTheFieldKey) {
  // Until the field exists, 3300 leads straight back here; the screen then
  // reopens its menu with the published choices.
  Enter();
  Frame({key::Return});
  Frame({key::Down});
  Frame({key::Down});
  // Two Downs from item 0 reach item 2 of the menu, which starts the episode.
  Frame({key::Return});
  int answered = 0;
  RunUntilLeaves(screen, 3200, 100, &answered);
  ASSERT_EQ(answered, 3300);
  // This second Enter keeps the flag for arrival from scenario select as set up. It is the 3300
  // return that makes the screen reopen its menu on tab 0, with startEpisode cleared.
  Enter();
  EXPECT_EQ(screen.phase, 2);
  EXPECT_EQ(screen.tab, 0);
  EXPECT_EQ(screen.startEpisode, 0);
}

// Each costume's picture is decoded as the screen is entered: a scenario whose
// costume list runs to megabytes offers only its first kMaxCostumes costumes.
TEST_F(Situation, AtMostTheBoundOfCostumesIsOffered) {
  fieldManager.costumeMap.clear();
  // The map holds kMaxCostumes + 30 entries, all using the one written picture c2.png.
  for (int id = 0; id < kMaxCostumes + 30; ++id) fieldManager.costumeMap[id] = {"C", "c2.png"};
  const int before = headless::MainThreadImageDecodes();
  Enter();
  // Only the first kMaxCostumes are kept, so the cursor's maximum is one less than that. The
  // decode count allows 10 extra for the branch picture and the captures.
  EXPECT_EQ(screen.costumeCursorMax, kMaxCostumes - 1);
  EXPECT_EQ(screen.costumeList.size(), static_cast<std::size_t>(kMaxCostumes));
  // The costumes, the branch picture and the section graph's captures: not a
  // picture of the costumes past the bound.
  EXPECT_LE(headless::MainThreadImageDecodes() - before, kMaxCostumes + 10);
}

}  // namespace

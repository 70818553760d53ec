// The scenario carousel: its fade-in, the 28-frame slide and its key rules,
// the arrows, and what a decision publishes.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "framework/ScreenFade.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "shell/CarouselState.h"
#include "shell/GalleryState.h"
#include "shell/SituationState.h"
#include "support/DxaPacker.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

class Carousel : public ::testing::Test {
 protected:
  void AddScenarios(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string name = "S" + std::to_string(i);
      world.AddScenario(
          name, {"[ScenarioID]", std::to_string(i), "[BranchDepth]", std::to_string(i + 1), "[ToiletType]",
                 i == 1 ? "UNKO" : "OSHIKKO", "[CostumeList]", "4,Coat,c.png", "[GallaryData]", "0,0,t.png,p.png"});
      world.WritePng("Data/ScenarioData/" + name + "/ScenarioData/ScenarioImage.png", 390, 390, 0xFF203040 + i);
    }
  }
  // Enters and runs the 16-frame fade-in.
  void Enter() {
    screenFade.brightness = 0;
    carousel.OnEnter();
    ASSERT_EQ(RunUntilLeavesPhase(0), 16);
  }
  int RunUntilLeavesPhase(int phase) {
    ReleaseKeys();
    int n = 0;
    while (carousel.phase == phase && n < 1000) {
      RunFrame(carousel);
      ++n;
    }
    return n;
  }
  ScreenWorld world;
  gStateSelectScenario carousel;
};

TEST_F(Carousel, FadesInAndSlidesRightInTwentyEightFrames) {
  AddScenarios(3);
  Enter();
  EXPECT_EQ(screenFade.brightness, 255);
  EXPECT_EQ(carousel.slotMax, 2);
  headless::ClearSounds();
  Press({key::Right});
  EXPECT_EQ(RunFrame(carousel), 3100);
  EXPECT_EQ(carousel.phase, 2);
  EXPECT_EQ(carousel.slot, 1);
  EXPECT_EQ(carousel.slideOffset, 440);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonPageTurnSound}));
  // The slide: keys are not read, both arrows show inactive.
  for (int frame = 1; frame <= 27; ++frame) {
    Press({key::Left, key::Return, key::Escape});
    headless::ClearDraws();
    RunFrame(carousel);
    ASSERT_EQ(carousel.phase, 2) << frame;
    ASSERT_EQ(carousel.slideOffset, 440 - 16 * frame) << frame;
  }
  EXPECT_EQ(carousel.slideOffset, 8);
  auto offLeft = DrawsOf(carousel.leftArrowOffImage);
  auto offRight = DrawsOf(carousel.rightArrowOffImage);
  ASSERT_EQ(offLeft.size(), 1u);
  ASSERT_EQ(offRight.size(), 1u);
  EXPECT_EQ(offRight[0].x, 560);
  EXPECT_EQ(offRight[0].y, 240);
  // The image of slot 1 moves in from the right: x = 440 + 125 - 440 + 8.
  auto image = DrawsOf(carousel.catalogue.infoById.at(1).imageHandle);
  ASSERT_EQ(image.size(), 1u);
  EXPECT_EQ(image[0].x, 133);
  EXPECT_EQ(image[0].y, 60);
  RunFrame(carousel);
  EXPECT_EQ(carousel.phase, 1);
  EXPECT_EQ(carousel.slideOffset, 0);
  EXPECT_EQ(carousel.sliding, 0);
  EXPECT_EQ(StartedSounds().size(), 1u);  // nothing pressed during the slide acted
}

TEST_F(Carousel, LeftSlideStartsAtMinusFourFortyAndEndsAtRest) {
  AddScenarios(3);
  fieldManager.scenarioId = 2;
  Enter();
  EXPECT_EQ(carousel.slot, 2);
  Press({key::Left});
  RunFrame(carousel);
  EXPECT_EQ(carousel.slot, 1);
  EXPECT_EQ(carousel.slideOffset, -440);
  EXPECT_EQ(RunUntilLeavesPhase(2), 28);
  EXPECT_EQ(carousel.slideOffset, 0);
  headless::ClearDraws();
  RunFrame(carousel);
  EXPECT_EQ(DrawsOf(carousel.catalogue.infoById.at(1).imageHandle)[0].x, 125);
  EXPECT_EQ(DrawsOf(carousel.catalogue.infoById.at(0).imageHandle)[0].x, -315);
  EXPECT_EQ(DrawsOf(carousel.catalogue.infoById.at(2).imageHandle)[0].x, 565);
}

TEST_F(Carousel, ArrowAtTheEndEndsTheFrameSoReturnWaitsForTheNextFrame) {
  AddScenarios(2);
  Enter();
  headless::ClearSounds();
  Press({key::Left, key::Return});
  RunFrame(carousel);
  EXPECT_EQ(carousel.phase, 1);
  EXPECT_TRUE(StartedSounds().empty());
  // Return is still down and its latch untouched: it acts now.
  qvtest::SetKeyState(key::Left, false);
  RunFrame(carousel);
  EXPECT_EQ(carousel.phase, 3);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonEnterSound}));
}

TEST_F(Carousel, DecidingPublishesTheScenarioAfterTheFadeOut) {
  AddScenarios(3);
  Enter();
  Press({key::Right});
  RunFrame(carousel);
  RunUntilLeavesPhase(2);
  fieldManager.costumeId = 5;
  fieldManager.photoCostumeId = 6;
  fieldManager.sectionCursorMemory = 7;
  fieldManager.startSection = 8;
  Press({key::Return});
  RunFrame(carousel);
  int answered = 0;
  EXPECT_EQ(RunUntilLeaves(carousel, 3100, 100, &answered), 16);
  EXPECT_EQ(answered, 3200);
  EXPECT_EQ(fieldManager.scenarioId, 1);
  EXPECT_EQ(fieldManager.branchDepth, 2);
  EXPECT_EQ(fieldManager.scenarioFolder, "Data/ScenarioData/S1");
  EXPECT_FALSE(fieldManager.urineGauge);
  EXPECT_EQ(fieldManager.costumeMap.at(4).name, "Coat");
  EXPECT_EQ(fieldManager.galleryMap.at(0).at(0).photoPath, "Data/ScenarioData/S1/p.png");
  EXPECT_EQ(fieldManager.costumeId, 0);
  EXPECT_EQ(fieldManager.photoCostumeId, 0);
  EXPECT_EQ(fieldManager.sectionCursorMemory, 0);
  EXPECT_EQ(fieldManager.startSection, 8);  // left to the situation screen
  EXPECT_EQ(situationPhaseMemory, 1);
  EXPECT_EQ(situationFromScenarioSelect, 1);
}

TEST_F(Carousel, EscapeGoesBackToTheTitleAndWinsOverReturn) {
  AddScenarios(1);
  Enter();
  headless::ClearSounds();
  Press({key::Return, key::Escape});
  RunFrame(carousel);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonEnterSound, buttonBackSound}));
  int answered = 0;
  RunUntilLeaves(carousel, 3100, 100, &answered);
  EXPECT_EQ(answered, 2000);
}

TEST_F(Carousel, EmptyCatalogueRefusesReturnAndStillGoesBack) {
  Enter();
  EXPECT_EQ(carousel.slot, -1);
  headless::ClearSounds();
  headless::ClearDraws();
  Press({key::Return});
  RunFrame(carousel);
  EXPECT_EQ(carousel.phase, 1);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonErrorSound}));
  // Left arrow active (slot -1 is not 0), right arrow inactive.
  EXPECT_TRUE(DrawsOf(carousel.leftArrowOffImage).empty());
  EXPECT_EQ(DrawsOf(carousel.rightArrowOffImage).size(), 1u);
  Press({key::Escape});
  RunFrame(carousel);
  int answered = 0;
  RunUntilLeaves(carousel, 3100, 100, &answered);
  EXPECT_EQ(answered, 2000);
}

TEST_F(Carousel, ReopensAtTheSlotOfTheLastIdOrTheLastSlot) {
  AddScenarios(2);
  fieldManager.scenarioId = 3;
  Enter();
  EXPECT_EQ(carousel.slot, 1);
  headless::ClearDraws();
  RunFrame(carousel);
  // One slot shows both arrows inactive only when it is the only one; here
  // the last slot dims the right arrow alone.
  EXPECT_TRUE(DrawsOf(carousel.leftArrowOffImage).empty());
  EXPECT_EQ(DrawsOf(carousel.rightArrowOffImage).size(), 1u);
}

// A scenario folder packed into its archive while the viewer runs (the
// folder removed) is found when the carousel is entered again, though its
// folder was looked at, and found without an archive, on the first entry.
TEST_F(Carousel, FindsAScenarioArchiveAddedWhileRunning) {
  AddScenarios(1);
  Enter();
  ASSERT_EQ(carousel.slotMax, 0);
  qvtest::dxapack::Options options;
  options.keyString = QUILLVARN_ARCHIVE_KEY;
  ASSERT_TRUE(qvtest::dxapack::PackDirectory(world.Path("Data/ScenarioData/S0"), world.Path("Data/ScenarioData/S0.DXA"),
                                             options));
  std::filesystem::remove_all(world.Path("Data/ScenarioData/S0"));
  std::filesystem::remove(world.Path("Data/ScenarioData/S0.txt"));
  Enter();
  EXPECT_EQ(carousel.slotMax, 0);
  EXPECT_EQ(carousel.catalogue.folderById[0], "Data/ScenarioData/S0");
}

}  // namespace

// The images an episode shows are decoded off the frames that show them: the
// shipped sample entered as the situation screen enters it, its pictures,
// character sheets, faces, map chips and panel handed to the image decoders at
// entry, its sound effects left for their first play, and its first ten
// seconds drawn with no decode on the drawing thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/FieldStates.h"
#include "field/StatusWindow.h"
#include "framework/ProgramState.h"
#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/Command.h"
#include "script/PictureLayers.h"
#include "script/SoundEffects.h"
#include "shell/GalleryState.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "shell/SituationState.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;

namespace {

// The shipped sample in a scratch world, chosen as the situation screen
// publishes it (the hoodie, from the first section), and its field.
class EpisodeImages : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path repository = fs::current_path();
    world.emplace();
    fs::create_symlink(repository / "Data/ScenarioData/RainyAfternoon.DXA", "Data/ScenarioData/RainyAfternoon.DXA");
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
    PrepareFieldManager();
    {
      ScenarioCatalogue catalogue;
      catalogue.EnumerateScenarios();
      ASSERT_EQ(catalogue.scenarioCount, 1);
      ASSERT_TRUE(PublishChosenScenario(catalogue, 0));
      ReleaseHandle(catalogue.infoById.at(0).imageHandle);
    }
    LoadNodeData();
    fieldManager.costumeId = 1;
    fieldManager.startSection = 0;
    field.emplace(MakeFieldPauseState);
  }
  void TearDown() override {
    field.reset();
    world.reset();
  }

  void Enter() {
    fieldEntryKey = statekey::FieldLoad;
    field->OnEnter();
  }

  // Read at the entry and handed to the decoders (or decoded by them already).
  static bool UnderWay(ImageHandle image) { return image > 0 && headless::ImageDecodeStage(image) != -1; }

  std::optional<qvtest::ScreenWorld> world;
  std::optional<gStateField> field;
};

TEST_F(EpisodeImages, TheSamplesImagesAreDecodedBeforeTheFramesThatShowThem) {
  Enter();

  // Entry only read the files: every picture, sheet cell, face and the panel
  // are on their way through the decoders.
  const auto underWay = UnderWay;
  ASSERT_GE(pictures.count(1000), 1u);
  for (const auto& [id, picture] : pictures) EXPECT_TRUE(underWay(picture->image)) << "picture " << id;
  int cells = 0, faces = 0;
  for (const auto& [id, object] : fieldManager.objects) {
    for (const auto& [sheet, handles] : object.chipSetImages)
      for (ImageHandle cell : handles) cells += underWay(cell);
    for (const auto& [face, image] : object.faceImages) faces += underWay(image);
  }
  EXPECT_GT(cells, 0);
  EXPECT_GT(faces, 0);
  EXPECT_TRUE(underWay(fieldManager.statusWindow->image));

  // Given the time the viewer gives them (the decoders run while the frames
  // wait for the screen), the first ten seconds decode nothing themselves,
  // the opening's picture included.
  headless::FinishImageDecodes();
  const int decodes = headless::MainThreadImageDecodes();
  bool pictureShown = false;
  qvtest::Press({});
  for (int frame = 0; frame < 600; ++frame) {
    headless::AdvanceClock(frame % 3 == 2 ? 16 : 17);
    headless::ClearDraws();
    ClearDrawTarget(nullptr);
    qvtest::RunFrame(*field);
    for (const headless::DrawRecord& d : headless::Draws())
      pictureShown = pictureShown || (d.kind == headless::DrawRecord::Image && d.handle == pictures.at(1)->image);
  }
  EXPECT_TRUE(pictureShown) << "the opening's picture was not drawn";
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
}

// The entry itself decodes nothing on its thread: the map chips and the
// panel's gauge animations go to the decoders too, and the sound effects wait
// for their first play or a frame's start. An effect played at once sounds.
TEST_F(EpisodeImages, TheEntryDecodesNoImageAndNoSoundOnItsOwnThread) {
  const int images = headless::MainThreadImageDecodes();
  const int sounds = headless::SoundFileDecodes();
  Enter();
  EXPECT_EQ(headless::MainThreadImageDecodes(), images);
  EXPECT_EQ(headless::SoundFileDecodes(), sounds);

  int chips = 0, strips = 0;
  for (const auto& [id, chipSet] : chipSets)
    for (ImageHandle cell : chipSet.cells) chips += UnderWay(cell);
  for (const auto& [id, strip] : fieldManager.statusWindow->gaugeManager->animationTemplates)
    for (ImageHandle frame : strip.frames) strips += UnderWay(frame);
  EXPECT_GT(chips, 0);
  EXPECT_GT(strips, 0);

  // The skip's frames ask whether each effect plays, to halt it: asking
  // decodes none.
  qvtest::Press({});
  qvtest::RunFrame(*field);
  EXPECT_EQ(headless::SoundFileDecodes(), sounds);

  ASSERT_GE(soundEffects.size(), 9u);
  const SoundHandle first = soundEffects.begin()->second;
  headless::ClearSounds();
  EXPECT_EQ(StartSound(first, PlayInBackground, 1), 0);
  EXPECT_EQ(IsSoundPlaying(first), 1);
  EXPECT_EQ(headless::SoundFileDecodes(), sounds + 1);
  // The frames after the entry decode the rest, one each.
  for (std::size_t frame = 0; frame < soundEffects.size(); ++frame) ClearDrawTarget(nullptr);
  EXPECT_EQ(headless::SoundFileDecodes(), sounds + static_cast<int>(soundEffects.size()));
}

// The situation screen hands the scenario's map-chip sheets to the decoders
// while the reader reads it; the entry takes the cells over as they are,
// decoded already, rather than reading and decoding the sheets again.
TEST_F(EpisodeImages, TheMapChipsAreDecodedOnTheSituationScreen) {
  {
    gStateSelectSituation situation;
    situation.OnEnter();
  }
  headless::FinishImageDecodes();
  headless::HoldImageDecodes(true);  // nothing handed over from here on is decoded
  Enter();
  int cells = 0, decoded = 0;
  for (const auto& [id, chipSet] : chipSets) {
    for (ImageHandle cell : chipSet.cells) {
      if (cell <= 0) continue;
      ++cells;
      decoded += headless::ImageDecodeStage(cell) == 2;
    }
  }
  headless::HoldImageDecodes(false);
  EXPECT_GT(cells, 0);
  EXPECT_EQ(decoded, cells);
}

}  // namespace

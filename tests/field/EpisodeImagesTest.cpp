// The images an episode shows are decoded off the frames that show them: the
// shipped sample entered as the situation screen enters it, its pictures,
// character sheets, faces, map chips and panel handed to the image decoders at
// entry, its sound effects left for their first play, and its first ten
// seconds drawn with no decode on the drawing thread; and in a small scenario,
// what the scenes say they show soon counts only until they run again.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
#include "support/Draws.h"
#include "support/FieldFlowWorld.h"
#include "support/ImageDecoding.h"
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

using qvtest::Budget;
using qvtest::DecodersHeld;

// A scene shows a picture larger than the whole budget (decoded ahead all the
// same, as the next picture it said it shows), then erases it and moves on.
// What it said before the erase is stale from its next run: the large picture
// is dropped, and the picture that follows in the list is decoded ahead,
// whether the scene goes on to show it or it is shown with no scene having
// said so. Were the scenes' old word kept, the large picture would stay the
// one held over the budget, and the next would be decoded at its own show.
TEST(EpisodePicturesSoon, AnErasedPictureGivesWayToTheNextOne) {
  const std::string pictureFolder = std::string(qvtest::kScenario) + "/Picture/";
  const struct {
    const char* name;
    bool sceneShowsIt;  // else no scene says it shows the next picture
  } cases[] = {{"shown by the scene", true}, {"shown by no scene", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::FieldWorld w;
    w.world.WritePng(pictureFolder + "large.png", 800, 600, 0xFF806040u);
    w.world.WritePng(pictureFolder + "next.png", 400, 300, 0xFF203040u);
    w.world.WriteText(pictureFolder + "PictureList.txt", {"20,large.png", "21,next.png"});
    // The scene's last line after the erase shows the next picture, or only waits.
    w.AddSequence("Scene.txt",
                  {"[DataType]", "SeqData", "[SeqName]", "scene", "[Attribute]", "parallel", "[ActivateCondition]",
                   "var5==0", "[Processing]", "<var>,var5=1", "<wt>,30", "<pct>,GEN,20,3,0,0", "<wt>,30",
                   "<pct>,DEL,0,3,0,0", "<wt>,60", c.sceneShowsIt ? "<pct>,GEN,21,3,0,0" : "<wt>,1", "<wt>,600"});
    // Under the large picture alone; each of the others fits its ahead share.
    Budget budget(800 * 600 * 4 / 2);
    w.Enter(statekey::FieldFree);
    ASSERT_EQ(pictures.count(20), 1u);
    ASSERT_EQ(pictures.count(21), 1u);
    const ImageHandle large = pictures.at(20)->image;
    const ImageHandle next = pictures.at(21)->image;
    auto frame = [&] {
      headless::ClearDraws();
      ClearDrawTarget(nullptr);
      w.Frame();
    };

    for (int i = 0; i < 2000 && qvtest::DrawsOf(large).empty(); ++i) frame();
    ASSERT_FALSE(qvtest::DrawsOf(large).empty()) << "the scene never showed the large picture";
    // Erased, and off the screen for some frames, the scene waiting on.
    int away = 0;
    for (int i = 0; i < 2000 && away < 10; ++i) {
      frame();
      away = qvtest::DrawsOf(large).empty() ? away + 1 : 0;
    }
    ASSERT_EQ(away, 10) << "the scene never erased the large picture";
    ASSERT_TRUE(qvtest::DrawsOf(next).empty());

    headless::FinishImageDecodes();
    EXPECT_EQ(headless::ImageDecodeStage(large), 3) << "the erased picture still holds its pixels";
    EXPECT_EQ(headless::ImageDecodeStage(next), 2) << "the next picture was not decoded ahead";

    DecodersHeld held;  // from here on, what is not decoded yet is decoded where it is drawn
    if (!c.sceneShowsIt) ShowPictureInLayer(21, 3);
    int decodesAtShow = -1;
    for (int i = 0; i < 2000 && decodesAtShow < 0; ++i) {
      const int before = headless::MainThreadImageDecodes();
      frame();
      if (!qvtest::DrawsOf(next).empty()) decodesAtShow = headless::MainThreadImageDecodes() - before;
    }
    ASSERT_GE(decodesAtShow, 0) << "the next picture was never shown";
    EXPECT_EQ(decodesAtShow, 0) << "the next picture was decoded at its show";
  }
}

}  // namespace

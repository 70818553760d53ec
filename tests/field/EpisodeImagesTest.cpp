// The images an episode shows are decoded off the frames that show them: the
// shipped sample entered as the situation screen enters it, its pictures,
// character sheets, faces and panel handed to the image decoders at entry, and
// its first ten seconds drawn with no decode on the drawing thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "field/FieldManager.h"
#include "field/FieldStates.h"
#include "field/StatusWindow.h"
#include "framework/ProgramState.h"
#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/Command.h"
#include "script/PictureLayers.h"
#include "shell/GalleryState.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;

namespace {

TEST(EpisodeImages, TheSamplesImagesAreDecodedBeforeTheFramesThatShowThem) {
  const fs::path repository = fs::current_path();
  std::optional<qvtest::ScreenWorld> world;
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
  std::optional<gStateField> field;
  field.emplace(MakeFieldPauseState);
  fieldEntryKey = statekey::FieldLoad;
  field->OnEnter();

  // Entry only read the files: every picture, sheet cell, face and the panel
  // are on their way through the decoders.
  auto underWay = [](ImageHandle image) { return image > 0 && headless::ImageDecodeStage(image) != -1; };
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
  field.reset();
  world.reset();
}

}  // namespace

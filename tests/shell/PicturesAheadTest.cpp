// The episode's pictures read and decoded while the situation screen is shown:
// the field takes them over when it loads its picture list, and leaving for
// the carousel releases them, with the map chips prepared beside them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "platform/services/DiskFile.h"
#include "script/PictureLayers.h"
#include "shell/SituationState.h"
#include "support/Draws.h"
#include "support/FieldFlowWorld.h"
#include "support/ImageDecoding.h"

namespace {

const std::string kPictures = std::string(qvtest::kScenario) + "/Picture/";

// One frame of the screen as the frame loop runs it: the frame's reading of
// pictures first.
int SituationFrame(gStateSelectSituation& screen, std::initializer_list<int> keys = {}) {
  qvtest::Press(keys);
  ClearDrawTarget(nullptr);
  const int answer = qvtest::RunFrame(screen);
  qvtest::ReleaseKeys();
  return answer;
}

// Entered from the carousel, the fade-in run and a few frames more.
void EnterSituation(gStateSelectSituation& screen) {
  situationPhaseMemory = gStateSelectSituation::kTabRow;
  situationTabMemory = gStateSelectSituation::kEpisodeTab;
  situationModeMemory = gStateSelectSituation::kItemList;
  screen.OnEnter();
  for (int i = 0; i < 20; ++i) SituationFrame(screen);
  ASSERT_EQ(screen.phase, gStateSelectSituation::kTabRow);
}

// Frames with no key until the screen answers something else.
int LeaveSituation(gStateSelectSituation& screen) {
  int answer = statekey::SelectSituation;
  for (int i = 0; i < 60 && answer == statekey::SelectSituation; ++i) answer = SituationFrame(screen);
  return answer;
}

using qvtest::Budget;
using qvtest::DecodersHeld;

TEST(PicturesAhead, TheOpeningPictureIsDecodedBeforeTheEpisodeDrawsIt) {
  qvtest::FieldWorld w;
  const int pixelBytes = 400 * 300 * 4;
  std::vector<std::string> list = {"// the opening picture first"};
  for (int i = 0; i < 10; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    w.world.WritePng(kPictures + name, 400, 300, 0xFF203040u + 0x30u * static_cast<std::uint32_t>(i));
    list.push_back(std::to_string(10 + i) + "," + name);
  }
  w.world.WriteText(kPictures + "PictureList.txt", list);
  // Decoding ahead takes three quarters of the budget at most, the map chips
  // prepared beside the pictures included: room for seven of the ten.
  Budget budget(10 * pixelBytes);

  gStateSelectSituation screen;
  EnterSituation(screen);
  headless::FinishImageDecodes();
  EXPECT_GE(headless::DecodedImageBytes(), static_cast<std::size_t>(pixelBytes));
  EXPECT_LE(headless::DecodedImageBytes(), static_cast<std::size_t>(10 * pixelBytes * 3 / 4));

  for (int k : {key::Return, key::Down, key::Down, key::Return}) SituationFrame(screen, {k});
  ASSERT_EQ(LeaveSituation(screen), statekey::Field);
  DecodersHeld held;
  w.Enter(statekey::FieldLoad);
  ClearDrawTarget(nullptr);
  w.Frame();

  ASSERT_EQ(pictures.count(10), 1u);
  EXPECT_EQ(headless::ImageDecodeStage(pictures.at(10)->image), 2);  // decoded, not drawn yet
  const int decodes = headless::MainThreadImageDecodes();
  ShowPictureInLayer(10, 3);
  headless::ClearDraws();
  ClearDrawTarget(nullptr);
  w.Frame();
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
  EXPECT_EQ(qvtest::DrawsOf(pictures.at(10)->image).size(), 1u);
  // The other pictures of the list are the field's too, decoded or not.
  for (int id = 11; id < 20; ++id) {
    int width = 0, height = 0;
    ASSERT_EQ(pictures.count(id), 1u);
    EXPECT_EQ(GetImageSize(pictures.at(id)->image, &width, &height), 0) << id;
    EXPECT_EQ(width, 400) << id;
  }
}

// A scene that shows a picture out of the list's order, larger than the
// budget, has it decoded ahead; the reader pauses just before the show. What
// the scene had said when the pause began still holds while the menu is up,
// so the show after it finds the picture decoded.
TEST(PicturesAhead, APauseKeepsWhatTheScenesWereAboutToShow) {
  qvtest::FieldWorld w;
  std::vector<std::string> list;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    w.world.WritePng(kPictures + name, 400, 300, 0xFF203040u + 0x30u * static_cast<std::uint32_t>(i));
    list.push_back(std::to_string(10 + i) + "," + name);
  }
  w.world.WritePng(kPictures + "large.png", 800, 600, 0xFF806040u);
  list.push_back("20,large.png");
  w.world.WriteText(kPictures + "PictureList.txt", list);
  w.AddSequence("Show.txt",
                {"[DataType]", "SeqData", "[SeqName]", "show", "[Attribute]", "parallel", "[ActivateCondition]",
                 "var5==0", "[Processing]", "<var>,var5=1", "<wt>,200", "<pct>,GEN,20,3,0,0", "<wt>,6000"});
  Budget budget(800 * 600 * 4 / 2);
  w.Enter(statekey::FieldFree);
  auto frame = [&](std::initializer_list<int> keys = {}) {
    ClearDrawTarget(nullptr);
    return w.Frame(keys);
  };
  for (int i = 0; i < 30; ++i) frame();
  headless::FinishImageDecodes();
  ASSERT_EQ(pictures.count(20), 1u);
  const ImageHandle large = pictures.at(20)->image;
  ASSERT_EQ(headless::ImageDecodeStage(large), 2);  // said by the scene, decoded ahead

  DecodersHeld held;  // nothing decoded from here on but on this thread
  StateBase* free = w.SubState(statekey::FieldFree);
  frame({key::Escape});
  ASSERT_NE(w.Current(), free);
  for (int i = 0; i < 150; ++i) frame();  // two and a half seconds in the menu
  EXPECT_EQ(headless::ImageDecodeStage(large), 2);
  const int decodes = headless::MainThreadImageDecodes();
  frame({key::Escape});
  ASSERT_EQ(w.Current(), free);
  headless::ClearDraws();
  for (int i = 0; i < 400 && qvtest::DrawsOf(large).empty(); ++i) frame();
  ASSERT_FALSE(qvtest::DrawsOf(large).empty());
  EXPECT_EQ(headless::MainThreadImageDecodes(), decodes);
}

TEST(PicturesAhead, LeavingForTheCarouselReleasesWhatWasQueued) {
  qvtest::FieldWorld w;
  // Noise does not compress: each file takes several frames' reading.
  const std::string first = w.world.Path(kPictures + "n0.png");
  std::filesystem::create_directories(w.world.Path(kPictures));
  ASSERT_TRUE(qvtest::WritePng(first, 700, 700, [](int x, int y) {
    std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u;
    v ^= v >> 15;
    v *= 2654435761u;
    return 0xFF000000u | (v ^ (v >> 13));
  }));
  std::vector<std::string> list;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "n" + std::to_string(i) + ".png";
    if (i > 0) std::filesystem::copy_file(first, w.world.Path(kPictures + name));
    list.push_back(std::to_string(i) + "," + name);
  }
  w.world.WriteText(kPictures + "PictureList.txt", list);
  const int filesBefore = OpenDiskFileCount();
  // What the program held before (the field's own loading animation) stays.
  headless::FinishImageDecodes();
  const std::size_t heldBefore = headless::DecodedImageBytes();

  gStateSelectSituation screen;
  EnterSituation(screen);
  // The decoders are given time to finish what was read; no frame runs. They
  // run below the main thread's priority, so a busy machine may keep them
  // waiting long: the limit is the clock's and generous, not a count of naps.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (headless::DecodedImageBytes() == heldBefore && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(headless::DecodedImageBytes(), heldBefore);
  ASSERT_GT(OpenDiskFileCount(), filesBefore);  // a picture is being read

  SituationFrame(screen, {key::Escape});
  ASSERT_EQ(LeaveSituation(screen), statekey::SelectScenario);
  EXPECT_EQ(OpenDiskFileCount(), filesBefore);
  EXPECT_EQ(headless::DecodedImageBytes(), heldBefore);
}

}  // namespace

// The shipped sample scenario played as a user plays it: read from its
// archive, started from the situation screen's choices, walked with the
// arrow keys along the shortest way to each place the story waits for, its
// messages read with Return once shown whole and its two choices answered, until the viewing
// ends on the situation screen with the sections and photos saved. A second
// test starts at a later section and lets the skip play the way there.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/FieldStates.h"
#include "field/ObjectMovement.h"
#include "field/StatusWindow.h"
#include "field/UrgeGauge.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/SectionRecord.h"
#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/Command.h"
#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "shell/GalleryState.h"
#include "shell/PauseStates.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "support/SampleReader.h"
#include "support/ScreenWorld.h"

namespace fs = std::filesystem;

namespace {

using namespace qvtest::sample;

class SampleEpisode : public ::testing::Test {
 protected:
  fs::path repository = fs::current_path();
  std::optional<qvtest::ScreenWorld> world;
  std::optional<gStateField> field;

  void SetUp() override {
    world.emplace();
    fs::create_symlink(repository / "Data/ScenarioData/RainyAfternoon.DXA", "Data/ScenarioData/RainyAfternoon.DXA");
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
    PrepareFieldManager();
    field.emplace(MakeFieldPauseState);
  }
  void TearDown() override {
    field.reset();
    world.reset();
  }

  // What the carousel and the situation screen publish for an episode.
  void Choose(int costume, int startSection) {
    ScenarioCatalogue catalogue;
    catalogue.EnumerateScenarios();
    ASSERT_EQ(catalogue.scenarioCount, 1);
    ASSERT_TRUE(PublishChosenScenario(catalogue, 0));
    const ScenarioInfo& info = catalogue.infoById.at(0);
    // The carousel's picture is the carousel's, not the episode's.
    ReleaseHandle(info.imageHandle);
    LoadNodeData();
    ASSERT_EQ(sectionNodes.size(), 8u);
    fieldManager.costumeId = costume;
    fieldManager.startSection = startSection;
    fieldEntryKey = statekey::FieldLoad;
    field->OnEnter();
  }

  CharaManage& Hina() { return fieldManager.objects.at(kHina); }

  // Plays frames as a user would until the field leaves (the end of the
  // viewing) or `limit` frames have run: Return for every message (pressed
  // every other frame), the route's answer for every choice, and the arrows
  // towards the goal the story waits for. Returns the key the field answered.
  // `until`, when given, ends the play after the first frame at which it holds.
  int Play(const std::vector<int>& answers, int limit, const std::function<void()>& everyFrame = {},
           const std::function<bool()>& until = {}) {
    std::size_t choice = 0;
    int sinceReturn = 10;
    for (int frame = 0; frame < limit; ++frame) {
      headless::ClearDraws();
      const int answer = choice < answers.size() ? answers[choice] : 0;
      bool decided = false;
      const std::vector<int> keys = qvtest::ReaderKeys(answer, sinceReturn, decided);
      if (decided) ++choice;
      qvtest::Press({});
      for (int k : keys) {
        qvtest::SetKeyState(k, true);
        qvtest::LatchKey(k);
      }
      ClearDrawTarget(nullptr);  // as the frame loop does
      const int answered = qvtest::RunFrame(*field);
      if (everyFrame) everyFrame();
      if (answered != statekey::Field) return answered;
      if (until && until()) break;
    }
    return statekey::Field;
  }

  // The collision grids as the maps were loaded, before any object stood on
  // them.
  std::map<int, CollisionGrid> loadedGrids;
  void KeepLoadedGrids() {
    for (const auto& [id, map] : fieldMaps) loadedGrids[id] = map.collision;
  }

  // A cell whose value nothing explains, as "map (x, y) blocked" or
  // "map (x, y) free"; empty when there is none: a cell blocked that neither
  // its map's walls nor a solid object explain (by the cells it covers, or
  // those its step goes to), or a wall of the map left free.
  std::string UnexplainedCell() const {
    for (const auto& [id, map] : fieldMaps) {
      auto loaded = loadedGrids.find(id);
      if (loaded == loadedGrids.end()) continue;
      std::set<std::pair<int, int>> held;
      for (const auto& [objectId, o] : fieldManager.objects) {
        if (!o.solid || o.mapId != id) continue;
        for (const CellPos& c : o.occupiedCells) {
          held.insert({c.x, c.y});
          if (o.moving && o.canMove && o.stepCount > 0) held.insert({c.x + o.moveDx, c.y + o.moveDy});
        }
      }
      const int w = std::min(2 * map.width, kCollisionGridSize), h = std::min(2 * map.height, kCollisionGridSize);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool wall = loaded->second[static_cast<std::size_t>(y * kCollisionGridSize + x)] != 0;
          const bool blocked = map.CollisionAt(x, y) != 0;
          if (blocked ? !wall && !held.count({x, y}) : wall)
            return std::to_string(id) + " (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                   (blocked ? "blocked" : "free");
        }
    }
    return {};
  }

  // Pure black pixels of the field as drawn now, left of the status panel and
  // above the message windows, sampled every 4 pixels: empty map outside a
  // room shows as black.
  static int BlackFieldPixels() {
    int black = 0;
    for (int y = 0; y < 352; y += 4)
      for (int x = 0; x < 480; x += 4)
        if ((headless::PixelAt(x, y) & 0xFFFFFF) == 0) ++black;
    return black;
  }

  // The left edge on screen of an object's sprite (three cells left of its cell).
  static int SpriteScreenX(const CharaManage& o) {
    const int cell = o.positions[static_cast<std::size_t>(o.mapId)].x;
    return (cell - 2 * fieldManager.cameraTileX - fieldManager.cameraHalfX - 3) * 32;
  }

  // Runs the skip to the start section; false when it does not arrive.
  bool Skip(const std::function<void()>& everyFrame = {}) {
    qvtest::Press({});
    for (int frames = 0; fieldManager.currentFieldKey == statekey::FieldLoad && frames < 3000; ++frames) {
      headless::ClearDraws();
      ClearDrawTarget(nullptr);
      qvtest::RunFrame(*field);
      if (everyFrame) everyFrame();
    }
    return fieldManager.currentFieldKey == statekey::FieldFree;
  }

  static int Bits(const std::vector<int>& ids) {
    int bits = 0;
    for (int id : ids) bits |= 1 << (id & 31);
    return bits;
  }
};

struct Route {
  const char* name;
  std::vector<int> answers;
  std::vector<int> sections;
};
void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

class SampleEpisodeRoutes : public SampleEpisode, public ::testing::WithParamInterface<Route> {};

TEST_P(SampleEpisodeRoutes, PlaysFromTheCafeToTheRainbowAndSaves) {
  const Route& route = GetParam();
  Choose(1, 0);  // the hoodie, from the first section
  KeepLoadedGrids();

  // The episode starts by skipping to section 0, whose marker the opening
  // runs in its first frame: the skip ends there and the user plays on.
  EXPECT_EQ(fieldManager.currentFieldKey, statekey::FieldLoad);
  qvtest::Press({});
  qvtest::RunFrame(*field);
  EXPECT_EQ(fieldManager.currentFieldKey, statekey::FieldFree);
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{0}));
  EXPECT_EQ(fieldManager.mainObjectId, kHina);

  // Things to see on the way, sampled when each choice opens.
  struct Seen {
    int hour = -1, minute = -1, gauge = -1, music = -1, map = -1, face = -1;
    std::string place;
  };
  std::vector<Seen> atChoices;
  bool choiceOpen = false;
  std::set<int> faces;
  int frame = 0, widestStatusLineEnd = 0, blackFrames = 0, queueChecked = 0, strayFrames = 0;
  std::string firstStray;
  const int key = Play(route.answers, 20000, [&] {
    ++frame;
    const bool walking = fieldManager.currentFieldKey == statekey::FieldFree && !fieldManager.serialSequenceRunning;
    // The status panel's three lines stay inside its frame.
    for (const headless::DrawRecord& d : headless::Draws())
      if (d.kind == headless::DrawRecord::Text && d.x == 500 && (d.y == 50 || d.y == 80 || d.y == 110))
        widestStatusLineEnd = std::max(widestStatusLineEnd, d.x2);
    // Wherever Hina walks, the map fills the view: no empty black beside a room.
    if (walking && frame % 8 == 0 && screenFade.brightness == 255 && BlackFieldPixels() > 0) ++blackFrames;
    // No cell is blocked where neither the map nor a solid object stands,
    // and no wall of the map is free.
    if (walking) {
      const std::string stray = UnexplainedCell();
      if (!stray.empty() && !strayFrames++) firstStray = stray + " at frame " + std::to_string(frame);
    }
    // Walking in from the station's door, the queue stands left of the panel.
    if (walking && scriptVariables[kGoalAwaited] == 6 && !queueChecked++) {
      for (int id = 41; id <= 46; ++id) EXPECT_LE(SpriteScreenX(fieldManager.objects.at(id)) + 64, 480) << id;
    }
    const bool open = fieldManager.selectWindow && fieldManager.selectWindow->visible;
    if (open && !choiceOpen) {
      const StatusWindow& status = *fieldManager.statusWindow;
      atChoices.push_back({status.hour, status.minute, status.gaugeManager->value, scenarioBgm.current,
                           fieldManager.currentMapId, fieldManager.charaMessageWindow->faceImage, status.infoLine1});
    }
    choiceOpen = open;
    // While the user can walk, the map sensors keep the skip's walking aid
    // from ever taking a step for Hina.
    if (fieldManager.currentFieldKey == statekey::FieldFree) {
      EXPECT_LT(scriptVariables[70], 4);
    }
    if (fieldManager.charaMessageWindow->shown) faces.insert(fieldManager.charaMessageWindow->faceImage);
  });
  ASSERT_EQ(key, statekey::SelectSituation) << "the viewing did not end";
  EXPECT_GT(widestStatusLineEnd, 500);
  EXPECT_LE(widestStatusLineEnd, 632);
  EXPECT_EQ(blackFrames, 0);
  EXPECT_EQ(strayFrames, 0) << "first cell that nothing explains: map " << firstStray;
  EXPECT_GT(queueChecked, 0);  // both routes walk into the station

  EXPECT_EQ(fieldManager.reachedSections, route.sections);
  std::vector<int> photos = fieldManager.unlockedPhotos;
  std::sort(photos.begin(), photos.end());
  EXPECT_EQ(photos, route.sections);  // each section's picture is its photo
  EXPECT_EQ(fieldManager.decisionIndex, 2);
  EXPECT_EQ(scriptVariables[kFirstChoice], route.answers[0]);
  EXPECT_EQ(scriptVariables[kSecondChoice], route.answers[1]);
  // The sections the choices ruled out are closed for the pause menu's skip.
  for (int id = 0; id < 8; ++id) {
    const bool reached = std::count(route.sections.begin(), route.sections.end(), id) > 0;
    if (!reached) {
      EXPECT_NE(std::count(fieldManager.excludedSections.begin(), fieldManager.excludedSections.end(), id), 0) << id;
    }
  }

  ASSERT_EQ(atChoices.size(), 2u);
  // The first choice: outside the café at 14:10 in the rain, gauge at 40.
  EXPECT_EQ(atChoices[0].hour, 14);
  EXPECT_EQ(atChoices[0].minute, 10);
  EXPECT_EQ(atChoices[0].gauge, 40);
  EXPECT_EQ(atChoices[0].music, 2);
  EXPECT_EQ(atChoices[0].map, 1);
  EXPECT_EQ(atChoices[0].place, "場所：駅前通り");
  // The second: at the end of the queue in the station at 14:50, gauge at 80.
  EXPECT_EQ(atChoices[1].hour, 14);
  EXPECT_EQ(atChoices[1].minute, 50);
  EXPECT_EQ(atChoices[1].gauge, 80);
  EXPECT_EQ(atChoices[1].music, 3);
  EXPECT_EQ(atChoices[1].map, 2);
  // Hina speaks with the faces of the costume chosen (ids 100 and up).
  const CharaManage& hina = Hina();
  EXPECT_EQ(atChoices[0].face, hina.faceImages.at(101));
  EXPECT_NE(faces.count(hina.faceImages.at(102)), 0u);
  EXPECT_EQ(faces.count(hina.faceImages.at(2)), 0u);

  // The end of the viewing: music stopped, pictures gone, the save written.
  EXPECT_EQ(scenarioBgm.current, -1);
  EXPECT_TRUE(pictureLayers.empty());
  std::vector<int> saved;
  ASSERT_TRUE(LoadSaveData(saved, "Data/SaveData/savedata.dat"));
  EXPECT_EQ(saved[0], Bits(route.sections));
  EXPECT_EQ(saved[2], Bits(route.sections));
}

INSTANTIATE_TEST_SUITE_P(Routes, SampleEpisodeRoutes,
                         ::testing::Values(Route{"BookshopThenQueue", {0, 0}, {0, 1, 2, 4, 5, 7}},
                                           Route{"ShortcutThenStore", {1, 1}, {0, 1, 3, 4, 6, 7}}),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// On the shortcut the user walks Hina up the sidewalk's left column into the
// foot of the alley and holds Up; the scene then puts her at the foot, in the
// left column, while she is in the middle of her next step up. From there Up
// climbs the stairs.
TEST_F(SampleEpisode, OnTheShortcutUpFromTheFootOfTheAlleyClimbsTheStairs) {
  Choose(1, 0);
  qvtest::Press({});
  qvtest::RunFrame(*field);
  auto walkOpens = [](int goal) {
    return [goal] {
      return fieldManager.currentFieldKey == statekey::FieldFree && !fieldManager.serialSequenceRunning &&
             scriptVariables[kGoalAwaited] == goal;
    };
  };
  // Played until the walk to the foot of the alley (goal 3) opens.
  Play({1, 1}, 20000, {}, walkOpens(3));
  ASSERT_TRUE(walkOpens(3)()) << "the walk to the alley did not open";
  ASSERT_EQ(Hina().mapId, 1);
  // Down to the curb, right to the alley's left column, then Up, held, until
  // the story takes over.
  int frames = 0;
  for (; frames < 3000 && !fieldManager.serialSequenceRunning; ++frames) {
    const CellPos at = Hina().positions[1];
    const int arrow = at.x != 41 && at.y < 25 ? key::Down : at.x < 41 ? key::Right : at.x > 41 ? key::Left : key::Up;
    qvtest::Press({});
    qvtest::SetKeyState(arrow, true);
    qvtest::RunFrame(*field);
  }
  ASSERT_TRUE(fieldManager.serialSequenceRunning) << "Hina did not reach the foot of the alley";
  // Played until the walk to the top of the alley (goal 5) opens.
  Play({1, 1}, 20000, {}, walkOpens(5));
  ASSERT_TRUE(walkOpens(5)()) << "the walk up the alley did not open";
  ASSERT_EQ(Hina().mapId, 1);
  ASSERT_EQ(Hina().positions[1], (CellPos{41, 23}));  // her feet on cells (38, 21)-(39, 21)
  const FieldMap& street = fieldMaps.at(1);
  EXPECT_EQ(street.CollisionAt(38, 20), 0);
  EXPECT_EQ(street.CollisionAt(39, 20), 0);

  for (frames = 0; frames < 40 && Hina().positions[1].y > 21; ++frames) {
    qvtest::Press({});
    qvtest::SetKeyState(key::Up, true);
    qvtest::RunFrame(*field);
  }
  EXPECT_EQ(Hina().positions[1], (CellPos{41, 21})) << "after " << frames << " frames of Up";
}

TEST_F(SampleEpisode, ViewingAgainAndAgainHoldsNoMoreImagesOrSounds) {
  // What one viewing leaves held until the next entry (the scenario's sounds,
  // its objects' and panel's images, the last choice's window) is the baseline;
  // each further viewing must come back to it.
  std::vector<std::pair<int, int>> live;
  for (int viewing = 0; viewing < 3; ++viewing) {
    Choose(1, 0);
    qvtest::Press({});
    qvtest::RunFrame(*field);
    const std::vector<int> answers = viewing == 1 ? std::vector<int>{1, 1} : std::vector<int>{0, 0};
    ASSERT_EQ(Play(answers, 20000), statekey::SelectSituation) << "viewing " << viewing;
    live.push_back({headless::LiveImageCount(), headless::LiveSoundCount()});
  }
  EXPECT_EQ(live[1], live[0]);
  EXPECT_EQ(live[2], live[0]);
}

TEST_F(SampleEpisode, StartingAtTheStoreStairsSkipsThereWithBothAnswers) {
  persistentValues[0] = 0x7F;  // sections 0 to 6 reached before
  Choose(2, 6);
  // The skip plays the story without the user: nobody walks, so the way
  // from place to place is taken for Hina, and the choices are answered by
  // section 6's requirements (bookshop, then the store).
  int frames = 0, platesUnderTheStrip = 0;
  ASSERT_TRUE(Skip([&] {
    ++frames;
    // The pictures and texts that the scenes show stay clear of the loading
    // strip at (20, 20)-(220, 60) that the skip draws over the field.
    for (const auto& [layer, item] : pictureLayers) {
      int x = 0, y = 0, w = 640, h = 18;
      if (auto* picture = dynamic_cast<PictureManage*>(item.get())) {
        x = picture->x, y = picture->y;
        GetImageSize(picture->image, &w, &h);
        if (w >= 640 && h >= 480) continue;  // a scene's picture covers the whole screen
      } else if (auto* text = dynamic_cast<StringManage*>(item.get())) {
        x = text->x, y = text->y;
      }
      if (x < 220 && x + w > 20 && y < 60 && y + h > 20) ++platesUnderTheStrip;
    }
  })) << "the skip did not arrive";
  EXPECT_EQ(platesUnderTheStrip, 0);
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{0, 1, 2, 4, 6}));
  EXPECT_EQ(scriptVariables[kFirstChoice], 0);
  EXPECT_EQ(scriptVariables[kSecondChoice], 1);
  EXPECT_EQ(Hina().mapId, 2);
  EXPECT_EQ(fieldManager.statusWindow->hour, 15);
  EXPECT_EQ(fieldManager.statusWindow->gaugeManager->value, 90);

  // From here the user climbs the stairs and the episode ends as before.
  ASSERT_EQ(Play({}, 20000), statekey::SelectSituation);
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{0, 1, 2, 4, 6, 7}));
  std::vector<int> saved;
  ASSERT_TRUE(LoadSaveData(saved, "Data/SaveData/savedata.dat"));
  EXPECT_EQ(saved[0], 0xFF);
  EXPECT_EQ(saved[2], Bits({0, 1, 2, 4, 6, 7}));
}

TEST_F(SampleEpisode, AfterASkipTheSectionOpensWithoutTheNarrationOfTheWay) {
  persistentValues[0] = 0xFF;
  Choose(0, 2);  // the bookshop: the skip passes the street's narration on the way
  ASSERT_TRUE(Skip()) << "the skip did not arrive";
  // The bookshop's clerk speaks first; nothing of the street's narration may
  // stand over her words.
  qvtest::Press({});
  for (int i = 0; i < 600 && !qvtest::MessageWaits(); ++i) qvtest::RunFrame(*field);
  ASSERT_TRUE(qvtest::MessageWaits());
  EXPECT_TRUE(fieldManager.charaMessageWindow->shown);
  EXPECT_FALSE(fieldManager.systemMessageWindow->shown);
}

// The narration closes of the way to a later section are finished by the
// skip's auto-advance in their first frame: none may leave its window on the
// screen, where it would cover the next character line.
class SampleEpisodeAfterSkip : public SampleEpisode, public ::testing::WithParamInterface<int> {};

TEST_P(SampleEpisodeAfterSkip, NoNarrationWindowIsLeftOverTheNextLine) {
  persistentValues[0] = 0x7F;
  Choose(1, GetParam());
  qvtest::Press({});
  int frames = 0;
  while (fieldManager.currentFieldKey == statekey::FieldLoad && frames < 3000) {
    qvtest::RunFrame(*field);
    ++frames;
  }
  ASSERT_EQ(fieldManager.currentFieldKey, statekey::FieldFree) << "the skip did not arrive";
  const SystemMessageWindow& narration = *fieldManager.systemMessageWindow;
  EXPECT_EQ(narration.shown, 0);
  EXPECT_EQ(narration.slideActive, 0);

  // The section's first character line, shown whole.
  const CharaMessageWindow& chara = *fieldManager.charaMessageWindow;
  auto lineWaits = [&] { return chara.shown && !chara.slideActive && chara.window->textComplete; };
  for (frames = 0; !lineWaits() && frames < 2000; ++frames) qvtest::RunFrame(*field);
  ASSERT_TRUE(lineWaits()) << "no character line came";
  headless::ClearDraws();
  qvtest::RunFrame(*field);
  EXPECT_FALSE(qvtest::DrawsOf(chara.window->windowImage).empty());
  EXPECT_TRUE(qvtest::DrawsOf(narration.window->windowImage).empty()) << "the narration window is still drawn";
  EXPECT_EQ(narration.shown, 0);
}

INSTANTIATE_TEST_SUITE_P(Sections, SampleEpisodeAfterSkip, ::testing::Values(2, 5));

}  // namespace

// A tiny scenario read from its folder and walked as the free-roaming state
// walks it: the hero walks into a door area, the contact runs the door's
// script, a wall stops the hero, and the frame shows the map under the hero.
#include <gtest/gtest.h>

#include "field/FieldDrawing.h"
#include "field/ObjectMovement.h"
#include "field/ResourceLoading.h"
#include "framework/Input.h"
#include "platform/Headless.h"
#include "script/Command.h"
#include "script/Condition.h"
#include "support/FieldObjects.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

class TinyEpisode : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;

  void SetUp() override {
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
    dir.Write("SequenceFile/SequenceFileList.txt", {"hero.txt", "<delim>", "door.txt", "doorSeq.txt", "<delim>"});
    dir.Write("SequenceFile/hero.txt",
              {"[DataType]", "ObjectData", "[ObjectID]", "1", "[InitPos]", "0,4,5", "[ExpandRange]", "0,0,0,0",
               "[VisibleGraphic]", "true", "[Collision]", "true", "[CharaChipList]", "0,Chara/hero.png"});
    dir.Write("SequenceFile/door.txt", {"[DataType]", "ObjectData", "[ObjectID]", "2", "[InitPos]", "0,6,5",
                                        "[ExpandRange]", "0,0,0,0", "[VisibleGraphic]", "false"});
    dir.Write("SequenceFile/doorSeq.txt",
              {"[DataType]", "SeqData", "[ActivateCondition]", "contact", "[Processing]", "<var>,var1+=1"});
    dir.WritePng("Chara/hero.png", 192, 384, 0xFF00AA00);
    dir.Write("MapData/MapDataList.txt", {"town.txt"});
    dir.Write("MapData/town.txt",
              {"[MapID]", "0", "[MapSize]", "12,10", "[LayerDataList]", "0,ground.csv,0", "[BlockData]", "block.csv"});
    std::vector<std::string> ground(10, "0,1,0,1,0,1,0,1,0,1,0,1");
    dir.Write("MapData/ground.csv", ground);
    std::vector<std::string> block(20, "");
    block[4] = "1,1,1,1,1,1,1,1,1,1,1,1";  // a wall along row 4
    dir.Write("MapData/block.csv", block);
    dir.Write("MapChip/MapChipList.txt", {"0,ground.png,2,1"});
    dir.WritePng("MapChip/ground.png", 128, 64, [](int x, int) { return x < 64 ? 0xFF202040u : 0xFF404080u; });
    fieldManager.scenarioFolder = dir.Path();
    LoadScenarioResources();
    fieldManager.StartEpisode();
    fieldManager.mainObjectId = 1;
  }

  // One free-roaming frame with the given keys held.
  static void Frame(std::initializer_list<int> held) {
    for (int k : {key::Up, key::Down, key::Left, key::Right}) qvtest::SetKeyState(k, false);
    for (int k : held) qvtest::SetKeyState(k, true);
    if (CharaManage* main = FindMainObject()) {
      int direction = HeldArrowDirection();
      if (direction >= 0) main->StartMove(direction, 1);
      main->CheckActionTarget();
      CheckContactTargets();
    }
    fieldManager.RunAllSequences();
    UpdateObjects();
    UpdateCamera();
  }
};

TEST_F(TinyEpisode, WalkTouchAndStopAtTheWall) {
  CharaManage& hero = fieldManager.objects.at(1);
  const FieldMap& map = fieldMaps.at(0);
  Frame({});
  EXPECT_EQ(fieldManager.currentMapId, 0);
  EXPECT_EQ(map.CollisionAt(4, 5), 1);  // the solid hero's own cell

  for (int i = 0; i < 32; ++i) Frame({key::Right});
  EXPECT_EQ(hero.positions[0], (CellPos{6, 5}));
  EXPECT_EQ(hero.facing, kDirectionRight);
  EXPECT_EQ(scriptVariables[1], 0);
  Frame({});  // the contact test sees the cells of the last update
  EXPECT_EQ(scriptVariables[1], 1);
  Frame({});
  EXPECT_EQ(scriptVariables[1], 2);  // raised again every frame while they overlap

  for (int i = 0; i < 48; ++i) Frame({key::Up, key::Left});  // Up wins: into the wall
  EXPECT_EQ(hero.positions[0], (CellPos{6, 5}));
  EXPECT_EQ(hero.facing, kDirectionUp);
  EXPECT_EQ(map.CollisionAt(5, 5), 0);  // cells left behind are free again

  headless::ClearDraws();
  DrawFieldScreen();
  // Camera at the map's top-left corner; the sprite 3 cells left of and 4
  // above the hero's cell (6, 5).
  bool sprite = false;
  int tiles = 0;
  for (const auto& d : headless::Draws()) {
    if (d.kind != headless::DrawRecord::Image) continue;
    if (d.handle == hero.chipSetImages.at(0)[static_cast<std::size_t>(hero.pattern)]) {
      sprite = true;
      EXPECT_EQ(d.x, 96);
      EXPECT_EQ(d.y, 32);
    } else {
      ++tiles;
    }
  }
  EXPECT_TRUE(sprite);
  EXPECT_EQ(tiles, 11 * 9);  // the 12 x 10 pass less the row and the column before the map
  EXPECT_EQ(headless::PixelAt(64 + 1, 1), 0x404080u);
  EXPECT_EQ(headless::PixelAt(1, 1), 0x202040u);
  EXPECT_EQ(headless::PixelAt(96 + 32, 32 + 48), 0x00AA00u);
}

}  // namespace

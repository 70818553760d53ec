// The object and map commands, frame by frame with the objects' own update
// after them as in a field frame: walks, turns, map moves, chip sets, speeds,
// idle motion, the main object and map tiles.
#include <gtest/gtest.h>

#include "field/FieldMap.h"
#include "field/ObjectMovement.h"
#include "script/ObjectCommands.h"
#include "support/CommandFixture.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

class ObjectCommands : public CommandFixture {
 protected:
  ObjectCommands() {
    for (int id : {2, 3, 5}) {
      CharaManage& o = fieldManager.objects[id];
      o.objectId = id;
      o.initialX = 10;
      o.initialY = 10;
      o.ResetToInitial();
    }
  }
  CharaManage& Object(int id) { return fieldManager.objects.at(id); }
  CellPos Where(int id) { return *Object(id).Position(); }

  // One field frame: the commands' updates (the sequence step), then the
  // objects' update. The frame (from 1) in which `c` finished, 0 if none.
  static int FramesUntilFinished(CommandBase& c, int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      bool done = c.Update();
      UpdateObjects();
      if (done) return frame;
    }
    return 0;
  }
  // The command compiled from one line for the object `objectId`.
  static std::shared_ptr<CommandBase> Compile(const Lines& fields, int objectId = 0) {
    std::vector<std::shared_ptr<CommandBase>> out;
    OfferLineToFactories(fields, objectId, out);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? nullptr : out[0];
  }
};

TEST_F(ObjectCommands, FactoriesTakeTheirLinesOnly) {
  struct Case {
    Lines fields;
    std::string made;
  } cases[] = {
      {{"<mv>", "this", "LEFT", "3"}, "mv(5,2,3)"},
      {{"<mv>", "5", "left", "3"}, "mv(5,0,3)"},  // the words are case-sensitive
      {{"<mv>", "2", "RIGHT", "0"}, "mv(2,3,0)"},
      {{"<mv>", "2", "DOWN", "1"}, "mv(2,1,1)"},
      {{"<mv>", "2", "UPLEFT", "1"}, "mv(2,0,1)"},  // UP is tested first
      {{"<mv>", "2", "LEFTRIGHT", "1"}, "mv(2,2,1)"},
      {{"<mv>", "nothis", "x", "y"}, "mv(5,0,0)"},
      {{"<mv>", "2", "UP"}, ""},
      {{"<mv>", "2", "UP", "1", "1"}, ""},
      {{"<mpmv>", "this", "1", "10", "12"}, "mpmv(5,1,10,12)"},
      {{"<mpmv>", "this", "1", "10"}, ""},
      {{"<cgoc>", "3", "nocng", "7"}, "cgoc(3,-1,7)"},
      {{"<cgoc>", "3", "2", "1"}, "cgoc(3,2,1)"},
      {{"<cgoc>", "this", "-1", "4"}, "cgoc(5,-1,4)"},
      {{"<cgoc>", "3", "2"}, ""},
      {{"<cgos>", "this", "32"}, "cgos(5,32)"},
      {{"<cgos>", "this"}, ""},
      {{"<cgsm>", "this", "true"}, "cgsm(5,on)"},
      {{"<cgsm>", "this", "True"}, "cgsm(5,off)"},
      {{"<cgmo>", "this"}, "cgmo(5)"},
      {{"<cgmo>", "7"}, "cgmo(7)"},
      {{"<cgmo>"}, ""},
      {{"<cgmc>", "0", "100", "5", "7", "12"}, "cgmc(0,100,5,7,12)"},
      {{"<cgmc>", "this", "100", "5", "7", "12"}, "cgmc(0,100,5,7,12)"},  // no "this" for maps
      {{"<cgmc>", "0", "100", "5", "7"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0] + " n=" + std::to_string(c.fields.size()));
    std::string made;
    for (const std::string& command : CommandsFor(c.fields, 5)) made += (made.empty() ? "" : " ") + command;
    EXPECT_EQ(made, c.made);
  }
}

TEST_F(ObjectCommands, AWalkFinishesTheFrameAfterTheObjectArrives) {
  auto walk = Compile({"<mv>", "this", "LEFT", "3"}, 5);
  EXPECT_EQ(FramesUntilFinished(*walk, 100), 49);  // 3 x 16 + 1
  EXPECT_EQ(Where(5), (CellPos{7, 10}));
  EXPECT_EQ(Object(5).facing, kDirectionLeft);

  // Fast-forward: two frames a cell.
  for (auto& [id, o] : fieldManager.objects) o.speedDivisor = 8;
  auto fast = Compile({"<mv>", "5", "RIGHT", "3"});
  EXPECT_EQ(FramesUntilFinished(*fast, 100), 7);
  EXPECT_EQ(Where(5), (CellPos{10, 10}));
}

TEST_F(ObjectCommands, ATurnTakesTwoFrames) {
  auto turn = Compile({"<mv>", "2", "RIGHT", "0"});
  EXPECT_EQ(FramesUntilFinished(*turn, 10), 2);
  EXPECT_EQ(Object(2).pattern, 7);  // the standing frame facing right
  EXPECT_EQ(Where(2), (CellPos{10, 10}));
  // A negative count is taken as a turn rather than a walk without end.
  auto back = Compile({"<mv>", "2", "DOWN", "-4"});
  EXPECT_EQ(FramesUntilFinished(*back, 10), 2);
  EXPECT_EQ(Object(2).pattern, 1);
  EXPECT_EQ(Where(2), (CellPos{10, 10}));
}

TEST_F(ObjectCommands, AWalkReplacesTheMoveInProgress) {
  ASSERT_TRUE(Object(3).StartMove(kDirectionDown, 5));
  for (int i = 0; i < 20; ++i) UpdateObjects();  // one cell down and a bit
  EXPECT_EQ(Where(3), (CellPos{10, 11}));
  auto up = Compile({"<mv>", "3", "UP", "1"});
  EXPECT_EQ(FramesUntilFinished(*up, 100), 17);
  EXPECT_EQ(Where(3), (CellPos{10, 10}));
  EXPECT_FALSE(Object(3).moving);

  // Two walks of one object started in one frame: the second one runs, and
  // the first finishes with it.
  MoveCommand first(3, kDirectionLeft, 2);
  MoveCommand second(3, kDirectionRight, 1);
  int firstDone = 0, secondDone = 0;
  for (int frame = 1; frame <= 100 && !(firstDone && secondDone); ++frame) {
    if (!firstDone && first.Update()) firstDone = frame;
    if (!secondDone && second.Update()) secondDone = frame;
    UpdateObjects();
  }
  EXPECT_EQ(firstDone, 17);
  EXPECT_EQ(secondDone, 17);
  EXPECT_EQ(Where(3), (CellPos{11, 10}));
}

TEST_F(ObjectCommands, AWalkRunAgainDoesNotMoveUntilReset) {
  MoveCommand walk(5, kDirectionUp, 1);
  ASSERT_EQ(FramesUntilFinished(walk, 100), 17);
  EXPECT_EQ(Where(5), (CellPos{10, 9}));
  EXPECT_EQ(FramesUntilFinished(walk, 100), 1);
  EXPECT_EQ(Where(5), (CellPos{10, 9}));
  walk.Reset();
  EXPECT_EQ(FramesUntilFinished(walk, 100), 17);
  EXPECT_EQ(Where(5), (CellPos{10, 8}));
}

TEST_F(ObjectCommands, AMapMoveFinishesInItsSecondFrame) {
  auto warp = Compile({"<mpmv>", "this", "1", "10", "12"}, 5);
  // A second map move of the same object in the same frame keeps the first target.
  auto other = Compile({"<mpmv>", "5", "2", "3", "4"});
  EXPECT_FALSE(warp->Update());
  EXPECT_FALSE(other->Update());
  UpdateObjects();
  EXPECT_TRUE(warp->Update());
  EXPECT_TRUE(other->Update());
  EXPECT_EQ(Object(5).mapId, 1);
  EXPECT_EQ(Where(5), (CellPos{10, 12}));
  EXPECT_EQ(Object(5).positions[0], (CellPos{10, 10}));  // map 0 keeps its position

  // The main object's map move changes the map the field shows.
  fieldManager.mainObjectId = 2;
  MapMoveCommand mainWarp(2, 2, 1, 1);
  EXPECT_EQ(FramesUntilFinished(mainWarp, 10), 2);
  EXPECT_EQ(fieldManager.currentMapId, 2);
}

TEST_F(ObjectCommands, AMapMoveOffTheMapsIsRefused) {
  for (const MapMoveCommand& bad : {MapMoveCommand(5, 3, 1, 1), MapMoveCommand(5, -1, 1, 1),
                                    MapMoveCommand(5, 1, 200, 0), MapMoveCommand(5, 1, 0, -1)}) {
    MapMoveCommand warp = bad;
    EXPECT_EQ(FramesUntilFinished(warp, 10), 2);
    EXPECT_EQ(Object(5).mapId, 0);
    EXPECT_EQ(Where(5), (CellPos{10, 10}));
  }
}

TEST_F(ObjectCommands, UnknownObjectsAreLeftAlone) {
  std::vector<std::shared_ptr<CommandBase>> commands{
      Compile({"<mv>", "42", "UP", "3"}), Compile({"<mpmv>", "42", "1", "1", "1"}), Compile({"<cgoc>", "42", "1", "1"}),
      Compile({"<cgos>", "42", "8"}),     Compile({"<cgsm>", "42", "true"}),
  };
  for (auto& c : commands) EXPECT_EQ(FramesUntilFinished(*c, 10), 1);
  EXPECT_EQ(fieldManager.objects.count(42), 0u);
  EXPECT_EQ(fieldManager.objects.size(), 3u);
  // The main object id is taken as it stands: the field follows no object then.
  EXPECT_TRUE(Compile({"<cgmo>", "42"})->Update());
  EXPECT_EQ(fieldManager.mainObjectId, 42);
  EXPECT_EQ(fieldManager.objects.count(42), 0u);
}

TEST_F(ObjectCommands, ChipSetsSpeedsIdleMotionAndTheMainObject) {
  Object(3).chipSetId = 4;
  EXPECT_TRUE(Compile({"<cgoc>", "3", "nocng", "7"})->Update());
  EXPECT_EQ(Object(3).chipSetId, 4);
  EXPECT_EQ(Object(3).pattern, 7);
  EXPECT_TRUE(Compile({"<cgoc>", "3", "2", "1"})->Update());
  EXPECT_EQ(Object(3).chipSetId, 2);
  EXPECT_EQ(Object(3).pattern, 1);
  EXPECT_TRUE(Compile({"<cgoc>", "3", "-1", "40"})->Update());  // stored as given; draws nothing
  EXPECT_EQ(Object(3).chipSetId, 2);
  EXPECT_EQ(Object(3).pattern, 40);

  EXPECT_TRUE(Compile({"<cgos>", "this", "0"}, 5)->Update());
  EXPECT_EQ(Object(5).walkFrames, 16);
  EXPECT_TRUE(Compile({"<cgos>", "this", "32"}, 5)->Update());
  EXPECT_EQ(Object(5).walkFrames, 32);
  MoveCommand slow(5, kDirectionUp, 1);
  EXPECT_EQ(FramesUntilFinished(slow, 100), 33);

  EXPECT_TRUE(Compile({"<cgsm>", "this", "true"}, 2)->Update());
  EXPECT_TRUE(Object(2).idleAnimation);
  std::vector<int> frames;
  for (int i = 0; i < 64; ++i) {
    UpdateObjects();
    if (frames.empty() || frames.back() != Object(2).pattern) frames.push_back(Object(2).pattern);
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 1, 0, 1}));
  EXPECT_TRUE(Compile({"<cgsm>", "this", "no"}, 2)->Update());
  EXPECT_FALSE(Object(2).idleAnimation);

  EXPECT_TRUE(Compile({"<cgmo>", "this"}, 3)->Update());
  EXPECT_EQ(fieldManager.mainObjectId, 3);
}

TEST_F(ObjectCommands, MapTilesChangeOnlyOnLoadedLayersInsideTheGrid) {
  FieldMap& map = fieldMaps[0];
  map.layers[100] = MakeLayerGrid();
  EXPECT_TRUE(Compile({"<cgmc>", "0", "100", "5", "7", "12"})->Update());
  EXPECT_EQ(map.layers[100][7 * 100 + 5], 12);

  struct Case {
    int map, layer, x, y;
  } ignored[] = {{0, 100, 100, 0}, {0, 100, -1, 0}, {0, 100, 0, 100}, {0, 100, 99, -1}, {0, 5, 1, 1}, {9, 100, 1, 1}};
  for (const Case& c : ignored) {
    SCOPED_TRACE(std::to_string(c.map) + "/" + std::to_string(c.layer) + " " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    LayerGrid before = map.layers[100];
    EXPECT_TRUE(ChangeMapChipCommand(c.map, c.layer, c.x, c.y, 3).Update());
    EXPECT_EQ(map.layers[100], before);
    EXPECT_EQ(map.layers.size(), 1u);
  }
  EXPECT_EQ(fieldMaps.count(9), 0u);
  // The collision grid is not touched.
  EXPECT_EQ(map.CollisionAt(10, 14), 0);
}

TEST_F(ObjectCommands, NoneOfThemBlocks) {
  for (const Lines& line : {Lines{"<mv>", "1", "UP", "1"}, Lines{"<mpmv>", "1", "1", "1", "1"},
                            Lines{"<cgoc>", "1", "1", "1"}, Lines{"<cgos>", "1", "1"}, Lines{"<cgsm>", "1", "true"},
                            Lines{"<cgmo>", "1"}, Lines{"<cgmc>", "1", "1", "1", "1", "1"}}) {
    SCOPED_TRACE(line[0]);
    EXPECT_FALSE(Compile(line)->blocking);
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "field/FieldDrawing.h"
#include "field/ObjectMovement.h"
#include "framework/Input.h"
#include "script/ObjectCommands.h"
#include "support/FieldObjects.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using qvtest::MakeMap;
using qvtest::PlaceObject;

namespace {

class Movement : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatformGuard guard;
  FieldMap* map0 = nullptr;

  void SetUp() override {
    map0 = &MakeMap(0, 20, 20);
    MakeMap(1, 20, 20);
  }
  // One field frame of the objects (the covered cells of the previous frame
  // are what moves and triggers test).
  static void Frame() { UpdateObjects(); }
  // Frames until the object stands, at most `limit`; the pixel offsets of
  // each frame are appended to `offsets`.
  static int RunMove(CharaManage& o, std::vector<int>* offsets = nullptr, int limit = 1000) {
    int frames = 0;
    while (o.moving && frames < limit) {
      Frame();
      ++frames;
      if (offsets) offsets->push_back(o.pixelOffsetX + o.pixelOffsetY);
    }
    return frames;
  }
  int Grid(int x, int y) const { return map0->CollisionAt(x, y); }
  // The blocked cells of a map's grid within its 20 x 20 tiles.
  static std::set<std::pair<int, int>> Blocked(int mapId) {
    std::set<std::pair<int, int>> cells;
    const FieldMap& map = fieldMaps.at(mapId);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (map.CollisionAt(x, y) != 0) cells.insert({x, y});
    return cells;
  }
};

TEST_F(Movement, StepTimeAndPixelOffsetsBySpeed) {
  struct Case {
    int walkFrames, divisor, frames;
    std::vector<int> offsets;
  } cases[] = {
      {16, 1, 16, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 0}},
      {16, 8, 2, {16, 0}},
      {16, 16, 1, {0}},
      {4, 8, 1, {0}},   // 4 / 8 = 0 frames per step: a step in every update
      {32, 1, 32, {}},  // "<cgos>" 32: half the walking speed
      {16, 0, 16, {}},  // a divisor of 0 is taken as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.walkFrames << " / " << c.divisor);
    CharaManage& o = PlaceObject(1, 5, 5);
    o.walkFrames = c.walkFrames;
    o.speedDivisor = c.divisor;
    Frame();
    ASSERT_TRUE(o.StartMove(kDirectionRight, 1));
    std::vector<int> offsets;
    EXPECT_EQ(RunMove(o, &offsets), c.frames);
    if (!c.offsets.empty()) {
      EXPECT_EQ(offsets, c.offsets);
    }
    EXPECT_EQ(o.positions[0], (CellPos{6, 5}));
    EXPECT_EQ(o.stepsDone, 0);
    EXPECT_EQ(o.moveDx, 0);
    fieldManager.objects.clear();
  }
}

TEST_F(Movement, UpAndLeftOffsetsAreNegative) {
  CharaManage& o = PlaceObject(1, 5, 5);
  Frame();
  o.StartMove(kDirectionUp, 1);
  Frame();
  EXPECT_EQ(o.pixelOffsetY, -2);
  o.moving = false;  // what "<mv>" does: the offset of the unfinished step is dropped
  o.StartMove(kDirectionLeft, 1);
  Frame();
  EXPECT_EQ(o.pixelOffsetX, -2);
  EXPECT_EQ(o.pixelOffsetY, 0);
  RunMove(o);
  EXPECT_EQ(o.positions[0], (CellPos{4, 5}));
}

TEST_F(Movement, WalkingFramesAndFacing) {
  CharaManage& o = PlaceObject(1, 10, 10);
  o.speedDivisor = 16;  // one frame per step
  Frame();
  auto walk = [&](int direction, int steps) {
    std::vector<int> patterns;
    for (int i = 0; i < steps; ++i) {
      o.StartMove(direction, 1);
      Frame();
      patterns.push_back(o.pattern);
    }
    return patterns;
  };
  EXPECT_EQ(o.facing, kDirectionUp);  // as compiled, while standing frame 1 faces down
  EXPECT_EQ(walk(kDirectionDown, 5), (std::vector<int>{2, 1, 0, 1, 2}));
  EXPECT_EQ(o.facing, kDirectionDown);
  EXPECT_EQ(walk(kDirectionLeft, 4), (std::vector<int>{3, 4, 5, 4}));
  EXPECT_EQ(o.facing, kDirectionLeft);
  EXPECT_EQ(walk(kDirectionRight, 3), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(o.facing, kDirectionRight);
  EXPECT_EQ(walk(kDirectionUp, 4), (std::vector<int>{9, 10, 11, 10}));
  EXPECT_EQ(o.facing, kDirectionUp);
}

TEST_F(Movement, TurnOnlyShowsTheStandingFrameAndKeepsFacing) {
  CharaManage& o = PlaceObject(1, 5, 5);
  Frame();
  for (auto [direction, frame] :
       {std::pair{kDirectionRight, 7}, {kDirectionLeft, 4}, {kDirectionUp, 10}, {kDirectionDown, 1}}) {
    ASSERT_TRUE(o.StartMove(direction, 0));
    Frame();
    EXPECT_EQ(o.pattern, frame);
    EXPECT_FALSE(o.moving);
    EXPECT_EQ(o.facing, kDirectionUp);
  }
  // A negative count is a turn too, not a walk without end.
  ASSERT_TRUE(o.StartMove(kDirectionLeft, -3));
  Frame();
  EXPECT_FALSE(o.moving);
  EXPECT_EQ(o.pattern, 4);
  EXPECT_EQ(o.positions[0], (CellPos{5, 5}));
}

TEST_F(Movement, StartMoveIsRefusedWhileMoving) {
  CharaManage& o = PlaceObject(1, 5, 5);
  Frame();
  ASSERT_TRUE(o.StartMove(kDirectionRight, 2));
  Frame();
  EXPECT_FALSE(o.StartMove(kDirectionUp, 5));
  EXPECT_EQ(o.moveDirection, kDirectionRight);
  EXPECT_EQ(o.stepCount, 2);
  EXPECT_EQ(o.stepFrame, 2);
  EXPECT_EQ(RunMove(o), 31);
  EXPECT_EQ(o.positions[0], (CellPos{7, 5}));
}

TEST_F(Movement, SolidObjectsWriteReserveAndFreeTheirCells) {
  CharaManage& o = PlaceObject(1, 5, 5);
  o.solid = true;
  Frame();
  EXPECT_EQ(Grid(5, 5), 1);
  o.StartMove(kDirectionRight, 1);
  Frame();
  EXPECT_EQ(Grid(6, 5), 1);  // reserved in the first frame of the step
  RunMove(o);
  EXPECT_EQ(Grid(5, 5), 0);
  EXPECT_EQ(Grid(6, 5), 1);
}

TEST_F(Movement, TwoByTwoObjectTestsItsLeadingEdge) {
  CharaManage& o = PlaceObject(1, 5, 5);
  o.solid = true;
  o.rangeRight = 1;
  o.rangeBottom = 1;
  Frame();
  map0->SetCollision(7, 6, 1);
  o.StartMove(kDirectionRight, 1);
  EXPECT_EQ(o.leadingCells, (std::vector<CellPos>{{6, 5}, {6, 6}}));
  EXPECT_FALSE(o.canMove);
  RunMove(o);
  EXPECT_EQ(o.positions[0], (CellPos{5, 5}));

  map0->SetCollision(7, 6, 0);
  ASSERT_TRUE(o.StartMove(kDirectionRight, 1));
  EXPECT_TRUE(o.canMove);
  RunMove(o);
  EXPECT_EQ(o.positions[0], (CellPos{6, 5}));
  EXPECT_EQ(Grid(5, 5), 0);  // the old left column is freed
  EXPECT_EQ(Grid(5, 6), 0);
  for (auto [x, y] : {std::pair{6, 5}, {7, 5}, {6, 6}, {7, 6}}) EXPECT_EQ(Grid(x, y), 1) << x << "," << y;

  // The edges of the other directions.
  o.moveDx = 0;
  for (auto [dx, dy, edge] : {std::tuple{0, -1, std::vector<CellPos>{{6, 5}, {7, 5}}},
                              {0, 1, std::vector<CellPos>{{6, 6}, {7, 6}}},
                              {-1, 0, std::vector<CellPos>{{6, 5}, {6, 6}}},
                              {0, 0, std::vector<CellPos>{}}}) {
    o.moveDx = dx;
    o.moveDy = dy;
    o.ComputeLeadingEdge();
    EXPECT_EQ(o.leadingCells, edge);
  }
}

TEST_F(Movement, BlockedMoveTurnsShowsOneFrameAndStandsOneStep) {
  CharaManage& o = PlaceObject(1, 5, 5);
  o.solid = true;
  Frame();
  map0->SetCollision(6, 5, 1);
  // Holding an arrow against the wall: every try turns, steps in place and
  // tries again after one step's time.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    ASSERT_TRUE(o.StartMove(kDirectionRight, 1));
    EXPECT_FALSE(o.canMove);
    std::vector<int> offsets;
    EXPECT_EQ(RunMove(o, &offsets), 16);
    EXPECT_EQ(offsets, std::vector<int>(16, 0));
    EXPECT_EQ(o.facing, kDirectionRight);
    EXPECT_EQ(o.positions[0], (CellPos{5, 5}));
    EXPECT_EQ(o.moveDx, 1);  // kept until the next move starts
  }
  EXPECT_EQ(o.pattern, 8);  // one walking frame per try: 6, 7, 8
}

TEST_F(Movement, OneCollisionTestPerMove) {
  CharaManage& o = PlaceObject(1, 5, 5);
  o.solid = true;
  Frame();
  map0->SetCollision(7, 5, 1);
  ASSERT_TRUE(o.StartMove(kDirectionRight, 3));
  EXPECT_EQ(RunMove(o), 48);
  EXPECT_EQ(o.positions[0], (CellPos{8, 5}));
}

TEST_F(Movement, NonSolidWalksThroughWallsAndSolidThroughNonSolid) {
  CharaManage& ghost = PlaceObject(1, 5, 5);
  CharaManage& solid = PlaceObject(2, 5, 8);
  solid.solid = true;
  Frame();
  map0->SetCollision(6, 5, 1);
  ghost.StartMove(kDirectionRight, 1);
  RunMove(ghost);
  EXPECT_EQ(ghost.positions[0], (CellPos{6, 5}));
  // The solid one walks into the cell of the non-solid one.
  ghost.positions[0] = CellPos{5, 7};
  Frame();
  solid.StartMove(kDirectionUp, 1);
  EXPECT_TRUE(solid.canMove);
  RunMove(solid);
  EXPECT_EQ(solid.positions[0], (CellPos{5, 7}));
}

TEST_F(Movement, TheGridEdgeIsAWallAndNothingIsWrittenOutsideIt) {
  CharaManage& o = PlaceObject(1, 0, 199);
  o.solid = true;
  o.rangeLeft = -2;
  o.rangeBottom = 3;
  Frame();
  EXPECT_EQ(o.occupiedCells, (std::vector<CellPos>{{0, 199}}));
  for (int direction : {kDirectionLeft, kDirectionDown}) {
    ASSERT_TRUE(o.StartMove(direction, 1));
    EXPECT_FALSE(o.canMove);
    RunMove(o);
  }
  EXPECT_EQ(o.positions[0], (CellPos{0, 199}));
  // A non-solid object may walk off the grid; it then covers nothing.
  CharaManage& g = PlaceObject(2, 0, 3);
  Frame();
  g.StartMove(kDirectionLeft, 2);
  RunMove(g);
  EXPECT_EQ(g.positions[0], (CellPos{-2, 3}));
  EXPECT_TRUE(g.occupiedCells.empty());
  // A range far larger than the grid covers the grid at most.
  CharaManage& big = PlaceObject(3, 10, 10);
  big.rangeLeft = big.rangeTop = -2000000000;
  big.rangeRight = big.rangeBottom = 2000000000;
  Frame();
  EXPECT_EQ(big.occupiedCells.size(), 40000u);
}

TEST_F(Movement, IdleMotionSwingsThroughTheShownRow) {
  struct Case {
    int divisor, period;
  } cases[] = {{1, 16}, {8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    CharaManage& o = PlaceObject(1, 5, 5);
    o.pattern = 4;
    o.idleAnimation = true;
    o.idleCounter = 0;
    o.idleStep = 1;
    o.speedDivisor = c.divisor;
    std::vector<int> shown;
    for (int frame = 1; frame <= 5 * c.period; ++frame) {
      Frame();
      if (frame % c.period == 0) shown.push_back(o.pattern);
      if (frame % c.period == c.period - 1 && c.period > 1) {
        EXPECT_EQ(o.pattern, shown.empty() ? 4 : shown.back());
      }
    }
    EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 4, 5}));
  }
  // Not while moving.
  CharaManage& o = PlaceObject(2, 8, 8);
  o.idleAnimation = true;
  o.speedDivisor = 1;
  Frame();
  EXPECT_EQ(o.idleCounter, 1);
  o.StartMove(kDirectionDown, 2);
  RunMove(o);
  // Only the arrival frame counts: the move has ended before the idle step.
  EXPECT_EQ(o.idleCounter, 2);
}

TEST_F(Movement, WarpsToTheThreeMapsOnly) {
  CharaManage& o = PlaceObject(1, 5, 5);
  o.solid = true;
  Frame();
  o.warpPending = true;
  o.warpMapId = 1;
  o.warpX = 10;
  o.warpY = 12;
  Frame();
  EXPECT_FALSE(o.warpPending);
  EXPECT_EQ(o.mapId, 1);
  EXPECT_EQ(o.positions[1], (CellPos{10, 12}));
  EXPECT_EQ(o.positions[0], (CellPos{5, 5}));
  EXPECT_EQ(Grid(5, 5), 0);  // the cell left behind is free again
  EXPECT_EQ(fieldMaps.at(1).CollisionAt(10, 12), 1);

  for (auto [mapId, x, y] : {std::tuple{3, 1, 1}, {-1, 1, 1}, {0, 200, 0}, {0, 0, -1}}) {
    SCOPED_TRACE(testing::Message() << mapId << " " << x << "," << y);
    o.warpPending = true;
    o.warpMapId = mapId;
    o.warpX = x;
    o.warpY = y;
    Frame();
    EXPECT_FALSE(o.warpPending);  // refused, and no longer pending
    EXPECT_EQ(o.mapId, 1);
    EXPECT_EQ(o.positions[1], (CellPos{10, 12}));
  }
  // An initial position on another map id is refused the same way.
  o.initialMapId = 5;
  o.ResetToInitial();
  EXPECT_EQ(o.mapId, 1);
}

// A walker that a scene moves to another place in the middle of a step must
// leave nothing blocked behind: neither the cells it stood on nor those its
// step had reserved, on whichever map they lie. Afterwards its cells are only
// where it stands and where its step goes on to.
TEST_F(Movement, AMapMoveLeavesOnlyTheWalkersOwnCellsBlocked) {
  struct Case {
    const char* name;
    int framesIntoStep;  // of a step right from (5, 5); -1: standing
    int map, x, y;
    bool turnToo;  // a turn in the same frame, as a scene that places and turns the walker
  } cases[] = {
      {"mid-step, to another map", 5, 1, 10, 12, false},
      {"mid-step, on its own map", 5, 0, 12, 8, false},
      {"mid-step, with a turn in the same frame", 5, 1, 10, 12, true},
      {"mid-step, on its own map with a turn", 5, 0, 12, 8, true},
      {"in the frame the step arrives", 15, 1, 10, 12, false},
      {"standing", -1, 1, 10, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFieldMaps();
    fieldManager.objects.clear();
    map0 = &MakeMap(0, 20, 20);
    MakeMap(1, 20, 20);
    // Walls: one on map 0, and two on map 1 at the coordinates the walker
    // leaves on map 0, which must not be taken for its cells there.
    map0->SetCollision(3, 3, 1);
    for (int x : {5, 6}) fieldMaps.at(1).SetCollision(x, 5, 1);
    const std::set<std::pair<int, int>> walls[2] = {Blocked(0), Blocked(1)};

    CharaManage& o = PlaceObject(1, 5, 5);
    o.solid = true;
    Frame();
    if (c.framesIntoStep >= 0) {
      ASSERT_TRUE(o.StartMove(kDirectionRight, 1));
      for (int i = 0; i < c.framesIntoStep; ++i) Frame();
      ASSERT_TRUE(o.moving);
    }
    MapMoveCommand warp(1, c.map, c.x, c.y);
    MoveCommand turn(1, kDirectionUp, 0);
    EXPECT_FALSE(warp.Update());
    if (c.turnToo) turn.Update();
    Frame();
    EXPECT_TRUE(warp.Update());
    ASSERT_EQ(o.mapId, c.map);

    auto expectOnly = [&](std::vector<std::pair<int, int>> own) {
      for (int m : {0, 1}) {
        std::set<std::pair<int, int>> expected = walls[m];
        if (m == c.map) expected.insert(own.begin(), own.end());
        EXPECT_EQ(Blocked(m), expected) << "map " << m;
      }
    };
    const CellPos at = o.positions[static_cast<std::size_t>(c.map)];
    // A step that goes on holds the cell it goes to.
    if (o.moving) expectOnly({{at.x, at.y}, {at.x + 1, at.y}});
    else expectOnly({{at.x, at.y}});
    RunMove(o);
    // A warp does not end a step: unless a turn replaced it, the step goes on
    // from the target cell.
    const bool stepped = c.framesIntoStep >= 0 && !c.turnToo;
    EXPECT_EQ(o.positions[static_cast<std::size_t>(c.map)], (CellPos{c.x + (stepped ? 1 : 0), c.y}));
    const CellPos end = o.positions[static_cast<std::size_t>(c.map)];
    expectOnly({{end.x, end.y}});

    // Another solid object walks, one tested step at a time, into the cells
    // the walker left.
    CharaManage& other = PlaceObject(2, 8, 5);
    other.solid = true;
    Frame();
    for (int step = 0; step < 3; ++step) {
      ASSERT_TRUE(other.StartMove(kDirectionLeft, 1));
      EXPECT_TRUE(other.canMove) << "step " << step;
      RunMove(other);
    }
    EXPECT_EQ(other.positions[0], (CellPos{5, 5}));
  }
}

// "<mv>" drops a step in progress: the cell the step had reserved is free
// again, whether the new move turns, walks back or walks on the same way.
TEST_F(Movement, AMoveCommandMidStepReleasesTheReservedCell) {
  struct Case {
    const char* name;
    int direction, steps;
    CellPos end;
  } cases[] = {
      {"turn", kDirectionUp, 0, {5, 5}},
      {"back", kDirectionLeft, 1, {4, 5}},
      {"on the same way", kDirectionRight, 1, {6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fieldManager.objects.clear();
    map0->collision = MakeCollisionGrid();
    CharaManage& o = PlaceObject(1, 5, 5);
    o.solid = true;
    Frame();
    ASSERT_TRUE(o.StartMove(kDirectionRight, 1));
    for (int i = 0; i < 5; ++i) Frame();
    ASSERT_EQ(Grid(6, 5), 1);
    MoveCommand move(1, c.direction, c.steps);
    move.Update();
    EXPECT_TRUE(o.canMove);  // not stopped by its own reservation
    RunMove(o);
    EXPECT_EQ(o.positions[0], c.end);
    EXPECT_EQ(Blocked(0), (std::set<std::pair<int, int>>{{c.end.x, c.end.y}}));
  }
}

// Walkers moved in one frame onto the cells that others leave in the same
// frame, as a scene moves a queue up: whatever the update order, every cell
// one of them covers stays blocked and the cell left at the end is free.
TEST_F(Movement, MapMovesInOneFrameKeepTheCellsOthersMoveOnto) {
  // Ids in update order 0, 1, 2, 3, 4; the queue's head (1) stays.
  const std::vector<std::pair<int, int>> from = {{0, 11}, {1, 3}, {2, 5}, {3, 7}, {4, 9}};
  for (auto [id, y] : from) PlaceObject(id, 5, y).solid = true;
  Frame();
  std::vector<MapMoveCommand> moves = {{2, 0, 5, 3}, {3, 0, 5, 5}, {4, 0, 5, 7}, {0, 0, 5, 9}};
  for (MapMoveCommand& move : moves) move.Update();
  Frame();
  EXPECT_EQ(Blocked(0), (std::set<std::pair<int, int>>{{5, 3}, {5, 5}, {5, 7}, {5, 9}}));
}

// A shopkeeper stands solid over the walls of a counter, as the sample's
// do: a scene that sends it away, or lets it walk off, leaves the counter a
// wall, each cell with the value the map gives it, and the walker below
// still stops at it.
TEST_F(Movement, ASolidObjectOverWallsLeavesThemWallsWhenItGoes) {
  struct Case {
    const char* name;
    int framesIntoStep;  // of a walk up before the scene acts; -1: standing
    bool mapMove;        // "<mpmv>" to (map, x, y); else "<mv>" up 2
    int map, x, y;
  } cases[] = {
      {"moved to another map", -1, true, 1, 10, 10},
      {"moved on its own map", -1, true, 0, 12, 12},
      {"moved to another map mid-step", 5, true, 1, 10, 10},
      {"walks off up two cells", -1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFieldMaps();
    fieldManager.objects.clear();
    map0 = &MakeMap(0, 20, 20);
    MakeMap(1, 20, 20);
    // The counter: cells (3, 6) to (7, 6), one of them of another value.
    for (int x = 3; x <= 7; ++x) map0->SetCollision(x, 6, x == 6 ? 2 : 1);
    const std::set<std::pair<int, int>> counter = Blocked(0);

    // The keeper covers (4, 5)-(6, 6): three cells of the counter and three
    // free ones behind it. The walker stands below the counter.
    CharaManage& keeper = PlaceObject(1, 5, 5);
    keeper.solid = true;
    keeper.rangeLeft = -1;
    keeper.rangeRight = 1;
    keeper.rangeBottom = 1;
    CharaManage& walker = PlaceObject(2, 5, 7);
    walker.solid = true;
    Frame();
    if (c.framesIntoStep >= 0) {
      ASSERT_TRUE(keeper.StartMove(kDirectionUp, 1));
      for (int i = 0; i < c.framesIntoStep; ++i) Frame();
    }
    MapMoveCommand warp(1, c.map, c.x, c.y);
    MoveCommand walk(1, kDirectionUp, 2);
    if (c.mapMove) {
      warp.Update();
    } else {
      walk.Update();
    }
    for (int frame = 0; frame < 100 && !(c.mapMove ? warp.Update() : walk.Update()); ++frame) Frame();
    RunMove(keeper);

    // The counter is whole again, each cell as the map has it, and nothing
    // else is blocked but the two objects' own cells.
    for (int x = 3; x <= 7; ++x) EXPECT_EQ(Grid(x, 6), x == 6 ? 2 : 1) << x;
    std::set<std::pair<int, int>> expected = counter;
    expected.insert({5, 7});
    if (keeper.mapId == 0) {
      for (const CellPos& cell : keeper.occupiedCells) expected.insert({cell.x, cell.y});
    }
    EXPECT_EQ(Blocked(0), expected);

    // The walker walks up into the counter: it stops there.
    ASSERT_TRUE(walker.StartMove(kDirectionUp, 1));
    EXPECT_FALSE(walker.canMove);
    RunMove(walker);
    EXPECT_EQ(walker.positions[0], (CellPos{5, 7}));
  }
}

// A walk of several steps tests only its first cell, so a solid object may
// step onto a wall and off it again; a scene may also take it away while it
// stands there. The wall is a wall again afterwards, with its own value.
TEST_F(Movement, AWalkOverAWallLeavesTheWall) {
  struct Case {
    const char* name;
    int steps;     // a walk right from (3, 5)
    bool mapMove;  // "<mpmv>" to map 1 once it stands on the wall
  } cases[] = {
      {"walks on over it", 3, false},
      {"stops on it, then walks off", 2, false},
      {"taken to another map from it", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFieldMaps();
    fieldManager.objects.clear();
    map0 = &MakeMap(0, 20, 20);
    MakeMap(1, 20, 20);
    map0->SetCollision(5, 5, 3);
    CharaManage& o = PlaceObject(1, 3, 5);
    o.solid = true;
    Frame();
    ASSERT_TRUE(o.StartMove(kDirectionRight, c.steps));
    RunMove(o);
    if (c.steps == 2) {
      ASSERT_EQ(o.positions[0], (CellPos{5, 5}));
      if (c.mapMove) {
        MapMoveCommand warp(1, 1, 10, 10);
        warp.Update();
        Frame();
      } else {
        ASSERT_TRUE(o.StartMove(kDirectionDown, 1));
        RunMove(o);
      }
    }
    EXPECT_EQ(Grid(5, 5), 3);
    std::set<std::pair<int, int>> expected = {{5, 5}};
    if (o.mapId == 0) expected.insert({o.positions[0].x, o.positions[0].y});
    EXPECT_EQ(Blocked(0), expected);
  }
}

// Two solid objects that start towards one free cell in the same frame both
// pass the move test, and both steps reserve it. When a scene drops one of
// the steps, the cell stays blocked while the other still goes into it: the
// walker held against it never joins an object on its cell. When both are
// dropped the cell is free again.
TEST_F(Movement, TwoStepsIntoOneCellKeepItBlockedUntilBothAreDropped) {
  struct Case {
    const char* name;
    bool dropFirst, dropSecond;
  } cases[] = {
      {"the first step dropped", true, false},
      {"the second step dropped", false, true},
      {"both steps dropped", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fieldManager.objects.clear();
    map0->collision = MakeCollisionGrid();
    // The cell (5, 5) between the two objects; the walker below it.
    CharaManage& first = PlaceObject(1, 4, 5);
    CharaManage& second = PlaceObject(2, 6, 5);
    CharaManage& walker = PlaceObject(3, 5, 6);
    for (CharaManage* o : {&first, &second, &walker}) o->solid = true;
    Frame();
    MoveCommand in1(1, kDirectionRight, 1), in2(2, kDirectionLeft, 1);
    in1.Update();
    in2.Update();
    ASSERT_TRUE(first.canMove);
    ASSERT_TRUE(second.canMove);
    MoveCommand turn1(1, kDirectionUp, 0), turn2(2, kDirectionUp, 0);
    int sharedFrames = 0;
    for (int frame = 1; frame <= 80; ++frame) {
      // Up held from the frame after the drop; the scene acts after the
      // input, as in the field's frame.
      if (frame > 4 && !walker.moving) walker.StartMove(kDirectionUp, 1);
      if (frame == 4) {
        if (c.dropFirst) turn1.Update();
        if (c.dropSecond) turn2.Update();
      }
      Frame();
      const CellPos a = first.positions[0], b = second.positions[0], w = walker.positions[0];
      if (a == b || a == w || b == w) ++sharedFrames;
    }
    EXPECT_EQ(sharedFrames, 0);
    RunMove(walker);  // up released
    if (c.dropFirst && c.dropSecond) {
      EXPECT_EQ(first.positions[0], (CellPos{4, 5}));
      EXPECT_EQ(second.positions[0], (CellPos{6, 5}));
      EXPECT_LT(walker.positions[0].y, 5);  // it walked through the cell left free
      EXPECT_EQ(Grid(5, 5), 0);
    } else {
      EXPECT_EQ(walker.positions[0], (CellPos{5, 6}));
      EXPECT_EQ(Grid(5, 5), 1);
    }
    std::set<std::pair<int, int>> expected;
    for (const CharaManage* o : {&first, &second, &walker}) expected.insert({o->positions[0].x, o->positions[0].y});
    EXPECT_EQ(Blocked(0), expected);
  }
}

TEST_F(Movement, SolidObjectOnAMapWithoutDataWritesNothing) {
  CharaManage& o = PlaceObject(1, 5, 5, 2);
  o.solid = true;
  Frame();
  o.StartMove(kDirectionRight, 1);
  EXPECT_TRUE(o.canMove);
  RunMove(o);
  EXPECT_EQ(o.positions[2], (CellPos{6, 5}));
  EXPECT_EQ(fieldMaps.count(2), 0u);
}

TEST_F(Movement, MainObjectGivesTheFieldItsOffsetsAndMap) {
  CharaManage& o = PlaceObject(7, 5, 5, 1);
  fieldManager.mainObjectId = 7;
  fieldManager.currentMapId = 4;
  Frame();
  EXPECT_EQ(fieldManager.currentMapId, 1);
  o.StartMove(kDirectionDown, 1);
  Frame();
  Frame();
  EXPECT_EQ(fieldManager.mainPixelOffsetX, 0);
  EXPECT_EQ(fieldManager.mainPixelOffsetY, 4);
}

TEST_F(Movement, ArrowPriorityUpDownLeftRight) {
  struct Case {
    std::vector<int> held;
    int direction;
  } cases[] = {{{}, -1},
               {{key::Right}, kDirectionRight},
               {{key::Left, key::Right}, kDirectionLeft},
               {{key::Down, key::Left, key::Right}, kDirectionDown},
               {{key::Up, key::Down, key::Left, key::Right}, kDirectionUp},
               {{key::Up, key::Right}, kDirectionUp}};
  for (const Case& c : cases) {
    ResetInput();
    for (int k : c.held) qvtest::SetKeyState(k, true);
    EXPECT_EQ(HeldArrowDirection(), c.direction);
  }
}

class Triggers : public Movement {};

TEST_F(Triggers, ActionKeyRaisesTheObjectsInFront) {
  CharaManage& main = PlaceObject(1, 5, 5);
  fieldManager.mainObjectId = 1;
  PlaceObject(2, 5, 4);                      // above
  PlaceObject(3, 5, 6);                      // below
  CharaManage& wide = PlaceObject(4, 4, 4);  // covers (4,4) and (5,4)
  wide.rangeRight = 1;
  PlaceObject(5, 5, 4, 1);  // same cell on another map
  Frame();

  main.CheckActionTarget();  // Return up: sets the latch
  qvtest::SetKeyState(key::Return, true);
  main.CheckActionTarget();
  EXPECT_TRUE(fieldManager.objects.at(2).actionTriggered);
  EXPECT_TRUE(fieldManager.objects.at(4).actionTriggered);
  EXPECT_FALSE(fieldManager.objects.at(3).actionTriggered);
  EXPECT_FALSE(fieldManager.objects.at(5).actionTriggered);
  EXPECT_FALSE(main.actionTriggered);

  // Held: acts once per press.
  fieldManager.objects.at(2).actionTriggered = false;
  main.CheckActionTarget();
  EXPECT_FALSE(fieldManager.objects.at(2).actionTriggered);

  // Facing down after a step down.
  qvtest::SetKeyState(key::Return, false);
  main.facing = kDirectionDown;
  main.CheckActionTarget();
  qvtest::SetKeyState(key::Return, true);
  main.CheckActionTarget();
  EXPECT_TRUE(fieldManager.objects.at(3).actionTriggered);
  EXPECT_FALSE(fieldManager.objects.at(2).actionTriggered);
}

TEST_F(Triggers, ContactIsRaisedEveryFrameWhileOverlapping) {
  PlaceObject(1, 5, 5);
  fieldManager.mainObjectId = 1;
  CharaManage& area = PlaceObject(2, 4, 5);
  area.rangeRight = 1;      // covers (4,5) and (5,5)
  PlaceObject(3, 5, 5, 1);  // another map
  PlaceObject(4, 6, 5);     // next to the main object
  Frame();
  for (int frame = 0; frame < 3; ++frame) {
    CheckContactTargets();
    EXPECT_TRUE(area.contactTriggered);
    area.contactTriggered = false;  // consumed by a sequence
  }
  EXPECT_FALSE(fieldManager.objects.at(1).contactTriggered);
  EXPECT_FALSE(fieldManager.objects.at(3).contactTriggered);
  EXPECT_FALSE(fieldManager.objects.at(4).contactTriggered);
}

TEST_F(Triggers, WithoutAMainObjectNothingHappensAndNothingIsAdded) {
  PlaceObject(2, 0, 0);
  fieldManager.mainObjectId = 9;
  fieldManager.cameraTileX = 3;
  Frame();
  CheckContactTargets();
  UpdateCamera();
  EXPECT_EQ(fieldManager.objects.size(), 1u);
  EXPECT_EQ(FindMainObject(), nullptr);
  EXPECT_EQ(fieldManager.cameraTileX, 3);
  EXPECT_FALSE(fieldManager.objects.at(2).contactTriggered);
}

TEST(ObjectIds, SnapshotInAscendingOrder) {
  qvtest::HeadlessPlatformGuard guard;
  for (int id : {40, -3, 7, 1000, 0, 12}) fieldManager.objects[id].objectId = id;
  EXPECT_EQ(SortedObjectIds(fieldManager.objects), (std::vector<int>{-3, 0, 7, 12, 40, 1000}));
}

}  // namespace

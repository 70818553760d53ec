// Field objects: the main character, the other characters and the invisible
// trigger areas that carry event scripts. The script compiler fills one
// prototype object from a scenario's object data file and copies it into the
// field manager's object table.
//
// An object stands on one of three maps (0, 1, 2) at a cell of that map's
// collision grid and covers the cells of its range around that cell. It walks
// cell by cell: a step takes framesPerStep frames, during which the sprite
// moves by pixel offsets and shows the next frame of its walking row.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "script/Sequence.h"

// One cell of a map's collision grid (32 x 32 pixels; a tile is 2 x 2 cells).
struct CellPos {
  int x = 0;
  int y = 0;
  bool operator==(const CellPos&) const = default;
};

// Direction codes of moves and of `facing`. Any other code has no step vector.
enum Direction { kDirectionUp = 0, kDirectionDown = 1, kDirectionLeft = 2, kDirectionRight = 3 };

// Sprite frames: 3 columns by 4 rows of 64 x 96 pixels, row by row. Rows face
// down (0..2), left (3..5), right (6..8) and up (9..11); the middle frame of a
// row is the standing frame.
constexpr int kSpriteFrames = 12;
constexpr int kSpriteWidth = 64;
constexpr int kSpriteHeight = 96;
// The standing frame of a direction, or -1 for a code without one.
int StandingFrame(int direction);

// One line of an object's chip-set or face list: id and image path.
struct GraphicListEntry {
  int id = 0;
  std::string path;
  bool operator==(const GraphicListEntry&) const = default;
};

class ObjectBase {
 public:
  std::string name;
  int objectId = 0;
  int nameColor = 0xFFFFFF;
  bool visible = false;
  bool solid = false;
  int pixelOffsetX = 0;
  int pixelOffsetY = 0;
  int stepFrame = 1;
  int stepsDone = 0;
  int mapId = 0;
  int moveDx = 0;
  int moveDy = 0;
  int pattern = 1;
  int patternStep = 1;
  int facing = 0;
  int rangeLeft = 0;
  int rangeRight = 0;
  int rangeTop = 0;
  int rangeBottom = 0;
  std::array<CellPos, 3> positions{};  // the object's cell on maps 0, 1 and 2
  std::vector<CellPos> occupiedCells;
  std::vector<CellPos> leadingCells;
  int initialX = 0;
  int initialY = 0;
  int initialMapId = 0;
  bool moving = false;
  bool canMove = true;
  int stepCount = 0;
  int moveDirection = 0;
  bool actionTriggered = false;
  bool contactTriggered = false;
  bool warpPending = false;
  int warpMapId = 0;
  int warpX = 0;
  int warpY = 0;
  std::unordered_map<int, std::array<ImageHandle, 12>> chipSetImages;
  std::unordered_map<int, ImageHandle> faceImages;
};

class CharaManage : public ObjectBase {
 public:
  CharaManage() { ResetToInitial(); }

  // The object goes to its initial map and cell, and every command of every
  // sequence returns to its state before its first update. An initial map
  // other than 0, 1 or 2 is ignored: the object stays where it was.
  void ResetToInitial();

  // The object's cell on its map, or null while mapId names none of the three
  // maps an object can stand on.
  CellPos* Position();
  const CellPos* Position() const;

  // Starts a move of `steps` cells (0 = turn only; a negative count is taken
  // as a turn). False, changing nothing, while a move is in progress. A solid
  // object tests the cells ahead of its leading edge once, here. A step that
  // was dropped before it arrived ("<mv>" clears `moving` to start its own
  // move) gives back the cells it had reserved first.
  bool StartMove(int direction, int steps);
  // One frame of movement: a pending warp, then the move in progress. A warp
  // gives back the cells the object held where it was (those it stood on and
  // those its step had reserved); a step in progress goes on from the target
  // cell and holds the cells it now goes to.
  void UpdateMove();
  // leadingCells := the covered cells on the side the move goes to.
  void ComputeLeadingEdge();
  // The next walking frame of the move's row; acts only when frame is 1.
  void StepWalkAnimation(int frame);
  // The idle swing through the shown row (standing objects with idle motion).
  void StepIdleMotion();
  // occupiedCells := the cells of the range around the position that lie on
  // the 200 x 200 grid.
  void RebuildOccupiedCells();
  // The action test of the main object: on a Return press, every other object
  // on its map that covers a cell in front of it gets actionTriggered.
  void CheckActionTarget();
  // Whether the object covers at least one of the cells (by its last
  // occupiedCells).
  bool CoversAny(const std::vector<CellPos>& cells) const;

  int framesPerStep = 16;
  int walkFrames = 16;
  int speedDivisor = 1;
  int idleStep = 1;
  int idleCounter = 0;
  bool idleAnimation = false;
  int chipSetId = 0;
  std::vector<GraphicListEntry> charaChipList;
  std::vector<GraphicListEntry> faceGraphicList;
  std::vector<Sequence> sequences;

  // The cells ahead of the object that the step in progress holds (those
  // it does not cover already), and the map they lie on (-1: none). They
  // become its own cells when the step arrives, and are given back when it
  // does not; while the step runs, no other object gives them back.
  int reservedMapId = -1;
  std::vector<CellPos> reservedCells;

 private:
  // Blocks the cells one step ahead of the covered cells, recording those
  // the object does not cover.
  void ReserveStep();
  // Gives back the cells the step in progress reserved.
  void ReleaseReservation();
  // Gives back every cell the object holds on its map before it is put
  // elsewhere.
  void LeaveCells();
};

inline constexpr int kObjectMapCount = 3;

// The ids of an object table in ascending order: every walk over the objects
// takes this snapshot first, so an object added during the walk (a command may
// add one) is not visited by it, and the order does not depend on the table.
std::vector<int> SortedObjectIds(const std::unordered_map<int, CharaManage>& objects);

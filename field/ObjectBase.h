// Field objects: the main character, the other characters and the invisible
// trigger areas that carry event scripts. The script compiler fills one
// prototype object from a scenario's object data file and copies it into the
// field manager's object table.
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
  // sequence returns to its state before its first update.
  void ResetToInitial();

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
};

inline constexpr int kObjectMapCount = 3;

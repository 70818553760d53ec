// The object and map commands: "<mv>" walks an object, "<mpmv>" moves it to a
// cell of another map, "<cgoc>" changes its chip set and sprite frame,
// "<cgos>" its frames per cell, "<cgsm>" its idle motion, "<cgmo>" makes
// another object the main object, and "<cgmc>" replaces one tile of a map
// layer. None blocks the runner; the walk and the map move stay in progress
// until the object has arrived, the others finish in their first frame.
//
// An id that names no object of the field changes nothing: no object is made
// for it, and a walk or map move of it finishes at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/Command.h"

class MoveCommand final : public CommandBase {
 public:
  MoveCommand(int id, int dir, int n) : targetId(id), direction(dir), steps(n) {}
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  int targetId;
  int direction;  // 0 up, 1 down, 2 left, 3 right
  int steps;      // cells to walk; 0 = turn only
  bool started = false;
};

class MapMoveCommand final : public CommandBase {
 public:
  MapMoveCommand(int id, int map, int x, int y) : targetId(id), targetMapId(map), cellX(x), cellY(y) {}
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  int targetId;
  int targetMapId;
  int cellX;  // the target cell, in 32-pixel cells
  int cellY;
  bool started = false;
};

class ChangeObjectChipCommand final : public CommandBase {
 public:
  ChangeObjectChipCommand(int id, int set, int frame) : targetId(id), chipSet(set), chipPattern(frame) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int targetId;
  int chipSet;      // -1 = keep the current one
  int chipPattern;  // sprite frame 0..11
};

class ChangeObjectSpeedCommand final : public CommandBase {
 public:
  ChangeObjectSpeedCommand(int id, int frames) : targetId(id), speed(frames) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int targetId;
  int speed;  // frames per cell at normal speed; 0 = keep
};

class ChangeObjectStandbyMotionCommand final : public CommandBase {
 public:
  ChangeObjectStandbyMotionCommand(int id, bool on) : targetId(id), enabled(on) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int targetId;
  bool enabled;
};

class ChangeMainObjectIDCommand final : public CommandBase {
 public:
  explicit ChangeMainObjectIDCommand(int id) : targetId(id) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int targetId;
};

class ChangeMapChipCommand final : public CommandBase {
 public:
  ChangeMapChipCommand(int map, int layer, int x, int y, int c)
      : targetMapId(map), layerKey(layer), tileX(x), tileY(y), chip(c) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int targetMapId;
  int layerKey;
  int tileX;  // a tile of the layer grid, in 64-pixel tiles
  int tileY;
  int chip;  // map-chip index to store
};

std::shared_ptr<CommandBase> MakeMoveCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeMapMoveCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeChangeObjectChipCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeChangeObjectSpeedCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeChangeObjectStandbyMotionCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeChangeMainObjectIDCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeChangeMapChipCommand(const std::vector<std::string>& fields, int objectId);

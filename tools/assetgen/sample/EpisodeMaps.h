// The three maps of the sample episode, as character grids: one character
// per 64-pixel tile, read through a legend into the tile layers and the
// collision grid. The scripts' positions are written against these grids
// (see the comments in SequenceFile/SequenceFileList.txt).
#pragma once

#include <string>
#include <vector>

namespace episodemaps {

// Chips of the café sheet (chip set 0), 8 across; the last two are the town
// around the café: the sidewalk below its front wall and the roofs.
enum CafeChip {
  kCFloor,
  kCRug,
  kCWallTop,
  kCWall,
  kCWindow,
  kCShelf,
  kCMenu,
  kCRestroomDoor,
  kCSideWallL,
  kCSideWallR,
  kCBottomWall,
  kCDoor,
  kCDoormat,
  kCCounter,
  kCCounterMachine,
  kCCounterSide,
  kCTable,
  kCTableTea,
  kCChair,
  kCPlant,
  kCLamp,
  kCOutsideWalk,
  kCRoof,
  kCafeChipCount
};
// Chips of the street sheet (chip set 1).
enum StreetChip {
  kSRoof,
  kSSidewalk,
  kSCurb,
  kSRoad,
  kSRoadLine,
  kSCrosswalk,
  kSPuddle,
  kSFence,
  kSCafeUpper,
  kSCafeLower,
  kSCafeDoor,
  kSBookUpper,
  kSBookLower,
  kSBookDoor,
  kSBldgUpper,
  kSBldgLower,
  kSStoreUpper,
  kSStoreLower,
  kSStationUpper,
  kSStationLower,
  kSStationDoor,
  kSAlleyWallL,
  kSAlleyWallR,
  kSSteps,
  kSAlleyTop,
  kSVending,
  kSLamp,
  kSLampTop,
  kSRain1,
  kSRain2,
  kSSidewalkLow,
  kSBench,
  kSStoreSign,
  kSStationSign,
  kStreetChipCount
};
// Chips of the interiors sheet (chip set 2): bookshop, station, store stairs,
// and the town around them: the wet sidewalk outside their doors and the roofs.
enum InteriorChip {
  kIWood,
  kIWallTop,
  kIBookWall,
  kINotice,
  kISideL,
  kISideR,
  kIBottom,
  kIDoor,
  kIMat,
  kIShelf,
  kIRegister,
  kIPlant,
  kIStationFloor,
  kIStationWall,
  kITimetable,
  kIRestroomDoor,
  kIStanchion,
  kIBench,
  kITactile,
  kIGate,
  kIStairs,
  kILanding,
  kIStoreWall,
  kIFloorSign3,
  kIFloorSign2,
  kIFloorSign1,
  kIStoreRestroom,
  kIRail,
  kIStationBottom,
  kIStationDoor,
  kIRestroomSign,
  kIStoreSide,
  kIOutsideWalk,
  kIRoof,
  kIRain1,
  kIRain2,
  kInteriorChipCount
};
constexpr int kSheetColumns = 8;

// What one character of a grid stands for: the chips of the ground layer
// (key 0), the furnishing layer (key 1) and the layer over the objects (key
// 100), -1 for none, and whether the tile blocks walking.
struct Tile {
  char symbol;
  int ground, furnishing, over;
  bool blocked;
};

struct MapSpec {
  int id;
  std::string name;   // the map data file's [MapName]
  std::string file;   // the map data file, without extension
  std::string sheet;  // the chip sheet's file, without extension
  int chipSet;        // the chip set id of all three layers
  std::vector<std::string> rows;
  std::vector<Tile> legend;
  int rainChips = -1;  // first of two rain chips laid over every tile (key 100), -1 for none
};

const std::vector<MapSpec>& Maps();

}  // namespace episodemaps

// Tile maps of a scenario: their layers of map-chip indices, their collision
// grids, and the chip sheets the layers are drawn from.
//
// Units: a tile is 64 x 64 pixels and a cell 32 x 32, so a tile is 2 x 2 cells.
// Map sizes and layer grids count tiles; collision grids, object positions and
// the camera limits count cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"

// The view in tiles: 640 / 64 and 480 / 64 taken up to the next whole tile.
constexpr int screenTileColumns = 10;
constexpr int screenTileRows = 8;
// The tiles one layer pass draws: one more on each side of the view.
constexpr int drawTileColumns = screenTileColumns + 2;
constexpr int drawTileRows = screenTileRows + 2;

constexpr int kTilePixels = 64;
constexpr int kCellPixels = 32;

// A layer grid holds 100 x 100 tiles, a collision grid 200 x 200 cells.
constexpr int kLayerGridSize = 100;
constexpr int kCollisionGridSize = 200;
// A chip sheet has at most this many 64 x 64 cells.
constexpr int kChipSetCells = 1200;

// Bounds of what one entry's map lists and files may ask for. A hand-written
// scenario has some maps of three or four layers, each a file of some ten
// kilobytes, and a few chip sheets; lines past a bound are ignored as
// out-of-range ids are, and files past the read budget as files that do not
// open. Without them a list repeating one line for megabytes reads every
// named file (and each map its grid files) hundreds of thousands of times.
// The map data files a list names (the rest of the list is ignored).
constexpr std::size_t kMaxListedMapFiles = 256;
// The layers of one map: a layer key past them that the map does not hold
// yet is ignored (each layer holds a grid of 100 x 100 tiles and is drawn at
// every frame).
constexpr std::size_t kMaxMapLayers = 32;
// The map data and grid files one entry reads, in number and in bytes.
constexpr int kMaxMapFilesRead = 2048;
constexpr std::int64_t kMaxMapBytesRead = std::int64_t{32} << 20;
// The "id,file,xnum,ynum" lines a chip list loads (each cuts and decodes a
// sheet of up to 1200 cells); the rest of the list is ignored.
constexpr int kMaxChipListEntries = 256;

using LayerGrid = std::vector<int>;      // kLayerGridSize^2 values, row-major, -1 = no tile
using CollisionGrid = std::vector<int>;  // kCollisionGridSize^2 values, 0 = free

LayerGrid MakeLayerGrid();          // all 0
CollisionGrid MakeCollisionGrid();  // all free

// One loaded map.
struct FieldMap {
  int width = 0;   // in tiles
  int height = 0;  // in tiles
  // The camera limits in cells: at or beyond them the view stays at the
  // map's edge. A map made by a lookup has every number 0.
  int topLimit = 0;
  int bottomLimit = 0;
  int leftLimit = 0;
  int rightLimit = 0;
  std::map<int, LayerGrid> layers;   // layer key -> grid; keys below 100 under the objects
  std::map<int, int> layerChipSets;  // layer key -> chip set id
  // The map's own walls: the grid as its block data gave it. No script
  // command changes it ("<cgmc>" changes a layer's tile only); SetCollision
  // is the one way to, and it changes both grids.
  CollisionGrid walls = MakeCollisionGrid();
  // What moves test: the walls with the cells that solid objects hold (their
  // own and those their steps go to) written over them as 1.
  CollisionGrid collision = MakeCollisionGrid();

  // The tile of a layer grid, or -1 (no tile) outside the grid.
  static int TileAt(const LayerGrid& grid, int row, int column);
  // The collision value of a cell; cells outside the grid read as blocked.
  int CollisionAt(int x, int y) const;
  // The map's own value of a cell; cells outside the grid read as blocked.
  int WallAt(int x, int y) const;
  // Writes a cell of the map itself (its walls and what moves test); cells
  // outside the grid are ignored.
  void SetCollision(int x, int y, int value);
  // A solid object holds the cell: blocked whatever the map has there.
  void HoldCell(int x, int y);
  // No object holds the cell any more: it reads the map's own value again.
  void ReturnCell(int x, int y);
};

// The 1200 cells of one chip sheet, left to right, then top to bottom.
struct ChipSet {
  std::array<ImageHandle, kChipSetCells> cells{};  // all 0 when made
};

// Map id ("[MapID]") -> map, and chip set id -> sheet. Both made with maximum
// load factor 1.0 and 8 buckets.
extern std::unordered_map<int, FieldMap> fieldMaps;
extern std::unordered_map<int, ChipSet> chipSets;

// Read-only lookups that never add an entry: an id that names no map gives a
// map with every number 0, no layers and an all-free grid; FindFieldMap and
// FindChipSet give null.
const FieldMap& FieldMapOrEmpty(int mapId);
FieldMap* FindFieldMap(int mapId);
const ChipSet* FindChipSet(int chipSetId);

// "<cgmc>": tile (tileX, tileY) of layer layerKey of the map := chip. A map or
// layer that is not loaded, or a tile outside the 100 x 100 grid, changes
// nothing (false).
bool SetMapChip(int mapId, int layerKey, int tileX, int tileY, int chip);

// ---------------------------------------------------------------------------
// Loading (when the field is entered).

// One "[LayerDataList]" line: the grid file (already prefixed with the map
// folder) and the chip set of a layer.
struct LayerSource {
  std::string path;
  int chipSetId = 0;
};

// What the map data file reader collects. One record serves every file of a
// run: the id and the name carry over to a file that names none.
struct MapDataRecord {
  int id = 0;
  std::string name;
  std::map<int, LayerSource> layerSources;
  std::string blockDataPath;
  int width = 0;
  int height = 0;
};

// The map data files named by the last "MapDataList.txt" read.
extern std::vector<std::string> mapDataFilePaths;

// Reads "MapData/MapDataList.txt" of the scenario folder, empties fieldMaps and
// reads every listed map file (within kMaxMapFilesRead and kMaxMapBytesRead
// for the map and grid files together).
void LoadMapDataFiles(const std::string& scenarioFolder);
// Empties mapDataFilePaths, then appends folder + line for every data line, up
// to kMaxListedMapFiles.
void LoadMapDataList(const std::string& listPath, const std::string& folder);
// Reads one map data file and stores it with AddFieldMap (nothing when the
// file does not open). It and its grid files count towards the entry's
// budget of map files (kMaxMapFilesRead, kMaxMapBytesRead).
void LoadMapDataFile(const std::string& path, const std::string& folder);
// The header test of a map data file: false for a line that is not
// "[...]"; otherwise the open section becomes the one the line names (none
// for an unknown header) and the result is true. The open section carries
// over from one file to the next.
bool MatchMapSection(const std::string& line);
// "layer,file,chipset": true when the line had exactly three fields.
bool ParseLayerLine(const std::string& line, const std::string& folder);
// A new key past kMaxMapLayers in the record is ignored.
void SetLayerSource(int layerKey, const LayerSource& source);
// Stores the record into fieldMaps[record.id], merging into a map of the same
// id: its size and limits are replaced, the record's layers and collision
// rows overwrite the old ones. A layer key that would make the map's layers
// more than kMaxMapLayers is ignored.
void AddFieldMap(const MapDataRecord& record);
// Reads a grid file: line n is row n, comma-separated decimal numbers from
// column 0. A short row leaves the rest of its row as it was; values and rows
// beyond the grid are ignored (and not read). The file counts towards the
// entry's budget of map files, as LoadMapDataFile.
void LoadCsvGrid(const std::string& path, std::vector<int>& grid, int stride);

// Reads "MapChip/MapChipList.txt" of the scenario folder.
void LoadMapChips(const std::string& scenarioFolder);
// Every "id,file,xnum,ynum" line releases the cells of chip set id and cuts
// the sheet into xnum x ynum cells of 64 x 64 pixels (decoded in the
// background: LoadImageCellsInBackground), for the first kMaxChipListEntries
// such lines. A list prepared ahead is taken over as it was loaded then.
void LoadMapChipList(const std::string& listPath, const std::string& folder);
// Loads the scenario's chip list ahead, into a store of its own (the chip sets
// do not change), so that its sheets are decoded before the field is entered:
// the next LoadMapChips of the same scenario takes the cells over. A list
// prepared before and not taken is released.
void PrepareMapChips(const std::string& scenarioFolder);
// Releases a list prepared ahead and not taken (another scenario may be chosen).
void ReleasePreparedMapChips();

// The reader's state of the run (the record and the open section), for tests.
const MapDataRecord& CurrentMapDataRecord();

// Every table and the reader's state back to start-up, without releasing
// images (tests).
void ResetFieldMaps();

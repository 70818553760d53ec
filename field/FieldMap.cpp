#include "field/FieldMap.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "field/ResourceLoading.h"
#include "framework/TextData.h"

std::unordered_map<int, FieldMap> fieldMaps = [] {
  std::unordered_map<int, FieldMap> table;
  table.max_load_factor(1.0f);
  table.rehash(8);
  return table;
}();

std::unordered_map<int, ChipSet> chipSets = [] {
  std::unordered_map<int, ChipSet> table;
  table.max_load_factor(1.0f);
  table.rehash(8);
  return table;
}();

std::vector<std::string> mapDataFilePaths;

namespace {

// Known headers of a map data file, in the order a data line is dispatched.
enum MapSection { kMapId, kMapName, kMapSize, kLayerDataList, kBlockData, kMapSectionCount };
const char* const kMapSectionKeys[kMapSectionCount] = {
    "[MapID]", "[MapName]", "[MapSize]", "[LayerDataList]", "[BlockData]",
};

// The reader's state lives for the whole run: a file that begins with data
// lines before its first header adds them to the section the previous file
// ended in, and a file without "[MapID]" merges into the previous file's map.
struct MapReaderState {
  std::array<bool, kMapSectionCount> open{};
  MapDataRecord record;
};
MapReaderState reader;

// What the map files of one entry have read so far (LoadMapDataFiles starts
// it afresh): a map or grid file past either budget is handled as one that
// does not open.
struct MapReadBudget {
  int files = 0;
  std::int64_t bytes = 0;
};
MapReadBudget readBudget;

// Opens a map or grid file within the entry's budget and charges it: 0 when
// it does not open or the budget is spent.
FileHandle OpenMapFile(const std::string& path) {
  if (readBudget.files >= kMaxMapFilesRead) return 0;
  ++readBudget.files;
  std::int64_t size = 0;
  const FileHandle handle = OpenTextFile(path, &size);
  if (handle == 0) return 0;
  if (size > kMaxMapBytesRead - readBudget.bytes) {
    readBudget.bytes = kMaxMapBytesRead;
    CloseFileHandle(handle);
    return 0;
  }
  readBudget.bytes += size;
  return handle;
}

// Reads the map or grid file line by line as ForEachTextLine does, while
// onLine returns true. False when the file did not open (OpenMapFile).
bool ForEachMapFileLine(const std::string& path, const std::function<bool(const std::string&)>& onLine) {
  const FileHandle handle = OpenMapFile(path);
  if (handle == 0) return false;
  std::string buffer;
  while (FileHandleAtEnd(handle) == 0) {
    if (ReadTextLine(buffer, kTextLineBufferSize, handle) < 0) break;
    if (!onLine(std::string(buffer.c_str()))) break;
  }
  CloseFileHandle(handle);
  return true;
}

}  // namespace

LayerGrid MakeLayerGrid() { return LayerGrid(kLayerGridSize * kLayerGridSize, 0); }
CollisionGrid MakeCollisionGrid() { return CollisionGrid(kCollisionGridSize * kCollisionGridSize, 0); }

int FieldMap::TileAt(const LayerGrid& grid, int row, int column) {
  if (row < 0 || column < 0 || row >= kLayerGridSize || column >= kLayerGridSize) return -1;
  std::size_t index = static_cast<std::size_t>(row) * kLayerGridSize + static_cast<std::size_t>(column);
  return index < grid.size() ? grid[index] : -1;
}

namespace {

// The index of a cell in a collision grid, or -1 for a cell off the grid.
long CellIndex(const CollisionGrid& grid, int x, int y) {
  if (x < 0 || y < 0 || x >= kCollisionGridSize || y >= kCollisionGridSize) return -1;
  const std::size_t index = static_cast<std::size_t>(y) * kCollisionGridSize + static_cast<std::size_t>(x);
  return index < grid.size() ? static_cast<long>(index) : -1;
}

}  // namespace

int FieldMap::CollisionAt(int x, int y) const {
  // Walking off the grid counts as walking into a wall.
  const long index = CellIndex(collision, x, y);
  return index < 0 ? 1 : collision[static_cast<std::size_t>(index)];
}

int FieldMap::WallAt(int x, int y) const {
  const long index = CellIndex(walls, x, y);
  return index < 0 ? 1 : walls[static_cast<std::size_t>(index)];
}

void FieldMap::SetCollision(int x, int y, int value) {
  const long wall = CellIndex(walls, x, y);
  if (wall >= 0) walls[static_cast<std::size_t>(wall)] = value;
  const long index = CellIndex(collision, x, y);
  if (index >= 0) collision[static_cast<std::size_t>(index)] = value;
}

void FieldMap::HoldCell(int x, int y) {
  const long index = CellIndex(collision, x, y);
  if (index >= 0) collision[static_cast<std::size_t>(index)] = 1;
}

void FieldMap::ReturnCell(int x, int y) {
  const long index = CellIndex(collision, x, y);
  const long wall = CellIndex(walls, x, y);
  if (index >= 0) collision[static_cast<std::size_t>(index)] = wall >= 0 ? walls[static_cast<std::size_t>(wall)] : 0;
}

const FieldMap& FieldMapOrEmpty(int mapId) {
  static const FieldMap empty;
  auto it = fieldMaps.find(mapId);
  return it == fieldMaps.end() ? empty : it->second;
}

FieldMap* FindFieldMap(int mapId) {
  auto it = fieldMaps.find(mapId);
  return it == fieldMaps.end() ? nullptr : &it->second;
}

const ChipSet* FindChipSet(int chipSetId) {
  auto it = chipSets.find(chipSetId);
  return it == chipSets.end() ? nullptr : &it->second;
}

bool SetMapChip(int mapId, int layerKey, int tileX, int tileY, int chip) {
  FieldMap* map = FindFieldMap(mapId);
  if (!map) return false;
  auto layer = map->layers.find(layerKey);
  if (layer == map->layers.end()) return false;
  if (tileX < 0 || tileY < 0 || tileX >= kLayerGridSize || tileY >= kLayerGridSize) return false;
  std::size_t index = static_cast<std::size_t>(tileY) * kLayerGridSize + static_cast<std::size_t>(tileX);
  if (index >= layer->second.size()) return false;
  layer->second[index] = chip;
  return true;
}

// ---------------------------------------------------------------------------
// Map files

void LoadMapDataFiles(const std::string& scenarioFolder) {
  const std::string folder = ResourceFolder(scenarioFolder, "MapData");
  LoadMapDataList(ResourceListPath(folder, "MapDataList.txt"), folder);
  // Maps of the previous scenario never survive, also when the list is missing.
  fieldMaps.clear();
  readBudget = MapReadBudget{};
  for (const std::string& path : mapDataFilePaths) LoadMapDataFile(path, folder);
}

void LoadMapDataList(const std::string& listPath, const std::string& folder) {
  mapDataFilePaths.clear();
  ForEachTextLine(listPath, [&](const std::string& line) {
    if (IsSkippedLine(line) || mapDataFilePaths.size() >= kMaxListedMapFiles) return;
    mapDataFilePaths.push_back(folder + line);
  });
}

bool MatchMapSection(const std::string& line) {
  // "\[.*\]" over the whole line ("." stops at CR and LF).
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  if (line.find_first_of("\r\n") != std::string::npos) return false;
  for (int i = 0; i < kMapSectionCount; ++i) reader.open[static_cast<std::size_t>(i)] = line == kMapSectionKeys[i];
  return true;
}

bool ParseLayerLine(const std::string& line, const std::string& folder) {
  std::vector<std::string> fields = SplitByComma(line);
  if (fields.size() != 3) return false;
  SetLayerSource(ParseLenientInt(fields[0]), LayerSource{folder + fields[1], ParseLenientInt(fields[2])});
  return true;
}

void SetLayerSource(int layerKey, const LayerSource& source) {
  std::map<int, LayerSource>& sources = reader.record.layerSources;
  if (sources.size() >= kMaxMapLayers && sources.count(layerKey) == 0) return;
  sources[layerKey] = source;
}

void LoadMapDataFile(const std::string& path, const std::string& folder) {
  MapDataRecord& record = reader.record;
  // Once the file has opened (seen at its first line, or after it when it has
  // none), the record starts afresh except for its id and name.
  bool started = false;
  auto startRecord = [&] {
    if (started) return;
    started = true;
    record.layerSources.clear();
    record.blockDataPath.clear();
    record.width = 0;
    record.height = 0;
  };
  bool opened = ForEachMapFileLine(path, [&](const std::string& line) {
    startRecord();
    if (IsSkippedLine(line)) return true;
    if (MatchMapSection(line)) return true;
    if (reader.open[kMapId]) {
      record.id = ParseLenientInt(line);
    } else if (reader.open[kMapName]) {
      record.name = line;
    } else if (reader.open[kMapSize]) {
      std::vector<std::string> fields = SplitByComma(line);
      if (fields.size() == 2) {
        record.width = ParseLenientInt(fields[0]);
        record.height = ParseLenientInt(fields[1]);
      }
    } else if (reader.open[kLayerDataList]) {
      ParseLayerLine(line, folder);
    } else if (reader.open[kBlockData]) {
      record.blockDataPath = folder + line;
    }
    return true;
  });
  if (!opened) return;
  startRecord();
  AddFieldMap(record);
}

void AddFieldMap(const MapDataRecord& record) {
  // Loading is the one place where a lookup adds a map.
  FieldMap& map = fieldMaps[record.id];
  map.width = record.width;
  map.height = record.height;
  map.topLimit = screenTileRows - 1;
  map.bottomLimit = 2 * record.height - (screenTileRows - 1);
  map.leftLimit = screenTileColumns - 1;
  map.rightLimit = 2 * record.width - (screenTileColumns - 1);
  for (const auto& [key, source] : record.layerSources) {
    if (map.layers.size() >= kMaxMapLayers && map.layers.count(key) == 0) continue;
    auto [layer, added] = map.layers.try_emplace(key);
    if (added) layer->second = MakeLayerGrid();
    LoadCsvGrid(source.path, layer->second, kLayerGridSize);
    map.layerChipSets[key] = source.chipSetId;
  }
  // The grid is read while no object stands on the map: what moves test
  // starts as the map's own walls.
  if (!record.blockDataPath.empty()) {
    LoadCsvGrid(record.blockDataPath, map.walls, kCollisionGridSize);
    map.collision = map.walls;
  }
}

void LoadCsvGrid(const std::string& path, std::vector<int>& grid, int stride) {
  if (stride <= 0) return;
  const std::size_t rows = grid.size() / static_cast<std::size_t>(stride);
  std::size_t row = 0;
  // Lines past the grid's last row change nothing: they are not read.
  ForEachMapFileLine(path, [&](const std::string& line) {
    if (row >= rows) return false;
    // A row longer than the grid is cut at its edge rather than running on
    // into the row below; the values past it are not read.
    std::size_t start = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(stride) && start < line.size(); ++k) {
      std::size_t comma = line.find(',', start);
      if (comma == std::string::npos) comma = line.size();
      grid[row * static_cast<std::size_t>(stride) + k] = ParseLenientInt(line.substr(start, comma - start));
      start = comma + 1;
    }
    ++row;  // an empty line is a row too
    return row < rows;
  });
}

// ---------------------------------------------------------------------------
// Chip sheets

namespace {

// One line of a chip list as loaded: the chip set's id and the cells cut from
// its sheet (the first `total` of the set; -1 where a cell is missing).
struct LoadedChipLine {
  int id = 0;
  std::vector<ImageHandle> cells;
};

// The lines of a list loaded ahead (PrepareMapChips), held until the list is
// loaded for an entry or another list is prepared.
struct PreparedChips {
  std::string listPath;
  std::vector<LoadedChipLine> lines;
};
PreparedChips prepared;

std::string ChipListFolder(const std::string& scenarioFolder) { return ResourceFolder(scenarioFolder, "MapChip"); }

// Reads the list and hands every sheet to the image decoders (the first draw
// of a cell waits for what is left of its sheet).
std::vector<LoadedChipLine> ReadChipList(const std::string& listPath, const std::string& folder) {
  std::vector<LoadedChipLine> lines;
  ForEachTextLine(listPath, [&](const std::string& line) {
    if (IsSkippedLine(line) || lines.size() >= static_cast<std::size_t>(kMaxChipListEntries)) return;
    std::vector<std::string> fields = SplitByComma(line);
    if (fields.size() != 4) return;
    LoadedChipLine loaded;
    loaded.id = ParseLenientInt(fields[0]);
    const int across = ParseLenientInt(fields[2]);
    const int down = ParseLenientInt(fields[3]);
    const std::string path = folder + fields[1];
    // A sheet never fills more than the chip set's 1200 cells.
    long long total = static_cast<long long>(std::max(across, 0)) * std::max(down, 0);
    total = std::min<long long>(total, kChipSetCells);
    if (total > 0) {
      loaded.cells.assign(static_cast<std::size_t>(total), -1);
      LoadImageCellsInBackground(path.c_str(), static_cast<int>(total), across, down, kTilePixels, kTilePixels,
                                 loaded.cells.data());
    }
    lines.push_back(std::move(loaded));
  });
  return lines;
}

}  // namespace

void LoadMapChips(const std::string& scenarioFolder) {
  const std::string folder = ChipListFolder(scenarioFolder);
  LoadMapChipList(ResourceListPath(folder, "MapChipList.txt"), folder);
}

void PrepareMapChips(const std::string& scenarioFolder) {
  ReleasePreparedMapChips();
  const std::string folder = ChipListFolder(scenarioFolder);
  prepared.listPath = ResourceListPath(folder, "MapChipList.txt");
  prepared.lines = ReadChipList(prepared.listPath, folder);
}

void ReleasePreparedMapChips() {
  for (LoadedChipLine& line : prepared.lines)
    for (ImageHandle cell : line.cells) ReleaseHandle(cell);
  prepared = PreparedChips{};
}

void LoadMapChipList(const std::string& listPath, const std::string& folder) {
  std::vector<LoadedChipLine> lines;
  if (!prepared.listPath.empty() && prepared.listPath == listPath) {
    lines = std::move(prepared.lines);
    prepared = PreparedChips{};
  } else {
    lines = ReadChipList(listPath, folder);
  }
  // Line by line, as read: each releases what its chip set held (a second
  // line for an id replaces the first).
  for (const LoadedChipLine& line : lines) {
    ChipSet& chipSet = chipSets[line.id];
    for (ImageHandle& cell : chipSet.cells) ReleaseHandle(cell);
    std::copy(line.cells.begin(), line.cells.end(), chipSet.cells.begin());
  }
}

const MapDataRecord& CurrentMapDataRecord() { return reader.record; }

void ResetFieldMaps() {
  ReleasePreparedMapChips();
  fieldMaps.clear();
  chipSets.clear();
  mapDataFilePaths.clear();
  reader = MapReaderState{};
  readBudget = MapReadBudget{};
}

#include <gtest/gtest.h>

#include "field/FieldMap.h"
#include "field/ObjectMovement.h"
#include "platform/Headless.h"
#include "support/FieldObjects.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using qvtest::Scratch;

namespace {

class MapLoading : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatformGuard guard;
  Scratch dir;

  int Tile(int mapId, int layer, int row, int column) const {
    return FieldMap::TileAt(fieldMaps.at(mapId).layers.at(layer), row, column);
  }
};

TEST_F(MapLoading, ListNamesFilesRelativeToTheMapFolderAndIsEmptiedEvenWhenMissing) {
  dir.Write("MapData/MapDataList.txt", {"// maps", "", "town.txt", "sub/inn,1.txt", " //x"});
  LoadMapDataList(dir / "MapData//MapDataList.txt", "F/MapData/");
  EXPECT_EQ(mapDataFilePaths,
            (std::vector<std::string>{"F/MapData/town.txt", "F/MapData/sub/inn,1.txt", "F/MapData/ //x"}));
  LoadMapDataList(dir / "MapData/Missing.txt", "F/MapData/");
  EXPECT_TRUE(mapDataFilePaths.empty());
}

TEST_F(MapLoading, MapFileSectionsLayersAndCollision) {
  dir.Write("MapData/MapDataList.txt", {"town.txt"});
  dir.Write("MapData/town.txt", {"[MapID]", "2", "[MapName]", "Town, north", "[MapSize]", "40,30", "[LayerDataList]",
                                 "0,ground.csv,1", "100,roof.csv,3", "7,unused.csv", "[BlockData]", "block.csv"});
  dir.Write("MapData/ground.csv", {"0,1,2", "3,4,5"});
  dir.Write("MapData/roof.csv", {"-1,-1,9"});
  dir.Write("MapData/block.csv", {"0,1", "", "1,1,1"});
  LoadMapDataFiles(dir.Path());

  ASSERT_EQ(fieldMaps.size(), 1u);
  const FieldMap& m = fieldMaps.at(2);
  EXPECT_EQ(m.width, 40);
  EXPECT_EQ(m.height, 30);
  EXPECT_EQ(m.topLimit, 7);
  EXPECT_EQ(m.bottomLimit, 53);
  EXPECT_EQ(m.leftLimit, 9);
  EXPECT_EQ(m.rightLimit, 71);
  EXPECT_EQ(CurrentMapDataRecord().name, "Town, north");
  // The three-field line "7,unused.csv" is not a layer.
  ASSERT_EQ(m.layers.size(), 2u);
  EXPECT_EQ(m.layerChipSets, (std::map<int, int>{{0, 1}, {100, 3}}));
  EXPECT_EQ(Tile(2, 0, 0, 2), 2);
  EXPECT_EQ(Tile(2, 0, 1, 0), 3);
  EXPECT_EQ(Tile(2, 0, 2, 0), 0);  // a new layer grid is all 0
  EXPECT_EQ(Tile(2, 100, 0, 0), -1);
  EXPECT_EQ(Tile(2, 100, 0, 2), 9);
  EXPECT_EQ(m.CollisionAt(1, 0), 1);
  EXPECT_EQ(m.CollisionAt(0, 1), 0);  // the empty line is row 1
  EXPECT_EQ(m.CollisionAt(2, 2), 1);
  EXPECT_EQ(m.CollisionAt(3, 2), 0);
}

TEST_F(MapLoading, AnotherScenarioListEmptiesTheMapsBeforeReading) {
  qvtest::MakeMap(5, 10, 10);
  LoadMapDataFiles(dir / "NoSuchScenario");
  EXPECT_TRUE(fieldMaps.empty());
}

TEST_F(MapLoading, SecondFileWithoutIdMergesIntoThePreviousMap) {
  dir.Write("MapData/MapDataList.txt", {"a.txt", "b.txt"});
  dir.Write("MapData/a.txt", {"[MapID]", "1", "[MapSize]", "20,20", "[LayerDataList]", "0,a0.csv,1", "1,a1.csv,1",
                              "[BlockData]", "ablock.csv"});
  dir.Write("MapData/a0.csv", {"1,1,1"});
  dir.Write("MapData/a1.csv", {"4,4"});
  dir.Write("MapData/ablock.csv", {"1,1,1", "1,1,1"});
  // Data lines before the first header belong to the section the previous
  // file ended in ("[BlockData]").
  dir.Write("MapData/b.txt", {"bblock.csv", "[MapSize]", "30,25", "[LayerDataList]", "0,b0.csv,2", "5,b5.csv,4"});
  dir.Write("MapData/b0.csv", {"7"});
  dir.Write("MapData/b5.csv", {"8"});
  dir.Write("MapData/bblock.csv", {"0,0"});
  LoadMapDataFiles(dir.Path());

  ASSERT_EQ(fieldMaps.size(), 1u);
  const FieldMap& m = fieldMaps.at(1);
  EXPECT_EQ(m.width, 30);
  EXPECT_EQ(m.height, 25);
  EXPECT_EQ(m.layerChipSets, (std::map<int, int>{{0, 2}, {1, 1}, {5, 4}}));
  EXPECT_EQ(Tile(1, 0, 0, 0), 7);  // the new file's row start
  EXPECT_EQ(Tile(1, 0, 0, 1), 1);  // the rest of the row stays
  EXPECT_EQ(Tile(1, 1, 0, 0), 4);  // a layer the new file does not name stays
  EXPECT_EQ(Tile(1, 5, 0, 0), 8);
  EXPECT_EQ(m.CollisionAt(0, 0), 0);  // overwritten by bblock.csv
  EXPECT_EQ(m.CollisionAt(2, 0), 1);
  EXPECT_EQ(m.CollisionAt(0, 1), 1);
  EXPECT_EQ(m.walls, m.collision);  // the map's own walls are the merged grid
}

// The walls a map's block data gives come back under a solid object that
// stood on them once it is gone, each with its value from the file.
TEST_F(MapLoading, TheBlockDataWallsComeBackWhereAnObjectStood) {
  dir.Write("MapData/MapDataList.txt", {"a.txt"});
  dir.Write("MapData/a.txt", {"[MapID]", "0", "[MapSize]", "20,20", "[BlockData]", "block.csv"});
  dir.Write("MapData/block.csv", {"0,2,7"});
  LoadMapDataFiles(dir.Path());
  CharaManage& o = qvtest::PlaceObject(1, 1, 0);
  o.solid = true;
  o.rangeRight = 1;
  UpdateObjects();
  const FieldMap& m = fieldMaps.at(0);
  EXPECT_EQ(m.CollisionAt(1, 0), 1);
  o.warpPending = true;
  o.warpX = o.warpY = 10;
  UpdateObjects();
  EXPECT_EQ(m.CollisionAt(0, 0), 0);
  EXPECT_EQ(m.CollisionAt(1, 0), 2);
  EXPECT_EQ(m.CollisionAt(2, 0), 7);
}

TEST_F(MapLoading, HeaderLinesAndOddSizes) {
  dir.Write("MapData/MapDataList.txt", {"a.txt"});
  // "[Notes]" closes "[MapSize]": "50,50" after it is ignored. The size line
  // with three fields is ignored, so width and height stay 0.
  dir.Write("MapData/a.txt",
            {"[MapID]", "3", "[MapSize]", "10,10,1", "[Notes]", "50,50", "[LayerDataList]", "0,x.csv,1", "0,y.csv,2"});
  dir.Write("MapData/x.csv", {"1"});
  dir.Write("MapData/y.csv", {"2"});
  LoadMapDataFiles(dir.Path());
  const FieldMap& m = fieldMaps.at(3);
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(m.height, 0);
  EXPECT_EQ(m.bottomLimit, -7);
  EXPECT_EQ(m.rightLimit, -9);
  // Two lines for layer 0: only the second, with chip set 2.
  EXPECT_EQ(m.layerChipSets.at(0), 2);
  EXPECT_EQ(Tile(3, 0, 0, 0), 2);
}

TEST_F(MapLoading, EmptyMapFileStillMakesTheMapOfTheCurrentId) {
  dir.Write("MapData/MapDataList.txt", {"a.txt", "missing.txt", "empty.txt"});
  dir.Write("MapData/a.txt", {"[MapID]", "6", "[MapSize]", "12,9"});
  dir.WriteRaw("MapData/empty.txt", "");
  LoadMapDataFiles(dir.Path());
  ASSERT_EQ(fieldMaps.count(6), 1u);
  EXPECT_EQ(fieldMaps.at(6).width, 0);  // the empty file stored size 0 under the id it kept
}

TEST(MapSection, HeaderTest) {
  qvtest::HeadlessPlatformGuard guard;
  struct Case {
    const char* line;
    bool header;
  } cases[] = {{"[MapID]", true},   {"[anything]", true}, {"[]", true}, {"[MapID", false},
               {" [MapID]", false}, {"MapID]", false},    {"x", false}, {"[a\rb]", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(MatchMapSection(c.line), c.header);
  }
}

TEST_F(MapLoading, GridLines) {
  LayerGrid grid = MakeLayerGrid();
  for (int& v : grid) v = 42;
  std::string longRow;
  for (int k = 0; k < 105; ++k) longRow += std::to_string(k) + ",";
  std::vector<std::string> lines = {"3,-1,,7,", "5", "", longRow, " 12,abc,+4,2147483648"};
  for (int r = 5; r < 103; ++r) lines.push_back("9");
  dir.Write("g.csv", lines);
  LoadCsvGrid(dir / "g.csv", grid, kLayerGridSize);
  auto at = [&](int r, int c) { return FieldMap::TileAt(grid, r, c); };
  EXPECT_EQ(at(0, 0), 3);
  EXPECT_EQ(at(0, 1), -1);
  EXPECT_EQ(at(0, 2), 0);
  EXPECT_EQ(at(0, 3), 7);
  EXPECT_EQ(at(0, 4), 42);  // the trailing comma adds nothing
  EXPECT_EQ(at(1, 0), 5);
  EXPECT_EQ(at(1, 1), 42);  // a short row leaves the rest of its row
  EXPECT_EQ(at(2, 0), 42);  // the empty line is a row with no values
  EXPECT_EQ(at(3, 99), 99);
  EXPECT_EQ(at(4, 0), 12);  // the row after the long one starts at its own column 0
  EXPECT_EQ(at(4, 1), 0);
  EXPECT_EQ(at(4, 2), 4);
  EXPECT_EQ(at(4, 3), 2147483647);
  EXPECT_EQ(at(99, 0), 9);
  EXPECT_EQ(grid.size(), static_cast<std::size_t>(kLayerGridSize * kLayerGridSize));
}

TEST_F(MapLoading, MissingOrEmptyGridFileLeavesTheGrid) {
  CollisionGrid grid = MakeCollisionGrid();
  grid[5] = 3;
  LoadCsvGrid(dir / "none.csv", grid, kCollisionGridSize);
  dir.WriteRaw("empty.csv", "");
  LoadCsvGrid(dir / "empty.csv", grid, kCollisionGridSize);
  LoadCsvGrid("", grid, kCollisionGridSize);
  EXPECT_EQ(grid[5], 3);
}

TEST(TileAndCell, OutsideTheGrids) {
  qvtest::HeadlessPlatformGuard guard;
  FieldMap m;
  LayerGrid layer = MakeLayerGrid();
  layer[99 * 100 + 99] = 8;
  EXPECT_EQ(FieldMap::TileAt(layer, 99, 99), 8);
  for (auto [r, c] : {std::pair{-1, 0}, {0, -1}, {100, 0}, {0, 100}}) EXPECT_EQ(FieldMap::TileAt(layer, r, c), -1);
  m.SetCollision(199, 199, 2);
  EXPECT_EQ(m.CollisionAt(199, 199), 2);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {200, 0}, {0, 200}}) {
    m.SetCollision(x, y, 5);                             // ignored
    EXPECT_EQ(m.CollisionAt(x, y), 1) << x << "," << y;  // off the grid reads as blocked
  }
  EXPECT_EQ(m.collision.size(), 40000u);
  EXPECT_EQ(std::count(m.collision.begin(), m.collision.end(), 5), 0);
}

TEST(MapLookups, NeverAddEntries) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::MakeMap(0, 10, 8).layers[100] = MakeLayerGrid();
  const FieldMap& none = FieldMapOrEmpty(9);
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.leftLimit, 0);
  EXPECT_EQ(none.rightLimit, 0);
  EXPECT_TRUE(none.layers.empty());
  EXPECT_EQ(none.CollisionAt(3, 3), 0);
  EXPECT_EQ(FindFieldMap(9), nullptr);
  EXPECT_EQ(FindChipSet(4), nullptr);
  EXPECT_EQ(fieldMaps.size(), 1u);
  EXPECT_TRUE(chipSets.empty());

  // "<cgmc>": only an existing layer of an existing map, inside its grid.
  EXPECT_TRUE(SetMapChip(0, 100, 5, 7, 12));
  EXPECT_EQ(FieldMap::TileAt(fieldMaps.at(0).layers.at(100), 7, 5), 12);
  EXPECT_FALSE(SetMapChip(1, 100, 5, 7, 12));
  EXPECT_FALSE(SetMapChip(0, 3, 5, 7, 12));
  EXPECT_FALSE(SetMapChip(0, 100, 100, 0, 12));
  EXPECT_FALSE(SetMapChip(0, 100, 0, -1, 12));
  EXPECT_EQ(fieldMaps.size(), 1u);
  EXPECT_EQ(fieldMaps.at(0).layers.size(), 1u);
}

TEST_F(MapLoading, ChipSheetsAreCutIntoCellsOf64) {
  // A 512 x 1024 sheet: 8 across, 16 down, each cell a colour of its own.
  dir.WritePng("MapChip/town.png", 512, 1024,
               [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>((y / 64) * 8 + x / 64); });
  dir.Write("MapChip/MapChipList.txt",
            {"// id,file,xnum,ynum", "4,town.png,8,16", "5,town.png,8", "", "6,missing.png,2,2"});
  LoadMapChips(dir.Path());
  ASSERT_EQ(chipSets.count(4), 1u);
  EXPECT_EQ(chipSets.count(5), 0u);  // three fields: ignored
  const ChipSet& set = chipSets.at(4);
  for (int k : {0, 9, 127}) {
    SCOPED_TRACE(k);
    int w = 0, h = 0;
    ASSERT_GT(set.cells[k], 0);
    GetImageSize(set.cells[k], &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    EXPECT_EQ(headless::PathOf(set.cells[k]), dir / "MapChip/town.png");
  }
  EXPECT_EQ(set.cells[128], 0);
  // A missing sheet leaves -1 in its cells: they draw nothing.
  const ChipSet& missing = chipSets.at(6);
  EXPECT_EQ(missing.cells[3], -1);
  EXPECT_EQ(missing.cells[4], 0);

  // Listing id 4 again releases its cells and loads them anew.
  const ImageHandle old = set.cells[0];
  dir.Write("MapChip/MapChipList.txt", {"4,town.png,1,1"});
  LoadMapChips(dir.Path());
  EXPECT_EQ(headless::PathOf(old), "");
  EXPECT_NE(chipSets.at(4).cells[0], old);
  EXPECT_GT(chipSets.at(4).cells[0], 0);
  EXPECT_EQ(headless::PathOf(chipSets.at(4).cells[1]), "");  // released, not reloaded
  EXPECT_EQ(chipSets.count(6), 1u);                          // ids the new list does not name stay
}

TEST_F(MapLoading, ChipSheetNeverFillsMoreThan1200Cells) {
  dir.WritePng("MapChip/big.png", 64, 64);
  dir.Write("MapChip/MapChipList.txt", {"1,big.png,100,100", "2,big.png,-3,4", "3,big.png,70000,70000"});
  LoadMapChips(dir.Path());
  EXPECT_GT(chipSets.at(1).cells[0], 0);
  EXPECT_EQ(chipSets.at(1).cells[1199], -1);  // wholly outside the 64 x 64 sheet
  EXPECT_EQ(chipSets.at(2).cells[0], 0);      // nothing to cut
  EXPECT_GT(chipSets.at(3).cells[0], 0);
}

// Lists and map files whose lines each read files are bounded: the lines
// past a bound are ignored, and the files past the entry's read budget are
// handled as files that do not open.
TEST_F(MapLoading, AMapListNamesAtMostItsBoundOfFiles) {
  std::vector<std::string> lines = {"// maps"};
  for (std::size_t n = 0; n < kMaxListedMapFiles + 30; ++n) lines.push_back("m" + std::to_string(n) + ".txt");
  LoadMapDataList(dir.Write("MapData/MapDataList.txt", lines), "F/");
  ASSERT_EQ(mapDataFilePaths.size(), kMaxListedMapFiles);
  EXPECT_EQ(mapDataFilePaths.back(), "F/m" + std::to_string(kMaxListedMapFiles - 1) + ".txt");
}

TEST_F(MapLoading, AMapHoldsAtMostItsBoundOfLayers) {
  // The first file names more layer keys than a map holds; the second,
  // merging into the same map, replaces one it holds and adds another.
  std::vector<std::string> first = {"[MapID]", "3", "[LayerDataList]"};
  for (std::size_t key = 0; key < kMaxMapLayers + 8; ++key) first.push_back(std::to_string(1000 - key) + ",g.csv,1");
  dir.Write("MapData/a.txt", first);
  dir.Write("MapData/b.txt", {"[LayerDataList]", "1000,h.csv,2", "5,h.csv,2"});
  dir.Write("MapData/g.csv", {"4"});
  dir.Write("MapData/h.csv", {"6"});
  dir.Write("MapData/MapDataList.txt", {"a.txt", "b.txt"});
  LoadMapDataFiles(dir.Path());
  const FieldMap& m = fieldMaps.at(3);
  ASSERT_EQ(m.layers.size(), kMaxMapLayers);
  // The keys read first are the ones kept, whatever their order.
  EXPECT_EQ(m.layers.begin()->first, 1000 - static_cast<int>(kMaxMapLayers) + 1);
  EXPECT_EQ(Tile(3, 1000, 0, 0), 6);
  EXPECT_EQ(m.layerChipSets.at(1000), 2);
  EXPECT_EQ(m.layers.count(5), 0u);
  EXPECT_EQ(m.layerChipSets.count(5), 0u);
}

TEST_F(MapLoading, AnEntryReadsAtMostItsBudgetOfMapAndGridFiles) {
  // Map files of 31 layers each: a map reads 32 files.
  std::vector<std::string> list;
  for (int id = 0; id < 100; ++id) {
    std::vector<std::string> lines = {"[MapID]", std::to_string(id), "[LayerDataList]"};
    for (int key = 0; key < 31; ++key) lines.push_back(std::to_string(key) + ",g.csv,1");
    dir.Write("MapData/m" + std::to_string(id) + ".txt", lines);
    list.push_back("m" + std::to_string(id) + ".txt");
  }
  dir.Write("MapData/g.csv", {"4"});
  dir.Write("MapData/MapDataList.txt", list);
  LoadMapDataFiles(dir.Path());
  const int maps = kMaxMapFilesRead / 32;
  ASSERT_EQ(fieldMaps.size(), static_cast<std::size_t>(maps));
  EXPECT_EQ(Tile(maps - 1, 30, 0, 0), 4);
  EXPECT_EQ(fieldMaps.count(maps), 0u);

  // The next entry has its budget afresh.
  LoadMapDataFiles(dir.Path());
  EXPECT_EQ(fieldMaps.size(), static_cast<std::size_t>(maps));
}

TEST_F(MapLoading, AnEntryReadsAtMostItsBudgetOfMapAndGridBytes) {
  // A grid file of exactly 1 MiB (a row, then padding rows past the grid): its
  // whole size counts, although the rows past the grid are not read.
  std::string grid = "5\r\n";
  const std::string pad(1021, '0');
  while (grid.size() + pad.size() + 2 <= (1u << 20)) grid += pad + "\r\n";
  grid += std::string((1u << 20) - grid.size(), '0');
  ASSERT_EQ(grid.size(), 1u << 20);
  dir.WriteRaw("MapData/g.csv", grid);
  const int files = static_cast<int>(kMaxMapBytesRead >> 20);
  std::vector<std::string> list;
  for (int id = 0; id < files + 4; ++id) {
    dir.Write("MapData/m" + std::to_string(id) + ".txt",
              {"[MapID]", std::to_string(id), "[LayerDataList]", "0,g.csv,1"});
    list.push_back("m" + std::to_string(id) + ".txt");
  }
  dir.Write("MapData/MapDataList.txt", list);
  LoadMapDataFiles(dir.Path());
  // The map files' own bytes leave room for one grid fewer than the budget
  // holds: that map is made with its grid as one that does not open, and no
  // file is read after it.
  EXPECT_EQ(Tile(files - 2, 0, 0, 0), 5);
  ASSERT_EQ(fieldMaps.count(files - 1), 1u);
  EXPECT_EQ(Tile(files - 1, 0, 0, 0), 0);
  EXPECT_EQ(fieldMaps.size(), static_cast<std::size_t>(files));
}

TEST_F(MapLoading, AChipListLoadsAtMostItsBoundOfLines) {
  dir.WritePng("MapChip/s.png", 64, 64);
  std::vector<std::string> lines = {"// chips", "1,s.png,1"};
  for (int id = 0; id < kMaxChipListEntries + 20; ++id) lines.push_back(std::to_string(id) + ",s.png,1,1");
  dir.Write("MapChip/MapChipList.txt", lines);
  LoadMapChips(dir.Path());
  EXPECT_EQ(chipSets.size(), static_cast<std::size_t>(kMaxChipListEntries));
  EXPECT_GT(chipSets.at(kMaxChipListEntries - 1).cells[0], 0);
  EXPECT_EQ(chipSets.count(kMaxChipListEntries), 0u);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>

#include "field/FieldDrawing.h"
#include "field/ObjectMovement.h"
#include "platform/Headless.h"
#include "script/PictureLayers.h"
#include "support/FieldObjects.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using qvtest::MakeMap;
using qvtest::PlaceObject;
using qvtest::Scratch;

namespace {

class FieldView : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatformGuard guard;
  Scratch dir;
  std::string tilePath;
  std::string spritePath;

  void SetUp() override {
    tilePath = dir.WritePng("tile.png", 64, 64);
    spritePath = dir.WritePng("chara.png", 192, 384);
  }

  // A visible object with the 12 frames of a sprite sheet as chip set 0.
  CharaManage& Sprite(int id, int x, int y, int mapId = 0) {
    CharaManage& o = PlaceObject(id, x, y, mapId);
    o.visible = true;
    LoadImageCells(spritePath.c_str(), 12, 3, 4, 64, 96, o.chipSetImages[0].data(), 0);
    return o;
  }
  // Chip set `id` whose cell `cell` is an image of its own.
  ImageHandle ChipCell(int chipSetId, int cell) {
    ImageHandle h = LoadImageFile(tilePath.c_str());
    chipSets[chipSetId].cells[static_cast<std::size_t>(cell)] = h;
    return h;
  }
  static LayerGrid EmptyLayer() {
    LayerGrid g = MakeLayerGrid();
    std::fill(g.begin(), g.end(), -1);
    return g;
  }
  static void SetTile(LayerGrid& g, int row, int column, int v) { g[static_cast<std::size_t>(row) * 100 + column] = v; }

  // The image draws of the last DrawFieldScreen, in order.
  static std::vector<headless::DrawRecord> ImageDraws() {
    std::vector<headless::DrawRecord> out;
    for (const auto& d : headless::Draws())
      if (d.kind == headless::DrawRecord::Image) out.push_back(d);
    return out;
  }
  static void Draw() {
    headless::ClearDraws();
    DrawFieldScreen();
  }
  static const headless::DrawRecord* Find(const std::vector<headless::DrawRecord>& draws, int handle) {
    for (const auto& d : draws)
      if (d.handle == handle) return &d;
    return nullptr;
  }
  static std::ptrdiff_t IndexOf(const std::vector<headless::DrawRecord>& draws, int handle) {
    auto it = std::find_if(draws.begin(), draws.end(), [&](const auto& d) { return d.handle == handle; });
    return it == draws.end() ? -1 : it - draws.begin();
  }
};

TEST_F(FieldView, CameraFollowsTheMainObjectAndStopsAtTheEdges) {
  struct Case {
    int w, h, x, y, dx, dy;
    int tileX, tileY, halfX, halfY;
    bool pinnedX, pinnedY;
  } cases[] = {
      {40, 30, 20, 20, 0, 0, 5, 6, 0, 0, false, false},
      {40, 30, 21, 19, 0, 0, 5, 5, 1, 1, false, false},
      {40, 30, 10, 20, -1, 0, 0, 6, 0, 0, true, false},  // stepping left from column 10
      {40, 30, 10, 20, 1, 0, 0, 6, 0, 0, false, false},  // stepping right scrolls
      {40, 30, 9, 20, 0, 0, 0, 6, 0, 0, false, false},
      {40, 30, 20, 8, 0, -1, 5, 0, 0, 0, false, true},    // row topLimit + 1 stepping up
      {40, 30, 20, 55, 0, 0, 5, 22, 0, 0, false, false},  // bottom: h - 8
      {40, 30, 20, 52, 0, 1, 5, 22, 0, 0, false, true},   // row bottomLimit - 1 stepping down
      {40, 30, 75, 20, 0, 0, 30, 6, 0, 0, false, false},  // right: w - 10
      {40, 30, 70, 20, 1, 0, 30, 6, 0, 0, true, false},
      {6, 5, 9, 3, 0, 0, 0, 0, 0, 0, false, false},  // narrower and lower than the view
      {6, 5, 10, 8, 0, 0, -4, -3, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y << " moving " << c.dx << ","
                                    << c.dy);
    MakeMap(0, c.w, c.h);
    CharaManage& main = PlaceObject(1, c.x, c.y);
    fieldManager.mainObjectId = 1;
    UpdateObjects();
    main.moveDx = c.dx;
    main.moveDy = c.dy;
    UpdateCamera();
    const StateFieldManager& m = fieldManager;
    EXPECT_EQ(m.cameraTileX, c.tileX);
    EXPECT_EQ(m.cameraTileY, c.tileY);
    EXPECT_EQ(m.cameraHalfX, c.halfX);
    EXPECT_EQ(m.cameraHalfY, c.halfY);
    EXPECT_EQ(m.cameraPinnedX, c.pinnedX);
    EXPECT_EQ(m.cameraPinnedY, c.pinnedY);
  }
}

TEST_F(FieldView, CameraStaysWhileTheCurrentMapIsNoObjectMap) {
  MakeMap(0, 40, 30);
  PlaceObject(1, 20, 20);
  fieldManager.mainObjectId = 1;
  fieldManager.currentMapId = 4;  // episode start, before the first update
  fieldManager.cameraTileX = 2;
  UpdateCamera();
  EXPECT_EQ(fieldManager.cameraTileX, 2);
  EXPECT_EQ(fieldMaps.count(4), 0u);
}

TEST_F(FieldView, MainSpriteStandsThreeCellsLeftAndFourAbove) {
  MakeMap(0, 40, 30);
  CharaManage& main = Sprite(1, 20, 20);
  fieldManager.mainObjectId = 1;
  UpdateObjects();
  UpdateCamera();
  Draw();
  auto draws = ImageDraws();
  const auto* d = Find(draws, main.chipSetImages[0][1]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->x, 224);
  EXPECT_EQ(d->y, 128);
  EXPECT_TRUE(d->transparent);

  // Walking right: the map scrolls under a sprite that stays in place.
  main.StartMove(kDirectionRight, 1);
  for (int i = 0; i < 5; ++i) UpdateObjects();
  UpdateCamera();
  EXPECT_FALSE(fieldManager.cameraPinnedX);
  Draw();
  draws = ImageDraws();
  d = Find(draws, main.chipSetImages[0][main.pattern]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->x, 224);

  // At the left edge the map stands and the sprite walks across the screen.
  CharaManage& edge = Sprite(2, 10, 20);
  fieldManager.mainObjectId = 2;
  UpdateObjects();
  edge.StartMove(kDirectionLeft, 1);
  for (int i = 0; i < 5; ++i) UpdateObjects();
  UpdateCamera();
  EXPECT_TRUE(fieldManager.cameraPinnedX);
  EXPECT_EQ(fieldManager.mainPixelOffsetX, -10);
  Draw();
  draws = ImageDraws();
  d = Find(draws, edge.chipSetImages[0][edge.pattern]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->x, (10 - 3) * 32 - 10);
}

TEST_F(FieldView, LayerTilesCoverTheViewWithOneTileAround) {
  FieldMap& map = MakeMap(0, 40, 30);
  const ImageHandle a = ChipCell(1, 5);
  LayerGrid g = EmptyLayer();
  SetTile(g, 6, 5, 5);    // the view's edge tile
  SetTile(g, 5, 4, 5);    // one tile above and left of it
  SetTile(g, 14, 15, 5);  // the last drawn tile
  SetTile(g, 15, 15, 5);  // beyond it
  SetTile(g, 4, 5, 5);    // beyond it
  map.layers[0] = g;
  map.layerChipSets[0] = 1;

  struct Case {
    int shift, half;
    bool pinned;
    int dx;
  } cases[] = {{0, 0, false, 0}, {10, 0, false, -10}, {10, 0, true, 0}, {0, 1, false, -32}, {-6, 1, false, -26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shift << " " << c.half << " " << c.pinned);
    headless::ClearDraws();
    DrawMapLayers(0, 5, 6, c.shift, c.shift, c.half, c.half, c.pinned, c.pinned, false);
    std::vector<std::pair<int, int>> at;
    for (const auto& d : ImageDraws()) {
      EXPECT_EQ(d.handle, a);
      at.emplace_back(d.x, d.y);
    }
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{-64 + c.dx, -64 + c.dx}, {c.dx, c.dx}, {640 + c.dx, 512 + c.dx}}));
  }
  // Nothing of the lower layers in the upper pass.
  headless::ClearDraws();
  DrawMapLayers(0, 5, 6, 0, 0, 0, 0, false, false, true);
  EXPECT_TRUE(ImageDraws().empty());
}

TEST_F(FieldView, TileValuesWithoutAnImageAndViewsPastTheGrid) {
  FieldMap& map = MakeMap(0, 120, 120);
  const ImageHandle zero = ChipCell(0, 0);
  const ImageHandle last = ChipCell(0, 1199);
  LayerGrid g = EmptyLayer();
  SetTile(g, 0, 0, 0);
  SetTile(g, 0, 1, 1199);
  SetTile(g, 0, 2, 1200);
  SetTile(g, 0, 3, -5);
  SetTile(g, 0, 4, 7);  // a cell the sheet did not fill: handle 0
  SetTile(g, 99, 99, 0);
  map.layers[4] = g;  // no chip set entry: chip set 0
  headless::ClearDraws();
  DrawMapLayers(0, 1, 1, 0, 0, 0, 0, false, false, false);
  auto draws = ImageDraws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].handle, zero);
  EXPECT_EQ(draws[1].handle, last);
  // A view reaching past the 100-tile grid draws its last tiles and no more.
  headless::ClearDraws();
  DrawMapLayers(0, 95, 95, 0, 0, 0, 0, false, false, false);
  draws = ImageDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].x, 64 * 4);
  // A chip set that no list loaded, and a map without data, draw nothing.
  map.layerChipSets[4] = 9;
  headless::ClearDraws();
  DrawMapLayers(0, 1, 1, 0, 0, 0, 0, false, false, false);
  DrawMapLayers(2, 1, 1, 0, 0, 0, 0, false, false, false);
  EXPECT_TRUE(ImageDraws().empty());
  EXPECT_EQ(chipSets.count(9), 0u);
  EXPECT_EQ(fieldMaps.count(2), 0u);
}

TEST_F(FieldView, DrawOrderOfTheFieldFrame) {
  PrepareFieldManager();
  FieldMap& map = MakeMap(0, 40, 30);
  // Layers 3, 7 and 99 under the objects, 100 and 150 over them, each with
  // its own chip set; map order of insertion does not matter.
  std::map<int, ImageHandle> layerImage;
  int chip = 1;
  for (int key : {150, 7, 100, 3, 99}) {
    layerImage[key] = ChipCell(chip, 0);
    LayerGrid g = EmptyLayer();
    SetTile(g, 8, 8, 0);
    map.layers[key] = g;
    map.layerChipSets[key] = chip++;
  }
  CharaManage& main = Sprite(9, 20, 20);
  CharaManage& sameRow = Sprite(3, 18, 20);
  CharaManage& above = Sprite(5, 22, 19);
  Sprite(6, 19, 20, 1);  // another map
  CharaManage& hidden = Sprite(7, 21, 20);
  hidden.visible = false;
  CharaManage& noSheet = Sprite(8, 21, 21);
  noSheet.chipSetId = 4;
  CharaManage& badFrame = Sprite(10, 21, 22);
  badFrame.pattern = 12;
  Sprite(11, 21, 200);  // below the 200 row lists
  fieldManager.mainObjectId = 9;
  UpdateObjects();
  UpdateCamera();

  auto picture = std::make_shared<PictureManage>();
  picture->image = LoadImageFile(tilePath.c_str());
  pictureLayers[2] = picture;
  fieldManager.charaMessageWindow->shown = 1;
  fieldManager.systemMessageWindow->shown = 1;
  fieldManager.selectWindow =
      std::make_unique<SelectWindow>(std::vector<std::string>{"a", "b"}, "Data/SystemFiles/SelectWindow.png", 140, 160);
  fieldManager.flashImage = LoadImageFile(kFlashImagePath);
  fieldManager.flash.visible = true;
  fieldManager.flash.alpha = 77;

  Draw();
  const auto draws = ImageDraws();
  std::vector<int> expected = {layerImage[3],
                               layerImage[7],
                               layerImage[99],
                               above.chipSetImages[0][1],
                               sameRow.chipSetImages[0][1],
                               main.chipSetImages[0][1],
                               layerImage[100],
                               layerImage[150],
                               picture->image,
                               fieldManager.charaMessageWindow->window->windowImage,
                               fieldManager.systemMessageWindow->window->windowImage,
                               fieldManager.dimSheetImage,
                               fieldManager.selectWindow->windowImage,
                               fieldManager.flashImage};
  std::vector<std::ptrdiff_t> positions;
  for (int handle : expected) positions.push_back(IndexOf(draws, handle));
  for (std::size_t i = 0; i < positions.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(positions[i], 0);
    if (i > 0) {
      EXPECT_GT(positions[i], positions[i - 1]);
    }
  }
  EXPECT_EQ(draws.back().handle, fieldManager.flashImage);
  EXPECT_EQ(draws.back().blendMode, BlendAlpha);
  EXPECT_EQ(draws.back().blendOpacity, 77);
  const auto* dim = Find(draws, fieldManager.dimSheetImage);
  EXPECT_EQ(dim->blendMode, BlendAlpha);
  EXPECT_EQ(dim->blendOpacity, 122);
  EXPECT_EQ(Find(draws, fieldManager.selectWindow->windowImage)->blendMode, BlendNone);
  // Exactly the three object sprites: not the hidden one, the one without its
  // chip set, the one with frame 12, the one on another map or below row 199.
  int sprites = 0;
  for (const auto& d : draws) sprites += headless::PathOf(d.handle) == spritePath;
  EXPECT_EQ(sprites, 3);
  // Row lists: ids by row, ascending within a row.
  EXPECT_EQ(fieldManager.rowBuckets[20], (std::vector<int>{3, 7, 9}));
  EXPECT_EQ(fieldManager.rowBuckets[19], (std::vector<int>{5}));

  // A hidden choice window: no dimming sheet.
  fieldManager.selectWindow->visible = 0;
  fieldManager.flash.visible = false;
  Draw();
  EXPECT_EQ(IndexOf(ImageDraws(), fieldManager.dimSheetImage), -1);
  EXPECT_EQ(IndexOf(ImageDraws(), fieldManager.flashImage), -1);
  ClearPictureLayers();
}

TEST_F(FieldView, ObjectsFarFromTheViewAreNotDrawnAndNothingOverflows) {
  MakeMap(0, 40, 30);
  Sprite(1, 20, 20);
  CharaManage& far = Sprite(2, 2000000000, 20);
  fieldManager.mainObjectId = 1;
  UpdateObjects();
  UpdateCamera();
  Draw();
  EXPECT_EQ(IndexOf(ImageDraws(), far.chipSetImages[0][1]), -1);
  // The camera on a main object at the far end of the int range.
  far.positions[0].x = -2147483647 - 1;
  fieldManager.mainObjectId = 2;
  UpdateCamera();
  EXPECT_EQ(fieldManager.cameraTileX, 0);
  Draw();
}

}  // namespace

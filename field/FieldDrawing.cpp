#include "field/FieldDrawing.h"

#include <algorithm>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ObjectMovement.h"
#include "script/PictureLayers.h"

namespace {

constexpr int kUpperLayerKey = 100;
constexpr int kDimSheetOpacity = 122;

// (a - b) as int, saturated: positions from the data may lie anywhere.
int Diff(long long a, long long b) { return static_cast<int>(std::clamp<long long>(a - b, -(1LL << 30), 1LL << 30)); }

}  // namespace

void UpdateCamera() {
  StateFieldManager& m = fieldManager;
  const CharaManage* main = FindMainObject();
  if (!main || m.currentMapId < 0 || m.currentMapId >= kObjectMapCount) return;
  const CellPos at = main->positions[static_cast<std::size_t>(m.currentMapId)];
  const FieldMap& map = FieldMapOrEmpty(m.currentMapId);

  m.cameraPinnedX = false;
  m.cameraPinnedY = false;
  // Division truncates toward zero and the remainder keeps the dividend's
  // sign; a negative difference always falls under an edge rule below.
  const int dx = Diff(at.x, screenTileColumns);
  const int dy = Diff(at.y, screenTileRows);
  m.cameraTileX = dx / 2;
  m.cameraHalfX = dx % 2;
  m.cameraTileY = dy / 2;
  m.cameraHalfY = dy % 2;

  if (at.y <= map.topLimit || (at.y == map.topLimit + 1 && main->moveDy == -1)) {
    m.cameraTileY = 0;
    m.cameraHalfY = 0;
    m.cameraPinnedY = main->moveDy != 0;
  } else if (at.y >= map.bottomLimit || (at.y == map.bottomLimit - 1 && main->moveDy == 1)) {
    m.cameraTileY = map.height - screenTileRows;
    m.cameraHalfY = 0;
    m.cameraPinnedY = main->moveDy != 0;
  }
  if (at.x <= map.leftLimit || (at.x == map.leftLimit + 1 && main->moveDx == -1)) {
    m.cameraTileX = 0;
    m.cameraHalfX = 0;
    m.cameraPinnedX = main->moveDx != 0;
  } else if (at.x >= map.rightLimit || (at.x == map.rightLimit - 1 && main->moveDx == 1)) {
    m.cameraTileX = map.width - screenTileColumns;
    m.cameraHalfX = 0;
    m.cameraPinnedX = main->moveDx != 0;
  }
}

void DrawMapLayers(int mapId, int firstTileColumn, int firstTileRow, int shiftX, int shiftY, int halfX, int halfY,
                   bool pinnedX, bool pinnedY, bool upper) {
  const FieldMap* map = FindFieldMap(mapId);
  if (!map) return;
  const int sx = pinnedX ? 0 : shiftX;
  const int sy = pinnedY ? 0 : shiftY;
  auto begin = upper ? map->layers.lower_bound(kUpperLayerKey) : map->layers.begin();
  auto end = upper ? map->layers.end() : map->layers.lower_bound(kUpperLayerKey);
  for (auto layer = begin; layer != end; ++layer) {
    // A layer without a chip set entry uses chip set 0; a chip set that no
    // list loaded has no images.
    auto chip = map->layerChipSets.find(layer->first);
    const ChipSet* chipSet = FindChipSet(chip == map->layerChipSets.end() ? 0 : chip->second);
    if (!chipSet) continue;
    for (int i = 0; i < drawTileRows; ++i) {
      const long long r = static_cast<long long>(firstTileRow) - 1 + i;
      if (r < 0 || r >= kLayerGridSize) continue;
      for (int k = 0; k < drawTileColumns; ++k) {
        const long long c = static_cast<long long>(firstTileColumn) - 1 + k;
        if (c < 0 || c >= kLayerGridSize) continue;
        const int v = FieldMap::TileAt(layer->second, static_cast<int>(r), static_cast<int>(c));
        // -1 is no tile; values past the sheet's 1200 cells have no image.
        if (v < 0 || v >= kChipSetCells) continue;
        DrawImage(kTilePixels * k - kTilePixels - kCellPixels * halfX - sx,
                  kTilePixels * i - kTilePixels - kCellPixels * halfY - sy, chipSet->cells[static_cast<std::size_t>(v)],
                  1);
      }
    }
  }
}

void DrawFieldScreen() {
  StateFieldManager& m = fieldManager;

  // 1. Row lists of the objects on the shown map, in ascending id within a row.
  for (auto& row : m.rowBuckets) row.clear();
  for (int id : SortedObjectIds(m.objects)) {
    const CharaManage* object = FindObject(id);
    if (!object || object->mapId != m.currentMapId) continue;
    const CellPos* at = object->Position();
    if (!at || at->y < 0 || at->y >= kRowBucketCount) continue;
    m.rowBuckets[static_cast<std::size_t>(at->y)].push_back(object->objectId);
  }

  // 2. Map layers under the objects.
  DrawMapLayers(m.currentMapId, m.cameraTileX, m.cameraTileY, m.mainPixelOffsetX, m.mainPixelOffsetY, m.cameraHalfX,
                m.cameraHalfY, m.cameraPinnedX, m.cameraPinnedY, false);

  // 3. Objects, row by row: lower on the map is drawn over higher.
  const long long viewLeft = 2LL * m.cameraTileX + m.cameraHalfX;
  const long long viewTop = 2LL * m.cameraTileY + m.cameraHalfY;
  const int shiftX = m.cameraPinnedX ? 0 : m.mainPixelOffsetX;
  const int shiftY = m.cameraPinnedY ? 0 : m.mainPixelOffsetY;
  for (const auto& row : m.rowBuckets) {
    for (int id : row) {
      const CharaManage* object = FindObject(id);
      if (!object || !object->visible) continue;
      auto frames = object->chipSetImages.find(object->chipSetId);
      if (frames == object->chipSetImages.end()) continue;
      if (object->pattern < 0 || object->pattern >= kSpriteFrames) continue;
      const CellPos* at = object->Position();
      if (!at) continue;
      // The 64 x 96 sprite stands 3 cells left of and 4 cells above its cell.
      const long long x = (at->x - viewLeft - 3) * kCellPixels + object->pixelOffsetX - shiftX;
      const long long y = (at->y - viewTop - 4) * kCellPixels + object->pixelOffsetY - shiftY;
      if (x < -kSpriteWidth || x > 640 || y < -kSpriteHeight || y > 480) continue;  // off the screen
      DrawImage(static_cast<int>(x), static_cast<int>(y), frames->second[static_cast<std::size_t>(object->pattern)], 1);
    }
  }

  // 4. Map layers over the objects.
  DrawMapLayers(m.currentMapId, m.cameraTileX, m.cameraTileY, m.mainPixelOffsetX, m.mainPixelOffsetY, m.cameraHalfX,
                m.cameraHalfY, m.cameraPinnedX, m.cameraPinnedY, true);

  // 5. Status panel.
  if (m.statusWindow && m.statusWindow->visible) m.statusWindow->Draw();

  // 6. Picture layers.
  DrawPictureLayers();

  // 7, 8. Message windows.
  if (m.charaMessageWindow && m.charaMessageWindow->shown && m.charaMessageWindow->window) m.charaMessageWindow->Draw();
  if (m.systemMessageWindow && m.systemMessageWindow->shown && m.systemMessageWindow->window)
    m.systemMessageWindow->Draw();

  // 9. Choice window over the dimming sheet.
  if (m.selectWindow) {
    if (m.selectWindow->visible) {
      SetBlendMode(BlendAlpha, kDimSheetOpacity);
      DrawImage(0, 0, m.dimSheetImage, 1);
      SetBlendMode(BlendNone, 0);
    }
    m.selectWindow->Draw();
  }

  // 10. Flash overlay, over everything.
  if (m.flash.visible) {
    SetBlendMode(BlendAlpha, m.flash.alpha);
    DrawImage(0, 0, m.flashImage, 1);
    SetBlendMode(BlendNone, 0);
  }
}

// Tiny maps and objects of the field built in memory for a test.
#pragma once

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ObjectBase.h"

namespace qvtest {

// A map of w x h tiles with the limits the loader gives it and no layers.
inline FieldMap& MakeMap(int id, int w, int h) {
  MapDataRecord record;
  record.id = id;
  record.width = w;
  record.height = h;
  AddFieldMap(record);
  return fieldMaps.at(id);
}

// An object of the field manager's table at a cell of a map, with the
// defaults of the episode start.
inline CharaManage& PlaceObject(int id, int x, int y, int mapId = 0) {
  CharaManage& o = fieldManager.objects[id];
  o.objectId = id;
  o.initialMapId = mapId;
  o.initialX = x;
  o.initialY = y;
  o.ResetToInitial();
  return o;
}

}  // namespace qvtest

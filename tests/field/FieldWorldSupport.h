// Helpers of the field world tests: a scratch scenario folder with text files
// and small PNG sheets, and tiny maps and objects built in memory.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ObjectBase.h"
#include "support/Scratch.h"

namespace fieldworld {

// A folder under the system's temporary directory, removed with its files:
// Write (lines joined by CR LF), WriteRaw, WritePng, WriteWav, Path, operator/.
class Scratch : public qvtest::Scratch {
 public:
  Scratch() : qvtest::Scratch("qv_fieldworld") {}
};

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

}  // namespace fieldworld

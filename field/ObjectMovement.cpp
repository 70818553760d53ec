/*
 * Carries out the field's walks over its objects: looking one up by id in the field manager's
 * table, the arrow-key direction, one movement frame for every object, and the action and contact
 * tests. Each walk first takes the SortedObjectIds snapshot and then looks every id up again,
 * skipping any id the table no longer has. The two tests read the occupiedCells that the last
 * UpdateObjects rebuilt.
 */
#include "field/ObjectMovement.h"

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "framework/Input.h"

CharaManage* FindObject(int objectId) {
  // find rather than operator[], so an unknown id returns null instead of inserting a default
  // object.
  auto it = fieldManager.objects.find(objectId);
  return it == fieldManager.objects.end() ? nullptr : &it->second;
}

CharaManage* FindMainObject() { return FindObject(fieldManager.mainObjectId); }

// The order of the checks decides ties: holding Up and Left together gives kDirectionUp (0).
int HeldArrowDirection() {
  if (KeyHeld(key::Up)) return kDirectionUp;
  if (KeyHeld(key::Down)) return kDirectionDown;
  if (KeyHeld(key::Left)) return kDirectionLeft;
  if (KeyHeld(key::Right)) return kDirectionRight;
  return -1;
}

void UpdateObjects() {
  for (int id : SortedObjectIds(fieldManager.objects)) {
    CharaManage* object = FindObject(id);
    if (!object) continue;
    object->UpdateMove();
    object->StepIdleMotion();
    // Rebuilt after UpdateMove, so the cells held this frame are those of the position after this
    // frame's step.
    object->RebuildOccupiedCells();
    // Only solid objects block grid cells; when FindFieldMap finds no map for mapId, nothing is
    // held.
    if (object->solid)
      if (FieldMap* map = FindFieldMap(object->mapId))
        for (const CellPos& c : object->occupiedCells) map->HoldCell(c.x, c.y);
    if (object->objectId == fieldManager.mainObjectId) {
      fieldManager.mainPixelOffsetX = object->pixelOffsetX;
      fieldManager.mainPixelOffsetY = object->pixelOffsetY;
      fieldManager.currentMapId = object->mapId;
    }
  }
}

void CharaManage::CheckActionTarget() {
  if (!KeyTriggered(key::Return)) return;
  // A facing outside the four codes leaves dx and dy at 0, so the targets are the object's own
  // cells. Facing Right with occupiedCells {(5,7),(6,7)} gives targets {(6,7),(7,7)}.
  int dx = 0, dy = 0;
  switch (facing) {
    case kDirectionUp: dy = -1; break;
    case kDirectionDown: dy = 1; break;
    case kDirectionLeft: dx = -1; break;
    case kDirectionRight: dx = 1; break;
    default: break;
  }
  std::vector<CellPos> targets;
  targets.reserve(occupiedCells.size());
  for (const CellPos& c : occupiedCells) targets.push_back(CellPos{c.x + dx, c.y + dy});
  for (int id : SortedObjectIds(fieldManager.objects)) {
    CharaManage* other = FindObject(id);
    // Skips the object itself both by address and by a matching objectId, and skips objects on
    // other maps.
    if (!other || other == this || other->objectId == objectId || other->mapId != mapId) continue;
    if (other->CoversAny(targets)) other->actionTriggered = true;
  }
}

void CheckContactTargets() {
  CharaManage* main = FindMainObject();
  if (!main) return;
  for (int id : SortedObjectIds(fieldManager.objects)) {
    CharaManage* other = FindObject(id);
    if (!other || other == main || other->objectId == main->objectId || other->mapId != main->mapId) continue;
    // Tests the main object's own covered cells, not the cells one step ahead, so contact means
    // the two objects overlap.
    if (other->CoversAny(main->occupiedCells)) other->contactTriggered = true;
  }
}

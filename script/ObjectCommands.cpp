/*
 * Runs the object and map commands against field objects and builds them from script fields. Each
 * Make function checks the tag and the exact field count and returns null on any mismatch. It
 * resolves the object field with commandfields::Object against the id of the object whose script
 * is compiled. MoveCommand and MapMoveCommand start their effect once, guarded by started, then
 * finish when the object's moving or warpPending flag clears. Reset clears started so a rerun
 * starts the effect again. The other commands write their change in their first update and finish.
 */
#include "script/ObjectCommands.h"

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ObjectBase.h"
#include "field/ObjectMovement.h"
#include "script/ScriptText.h"

namespace {

// The direction words, tested in this order; the first found wins, none is up.
int DirectionOf(const std::string& field) {
  if (scripttext::Contains(field, "UP")) return kDirectionUp;
  if (scripttext::Contains(field, "DOWN")) return kDirectionDown;
  if (scripttext::Contains(field, "LEFT")) return kDirectionLeft;
  if (scripttext::Contains(field, "RIGHT")) return kDirectionRight;
  return kDirectionUp;
}

}  // namespace

bool MoveCommand::Update() {
  // The object is looked up again on every update, so an object that is gone ends the command on
  // the next frame.
  CharaManage* object = FindObject(targetId);
  if (!object) return true;
  if (!started) {
    // Clearing `moving` first makes the object take this move even while it
    // walks: the running move is dropped and this one starts from its cell.
    object->moving = false;
    object->StartMove(direction, steps);
    started = true;
  }
  return !object->moving;
}

bool MapMoveCommand::Update() {
  CharaManage* object = FindObject(targetId);
  if (!object) return true;
  if (!started) {
    // A warp already pending keeps its target. The objects' update applies
    // the warp (and refuses a target off the maps or the grid).
    if (!object->warpPending) {
      object->warpPending = true;
      object->warpMapId = targetMapId;
      object->warpX = cellX;
      object->warpY = cellY;
    }
    started = true;
  }
  // When a warp was already pending, this command waits for that warp, not for its own target.
  return !object->warpPending;
}

bool ChangeObjectChipCommand::Update() {
  if (CharaManage* object = FindObject(targetId)) {
    // The chip set may be kept, but the sprite frame is always written.
    if (chipSet != -1) object->chipSetId = chipSet;
    object->pattern = chipPattern;
  }
  return true;
}

bool ChangeObjectSpeedCommand::Update() {
  if (CharaManage* object = FindObject(targetId))
    if (speed != 0) object->walkFrames = speed;
  return true;
}

bool ChangeObjectStandbyMotionCommand::Update() {
  if (CharaManage* object = FindObject(targetId)) object->idleAnimation = enabled;
  return true;
}

bool ChangeMainObjectIDCommand::Update() {
  // The id is stored as given; nothing checks that it names an object.
  fieldManager.mainObjectId = targetId;
  return true;
}

bool ChangeMapChipCommand::Update() {
  // A map or layer that is not loaded, or a tile off the 100 x 100 grid,
  // changes nothing.
  SetMapChip(targetMapId, layerKey, tileX, tileY, chip);
  return true;
}

std::shared_ptr<CommandBase> MakeMoveCommand(const std::vector<std::string>& fields, int objectId) {
  using namespace commandfields;
  if (!HasTag(fields, "<mv>") || fields.size() != 4) return nullptr;
  // Fields: tag, object, direction word, step count.
  return std::make_shared<MoveCommand>(Object(fields[1], objectId), DirectionOf(fields[2]), Number(fields[3]));
}

std::shared_ptr<CommandBase> MakeMapMoveCommand(const std::vector<std::string>& fields, int objectId) {
  using namespace commandfields;
  if (!HasTag(fields, "<mpmv>") || fields.size() != 5) return nullptr;
  // Fields: tag, object, map id, cell x, cell y.
  return std::make_shared<MapMoveCommand>(Object(fields[1], objectId), Number(fields[2]), Number(fields[3]),
                                          Number(fields[4]));
}

std::shared_ptr<CommandBase> MakeChangeObjectChipCommand(const std::vector<std::string>& fields, int objectId) {
  using namespace commandfields;
  if (!HasTag(fields, "<cgoc>") || fields.size() != 4) return nullptr;
  // A field containing "nocng" anywhere gives -1, so Update keeps the current set; any other text
  // is read as a number.
  int chipSet = scripttext::Contains(fields[2], "nocng") ? -1 : Number(fields[2]);
  return std::make_shared<ChangeObjectChipCommand>(Object(fields[1], objectId), chipSet, Number(fields[3]));
}

std::shared_ptr<CommandBase> MakeChangeObjectSpeedCommand(const std::vector<std::string>& fields, int objectId) {
  using namespace commandfields;
  if (!HasTag(fields, "<cgos>") || fields.size() != 3) return nullptr;
  return std::make_shared<ChangeObjectSpeedCommand>(Object(fields[1], objectId), Number(fields[2]));
}

std::shared_ptr<CommandBase> MakeChangeObjectStandbyMotionCommand(const std::vector<std::string>& fields,
                                                                  int objectId) {
  using namespace commandfields;
  if (!HasTag(fields, "<cgsm>") || fields.size() != 3) return nullptr;
  return std::make_shared<ChangeObjectStandbyMotionCommand>(Object(fields[1], objectId), Flag(fields[2]));
}

std::shared_ptr<CommandBase> MakeChangeMainObjectIDCommand(const std::vector<std::string>& fields, int objectId) {
  using namespace commandfields;
  if (!HasTag(fields, "<cgmo>") || fields.size() != 2) return nullptr;
  return std::make_shared<ChangeMainObjectIDCommand>(Object(fields[1], objectId));
}

std::shared_ptr<CommandBase> MakeChangeMapChipCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<cgmc>") || fields.size() != 6) return nullptr;
  // Fields: tag, map id, layer key, tile x, tile y, chip. There is no object field, so the
  // script's object id is not used.
  return std::make_shared<ChangeMapChipCommand>(Number(fields[1]), Number(fields[2]), Number(fields[3]),
                                                Number(fields[4]), Number(fields[5]));
}

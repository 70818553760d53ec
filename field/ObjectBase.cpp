#include "field/ObjectBase.h"

#include <algorithm>
#include <climits>

#include "field/FieldManager.h"
#include "field/FieldMap.h"

namespace {

// The step vector of a direction code; (0, 0) for any other code.
void StepVector(int direction, int& dx, int& dy) {
  dx = dy = 0;
  switch (direction) {
    case kDirectionUp: dy = -1; break;
    case kDirectionDown: dy = 1; break;
    case kDirectionLeft: dx = -1; break;
    case kDirectionRight: dx = 1; break;
    default: break;
  }
}

// One walking step through a row of three frames starting at `first`: on to
// the next frame, turning at the row's ends; a frame of another row starts at
// the row's first frame.
void WalkRow(int first, int& pattern, int& patternStep) {
  pattern += patternStep;
  if (pattern < first || pattern > first + 2) {
    pattern = first;
    patternStep = 1;
  } else if (pattern == first) {
    patternStep = 1;
  } else if (pattern == first + 2) {
    patternStep = -1;
  }
}

bool OnObjectMap(int mapId) { return mapId >= 0 && mapId < kObjectMapCount; }

// Whether a rectangle of covered cells (as a range makes them, row by row
// from its top-left to its bottom-right cell) holds the cell: one comparison
// whatever its size.
bool RectangleHolds(const std::vector<CellPos>& cells, const CellPos& cell) {
  if (cells.empty()) return false;
  const CellPos& first = cells.front();
  const CellPos& last = cells.back();
  return cell.x >= first.x && cell.x <= last.x && cell.y >= first.y && cell.y <= last.y;
}

// Gives back a cell of a map's grid that `leaving` no longer holds. Every
// place that lets a cell go (an arriving step, a dropped step, a map move)
// comes here, so the cell reads what explains it now: the map's own wall;
// else blocked while another solid object on that map covers it (also the
// cells its step is leaving) or its step under way goes into it (two steps
// that started into one cell in the same frame both go on; objects moved in
// one frame may take each other's cells, in any update order); else free.
void GiveBackCell(FieldMap& map, int mapId, const CharaManage& leaving, const CellPos& cell) {
  if (map.WallAt(cell.x, cell.y) == 0) {
    for (const auto& [id, other] : fieldManager.objects) {
      if (&other == &leaving || !other.solid) continue;
      const bool covers = other.mapId == mapId && RectangleHolds(other.occupiedCells, cell);
      const bool goesInto =
          other.reservedMapId == mapId &&
          std::find(other.reservedCells.begin(), other.reservedCells.end(), cell) != other.reservedCells.end();
      if (covers || goesInto) {
        map.HoldCell(cell.x, cell.y);
        return;
      }
    }
  }
  map.ReturnCell(cell.x, cell.y);
}

}  // namespace

int StandingFrame(int direction) {
  switch (direction) {
    case kDirectionUp: return 10;
    case kDirectionDown: return 1;
    case kDirectionLeft: return 4;
    case kDirectionRight: return 7;
    default: return -1;
  }
}

std::vector<int> SortedObjectIds(const std::unordered_map<int, CharaManage>& objects) {
  std::vector<int> ids;
  ids.reserve(objects.size());
  for (const auto& entry : objects) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void CharaManage::ResetToInitial() {
  // Positions exist for maps 0, 1 and 2 only; another map id from the data
  // moves nothing.
  if (OnObjectMap(initialMapId)) {
    mapId = initialMapId;
    positions[static_cast<std::size_t>(mapId)] = CellPos{initialX, initialY};
  }
  for (Sequence& sequence : sequences)
    for (auto& [id, commands] : sequence.blocks)
      for (auto& command : commands) command->Reset();
}

CellPos* CharaManage::Position() { return OnObjectMap(mapId) ? &positions[static_cast<std::size_t>(mapId)] : nullptr; }

const CellPos* CharaManage::Position() const {
  return OnObjectMap(mapId) ? &positions[static_cast<std::size_t>(mapId)] : nullptr;
}

void CharaManage::RebuildOccupiedCells() {
  occupiedCells.clear();
  const CellPos* at = Position();
  if (!at) return;
  // Only cells on the grid are covered: a range reaching past the map's grid
  // (or a huge range from the data) costs no more than the grid itself.
  const long long top = std::max<long long>(static_cast<long long>(at->y) + rangeTop, 0);
  const long long bottom = std::min<long long>(static_cast<long long>(at->y) + rangeBottom, kCollisionGridSize - 1);
  const long long left = std::max<long long>(static_cast<long long>(at->x) + rangeLeft, 0);
  const long long right = std::min<long long>(static_cast<long long>(at->x) + rangeRight, kCollisionGridSize - 1);
  for (long long y = top; y <= bottom; ++y)
    for (long long x = left; x <= right; ++x)
      occupiedCells.push_back(CellPos{static_cast<int>(x), static_cast<int>(y)});
}

bool CharaManage::CoversAny(const std::vector<CellPos>& cells) const {
  if (occupiedCells.empty() || cells.empty()) return false;
  int left = occupiedCells.front().x, right = left;
  int top = occupiedCells.front().y, bottom = top;
  for (const CellPos& c : occupiedCells) {
    left = std::min(left, c.x);
    right = std::max(right, c.x);
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  const long long area = (static_cast<long long>(right) - left + 1) * (static_cast<long long>(bottom) - top + 1);
  if (area == static_cast<long long>(occupiedCells.size())) {
    // The covered cells fill their bounding box (as the range makes them).
    for (const CellPos& c : cells)
      if (c.x >= left && c.x <= right && c.y >= top && c.y <= bottom) return true;
    return false;
  }
  for (const CellPos& c : cells)
    if (std::find(occupiedCells.begin(), occupiedCells.end(), c) != occupiedCells.end()) return true;
  return false;
}

void CharaManage::ReserveStep() {
  reservedMapId = -1;
  reservedCells.clear();
  FieldMap* map = FindFieldMap(mapId);
  if (!map) return;
  reservedMapId = mapId;
  for (const CellPos& c : occupiedCells) {
    const CellPos ahead{c.x + moveDx, c.y + moveDy};
    // Cells off the grid are never written. The cells ahead that the object
    // covers itself stay its own whatever becomes of the step; every other
    // is recorded, whatever it held: given back, it reads what explains it
    // then.
    if (ahead.x < 0 || ahead.y < 0 || ahead.x >= kCollisionGridSize || ahead.y >= kCollisionGridSize) continue;
    if (!RectangleHolds(occupiedCells, ahead)) reservedCells.push_back(ahead);
    map->HoldCell(ahead.x, ahead.y);
  }
}

void CharaManage::ReleaseReservation() {
  if (reservedMapId >= 0)
    if (FieldMap* map = FindFieldMap(reservedMapId))
      for (const CellPos& c : reservedCells) GiveBackCell(*map, reservedMapId, *this, c);
  reservedMapId = -1;
  reservedCells.clear();
}

void CharaManage::LeaveCells() {
  ReleaseReservation();
  if (!solid) return;
  if (FieldMap* map = FindFieldMap(mapId))
    for (const CellPos& c : occupiedCells) GiveBackCell(*map, mapId, *this, c);
}

bool CharaManage::StartMove(int direction, int steps) {
  if (moving) return false;
  // A step dropped before it arrived no longer goes to the cells it reserved.
  ReleaseReservation();
  StepVector(direction, moveDx, moveDy);
  canMove = true;
  if (solid) {
    ComputeLeadingEdge();
    const FieldMap& map = FieldMapOrEmpty(mapId);
    for (const CellPos& cell : leadingCells)
      if (map.CollisionAt(cell.x + moveDx, cell.y + moveDy) != 0) canMove = false;
  }
  moving = true;
  stepFrame = 1;
  stepsDone = 0;
  moveDirection = direction;
  // A negative count could never be reached: the object would walk on until
  // it left the map. It is taken as a turn.
  stepCount = steps < 0 ? 0 : steps;
  return true;
}

void CharaManage::ComputeLeadingEdge() {
  leadingCells.clear();
  if (occupiedCells.empty()) return;
  // The edge: the covered cells with the extreme row (vertical moves) or
  // column (horizontal moves) in the direction of the move.
  int (*key)(const CellPos&) = nullptr;
  bool smallest = false;
  if (moveDy == -1) {
    key = [](const CellPos& c) { return c.y; };
    smallest = true;
  } else if (moveDy == 1) {
    key = [](const CellPos& c) { return c.y; };
  } else if (moveDx == -1) {
    key = [](const CellPos& c) { return c.x; };
    smallest = true;
  } else if (moveDx == 1) {
    key = [](const CellPos& c) { return c.x; };
  } else {
    return;
  }
  int extreme = key(occupiedCells.front());
  for (const CellPos& c : occupiedCells) extreme = smallest ? std::min(extreme, key(c)) : std::max(extreme, key(c));
  for (const CellPos& c : occupiedCells)
    if (key(c) == extreme) leadingCells.push_back(c);
}

void CharaManage::StepWalkAnimation(int frame) {
  if (frame != 1) return;
  if (moveDy == -1) {
    WalkRow(9, pattern, patternStep);
    facing = kDirectionUp;
  } else if (moveDy == 1) {
    WalkRow(0, pattern, patternStep);
    facing = kDirectionDown;
  }
  if (moveDx == 1) {
    WalkRow(6, pattern, patternStep);
    facing = kDirectionRight;
  } else if (moveDx == -1) {
    WalkRow(3, pattern, patternStep);
    facing = kDirectionLeft;
  }
}

void CharaManage::StepIdleMotion() {
  if (moving || !idleAnimation) return;
  idleCounter += 1;
  if (idleCounter < framesPerStep) return;
  idleCounter = 0;
  const int first = (pattern / 3) * 3;
  if (pattern == first + 2) idleStep = -1;
  else if (pattern == first) idleStep = 1;
  pattern += idleStep;
}

void CharaManage::UpdateMove() {
  if (warpPending) {
    // A target off the three maps or off the grid is refused: the object
    // stays, and the warp is no longer pending.
    if (OnObjectMap(warpMapId) && warpX >= 0 && warpY >= 0 && warpX < kCollisionGridSize &&
        warpY < kCollisionGridSize) {
      LeaveCells();
      mapId = warpMapId;
      positions[static_cast<std::size_t>(mapId)] = CellPos{warpX, warpY};
      // The cells of the new place, so that a step arriving in this frame
      // frees these and not those of the old place on the new map.
      RebuildOccupiedCells();
      // A step already under way goes on from here: it holds the cells it
      // now goes to (a step still at its first frame reserves them itself).
      if (solid && moving && canMove && stepCount != 0 && stepFrame > 1) ReserveStep();
    }
    warpPending = false;
  }
  // The speed divisor is 1, 8 or 16; anything else is taken as 1.
  framesPerStep = walkFrames / (speedDivisor > 0 ? speedDivisor : 1);
  if (!moving) return;

  if (stepCount == 0) {
    const int standing = StandingFrame(moveDirection);
    if (standing >= 0) pattern = standing;
    moving = false;
    moveDx = moveDy = 0;
    pixelOffsetX = pixelOffsetY = 0;
    return;
  }

  if (!canMove) {
    // Blocked: one walking frame towards the wall, then standing for the rest
    // of one step's time.
    if (stepFrame < framesPerStep) {
      StepWalkAnimation(stepFrame);
      stepFrame += 1;
    } else {
      moving = false;
    }
    pixelOffsetX = pixelOffsetY = 0;
    return;
  }

  StepWalkAnimation(stepFrame);
  FieldMap* map = FindFieldMap(mapId);
  if (stepFrame < framesPerStep) {
    if (stepFrame == 1 && solid) ReserveStep();
    pixelOffsetX = static_cast<int>(static_cast<long long>(stepFrame) * moveDx * kCellPixels / framesPerStep);
    pixelOffsetY = static_cast<int>(static_cast<long long>(stepFrame) * moveDy * kCellPixels / framesPerStep);
    stepFrame += 1;
  } else {
    if (CellPos* at = Position()) {
      // Saturating, so a position from the data at the end of the int range
      // cannot overflow.
      at->x = static_cast<int>(std::clamp<long long>(static_cast<long long>(at->x) + moveDx, INT_MIN, INT_MAX));
      at->y = static_cast<int>(std::clamp<long long>(static_cast<long long>(at->y) + moveDy, INT_MIN, INT_MAX));
    }
    // The reserved cells are the object's own now; those it stood on are free.
    reservedMapId = -1;
    reservedCells.clear();
    if (solid && map)
      for (const CellPos& c : occupiedCells) GiveBackCell(*map, mapId, *this, c);
    stepsDone += 1;
    stepFrame = 1;
    pixelOffsetX = pixelOffsetY = 0;
  }
  if (stepsDone == stepCount) {
    moving = false;
    stepsDone = 0;
    moveDx = moveDy = 0;
    pixelOffsetX = pixelOffsetY = 0;
  }
}

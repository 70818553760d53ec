#include "field/ObjectBase.h"

void CharaManage::ResetToInitial() {
  mapId = initialMapId;
  // Positions exist for maps 0, 1 and 2 only; another map id from the data
  // moves nothing.
  if (mapId >= 0 && mapId < kObjectMapCount)
    positions[static_cast<std::size_t>(mapId)] = CellPos{initialX, initialY};
  for (Sequence& sequence : sequences)
    for (auto& [id, commands] : sequence.blocks)
      for (auto& command : commands) command->Reset();
}

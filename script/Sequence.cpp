#include "script/Sequence.h"

#include "field/ObjectBase.h"

namespace {

// The commands of the block `current` points into, or null when the sequence
// has no such block.
const CommandList* CurrentBlock(const Sequence& sequence) {
  auto it = sequence.blocks.find(sequence.currentBlock);
  return it == sequence.blocks.end() ? nullptr : &it->second;
}

// The end of a block ends the run: back to the start of that same block.
bool EndRun(Sequence& sequence, bool& serialFlag) {
  sequence.current = 0;
  sequence.running = false;
  serialFlag = false;  // released also by a parallel sequence
  return true;
}

bool TriggerFires(Sequence& sequence) {
  switch (sequence.trigger) {
    case kTriggerConditions:
      for (const Condition& condition : sequence.conditions)
        if (!ConditionHolds(condition)) return false;
      return true;
    case kTriggerAction:
      if (!sequence.owner || !sequence.owner->actionTriggered) return false;
      sequence.owner->actionTriggered = false;
      return true;
    case kTriggerContact:
      if (!sequence.owner || !sequence.owner->contactTriggered) return false;
      sequence.owner->contactTriggered = false;
      return true;
    default: return true;
  }
}

}  // namespace

bool AdvanceSequence(Sequence& sequence, bool& serialFlag) {
  const CommandList* block = CurrentBlock(sequence);
  // An empty (or missing) block has no command to move past: it simply ends.
  if (!block || sequence.current >= block->size()) return EndRun(sequence, serialFlag);

  int target = (*block)[sequence.current]->NextBlock();
  if (target == 0) {
    sequence.current += 1;
  } else if (sequence.blocks.count(target) != 0) {
    sequence.currentBlock = target;
    sequence.current = 0;
    block = CurrentBlock(sequence);
  }
  // A jump to a block that does not exist leaves `current` on the jumping command.
  if (sequence.current >= block->size()) return EndRun(sequence, serialFlag);
  return false;
}

void RunSequenceStep(Sequence& sequence, bool& serialFlag) {
  if (!sequence.running) {
    if (!TriggerFires(sequence)) return;
    if (sequence.parallel == 0) {
      if (serialFlag) return;  // an action or contact trigger stays consumed
      serialFlag = true;
    }
    sequence.running = true;
  }

  if (sequence.fetchPending) {
    const CommandList* block = CurrentBlock(sequence);
    if (!block || sequence.current >= block->size()) {
      // Nothing to fetch in an empty block: the run ends at once, as at the
      // end of a block, and the next firing tries the fetch again.
      EndRun(sequence, serialFlag);
    } else {
      while (true) {
        const std::shared_ptr<CommandBase>& command = (*block)[sequence.current];
        sequence.inProgress.push_back(command);
        if (command->blocking) break;
        const int blockBefore = sequence.currentBlock;
        const std::size_t positionBefore = sequence.current;
        if (AdvanceSequence(sequence, serialFlag)) break;
        // A jump to a missing block stays put; fetching the same command again
        // in this frame would never end.
        if (sequence.currentBlock == blockBefore && sequence.current == positionBefore) break;
        block = CurrentBlock(sequence);
      }
      sequence.fetchPending = false;
    }
  }

  // Every command in progress runs once, oldest first; the finished ones
  // leave the list in one pass, the others keep their order. When the newest
  // one finishes, the run moves past it and the next frame fetches again.
  CommandList& list = sequence.inProgress;
  const std::size_t count = list.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!list[i]->Update()) {
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
      continue;
    }
    if (i + 1 == count) {
      list.resize(kept);
      AdvanceSequence(sequence, serialFlag);
      sequence.fetchPending = true;
      return;
    }
  }
  list.resize(kept);
}

void PrepareSequence(Sequence& sequence, CharaManage* owner) {
  sequence.owner = owner;
  sequence.currentBlock = 0;
  sequence.running = false;
  sequence.fetchPending = true;
  sequence.blocks[0];  // a sequence without a block 0 gets an empty one
  sequence.current = 0;
  sequence.inProgress.clear();
}

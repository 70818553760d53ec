#include "script/Blocks.h"

#include <climits>

WaitState waitState;

int IfCommand::NextBlock() {
  for (const IfBranch& branch : branches)
    if (ConditionHolds(branch.condition)) return branch.targetBlock;
  return 0;
}

bool WaitCommand::Update() {
  if (!started) {
    waitState.length = length;
    waitState.counter = 0;
    waitState.done = false;
    started = true;
  }
  if (waitState.counter < waitState.length) {
    // Saturate: a huge length counted at a high speed must not wrap the
    // counter negative and so never end.
    long long next = static_cast<long long>(waitState.counter) + waitState.speed;
    waitState.counter = next > INT_MAX ? INT_MAX : static_cast<int>(next);
    return false;
  }
  waitState.done = true;
  return true;
}

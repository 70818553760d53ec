// Playing the sample scenario as a reader would, for tests and benchmarks: the
// story's variables and goals, the first arrow of a shortest walk over the
// live collision grid, and the keys pressed in a frame.
#pragma once

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "framework/SelectWindow.h"
#include "framework/StateBase.h"
#include "platform/Keys.h"
#include "script/Condition.h"

namespace qvtest {

// The story's variables and goals (scenarios/RainyAfternoon/SequenceFile).
namespace sample {
constexpr int kScene = 0, kFirstChoice = 1, kSecondChoice = 2, kGoalAwaited = 3;
constexpr int kHina = 0;
// The area object of each goal number.
inline const std::map<int, int> kGoalObjects = {{1, 11}, {2, 21}, {3, 22}, {4, 31}, {5, 23}, {6, 47}, {7, 50}};
}  // namespace sample

// The first arrow (0 Up, 1 Down, 2 Left, 3 Right) of a shortest walk that puts
// the walker's feet on the goal object's cells, over the collision grid of the
// walker's map; -1 when there is none.
inline int ArrowTowards(int walkerId, int goalObject) {
  const CharaManage& walker = fieldManager.objects.at(walkerId);
  const CharaManage& goal = fieldManager.objects.at(goalObject);
  if (goal.mapId != walker.mapId) return -1;
  const FieldMap& map = fieldMaps.at(walker.mapId);
  std::set<std::pair<int, int>> targets;
  for (const CellPos& c : goal.occupiedCells) targets.insert({c.x, c.y});
  auto feet = [&](int x, int y) {
    std::vector<std::pair<int, int>> cells;
    for (int r = walker.rangeTop; r <= walker.rangeBottom; ++r)
      for (int c = walker.rangeLeft; c <= walker.rangeRight; ++c) cells.push_back({x + c, y + r});
    return cells;
  };
  auto arrived = [&](int x, int y) {
    for (const auto& c : feet(x, y))
      if (targets.count(c)) return true;
    return false;
  };
  const int dx[4] = {0, 0, -1, 1}, dy[4] = {-1, 1, 0, 0};
  const CellPos start = walker.positions[static_cast<std::size_t>(walker.mapId)];
  std::map<std::pair<int, int>, int> firstStep;
  std::deque<std::pair<int, int>> open;
  firstStep[{start.x, start.y}] = -1;
  open.push_back({start.x, start.y});
  while (!open.empty()) {
    auto [x, y] = open.front();
    open.pop_front();
    if (arrived(x, y)) return firstStep[{x, y}];
    // The cells a step enters: the covered cells moved one step, less those
    // covered now.
    const auto now = feet(x, y);
    for (int d = 0; d < 4; ++d) {
      bool free = true;
      for (const auto& [cx, cy] : feet(x + dx[d], y + dy[d])) {
        if (std::find(now.begin(), now.end(), std::pair<int, int>{cx, cy}) != now.end()) continue;
        if (cx < 0 || cy < 0 || cx >= kCollisionGridSize || cy >= kCollisionGridSize || map.CollisionAt(cx, cy) != 0)
          free = false;
      }
      const std::pair<int, int> next{x + dx[d], y + dy[d]};
      if (!free || firstStep.count(next)) continue;
      firstStep[next] = firstStep[{x, y}] == -1 ? d : firstStep[{x, y}];
      open.push_back(next);
    }
  }
  return -1;
}

// Whether a message window shows its whole text and waits for Return.
inline bool MessageWaits() {
  auto waits = [](const auto& w) { return w.shown && !w.closing && !w.slideActive && w.window->textComplete; };
  return waits(*fieldManager.charaMessageWindow) || waits(*fieldManager.systemMessageWindow);
}

// The keys a reader of the sample presses in this frame of free roaming: for
// a choice on screen, Down to `answer` and then Return (`decided` is set);
// Return once a message's text has been revealed, and not again for a sixth
// of a second (`sinceReturn` counts the frames since the last one); else the
// arrows towards the goal the story waits for.
inline std::vector<int> ReaderKeys(int answer, int& sinceReturn, bool& decided) {
  decided = false;
  ++sinceReturn;
  std::vector<int> keys;
  SelectWindow* window = fieldManager.selectWindow.get();
  const bool free = fieldManager.currentFieldKey == statekey::FieldFree;
  if (window && window->visible && !window->decided && free) {
    if (window->cursor != answer) {
      keys.push_back(key::Down);
    } else {
      keys.push_back(key::Return);
      decided = true;
    }
  } else if (free && fieldManager.serialSequenceRunning) {
    if (sinceReturn >= 10 && MessageWaits()) {
      keys.push_back(key::Return);
      sinceReturn = 0;
    }
  } else if (free && scriptVariables[sample::kGoalAwaited] >= 1) {
    const int arrow = ArrowTowards(sample::kHina, sample::kGoalObjects.at(scriptVariables[sample::kGoalAwaited]));
    const int arrows[4] = {key::Up, key::Down, key::Left, key::Right};
    if (arrow >= 0) keys.push_back(arrows[arrow]);
  }
  return keys;
}

}  // namespace qvtest

// The status panel of the field (clock, three information lines, urge gauge).
// Only the type exists so far: the field manager owns one from the first
// episode start on; its contents come with the status panel.
#pragma once

#include <memory>

// The urge gauge of the panel. A script choice pauses its pulse while it is
// shown.
class HaisetsuyokuStatusManager {
 public:
  virtual ~HaisetsuyokuStatusManager() = default;
  bool active = true;  // the pulse runs
};

class StatusWindow {
 public:
  virtual ~StatusWindow() = default;
  bool visible = false;  // the panel is drawn
  // The panel with its clock, lines and gauge (nothing while hidden).
  void Draw() {}
  std::unique_ptr<HaisetsuyokuStatusManager> gaugeManager;  // the gauge of the chosen kind
};

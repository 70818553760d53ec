// The status panel of the field (clock, three information lines, urge gauge).
// Only the type exists so far: the field manager owns one from the first
// episode start on; its contents come with the status panel.
#pragma once

class StatusWindow {
 public:
  virtual ~StatusWindow() = default;
};

// The status panel at the right edge of the field: a clock, three information
// lines and the urge gauge of the scenario's kind. A new panel is made at every
// episode start; the status commands change it and the field screen draws it.
#pragma once

#include <memory>
#include <string>

#include "field/UrgeGauge.h"
#include "platform/Platform.h"

constexpr const char* kStatusWindowImagePath = "Data/SystemFiles/StatusWindow.png";
constexpr int kStatusWindowX = 480;

class StatusWindow {
 public:
  ImageHandle image = -1;
  std::unique_ptr<HaisetsuyokuStatusManager> gaugeManager;
  int hour = 0;
  int minute = 0;
  std::string infoLine1 = "情報 1行目";
  std::string infoLine2 = "情報 2行目";
  std::string infoLine3 = "情報 3行目";
  bool visible = false;

  // A new gauge of the kind (urine when the flag is set) that reads the
  // scenario's gauge description; the previous gauge is destroyed.
  void CreateGaugeManager(bool urineKind, const std::string& scenarioFolder);

  void SetInfoLine1(const std::string& text) { infoLine1 = text; }
  void SetInfoLine2(const std::string& text) { infoLine2 = text; }
  void SetInfoLine3(const std::string& text) { infoLine3 = text; }

  // The panel, the clock, the three lines and the gauge with its animation;
  // nothing while hidden.
  void Draw();
};

// A hidden panel with the clock at 00:00, the placeholder lines and a new gauge.
std::unique_ptr<StatusWindow> CreateStatusWindow(bool urineKind, const std::string& scenarioFolder);
// Destroys the panel with its gauge (nothing for none).
void DestroyStatusWindow(std::unique_ptr<StatusWindow>& window);

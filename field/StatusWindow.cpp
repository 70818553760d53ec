/*
 * Builds, draws and frees the status panel. CreateStatusWindow starts loading the panel picture in
 * the background and makes the gauge of the scenario's kind. Draw then paints, in order, the panel
 * picture, the clock, the three script lines, and the gauge with its first queued animation, so
 * the animation lands on top of everything else.
 */
#include "field/StatusWindow.h"

#include "framework/Fonts.h"

void StatusWindow::CreateGaugeManager(bool urineKind, const std::string& scenarioFolder) {
  // The old gauge is destroyed before the new one is built, so it is gone before the new gauge
  // reads the scenario's gauge description and loads its pictures.
  gaugeManager.reset();
  if (urineKind) {
    gaugeManager = std::make_unique<NyouiStatusManager>(scenarioFolder);
  } else {
    gaugeManager = std::make_unique<BenniStatusManager>(scenarioFolder);
  }
}

void StatusWindow::Draw() {
  if (!visible) return;
  const unsigned int white = MakeColor(255, 255, 255);
  DrawImage(kStatusWindowX, 0, image, 1);
  // Both fields are zero-padded to two digits, so hour 9 and minute 5 show as "09:05".
  DrawFormattedText(500, 15, white, FontOfSize(22), "%02d:%02d", hour, minute);
  // Lines come from scripts: drawn as formats with no values ("%%" shows "%").
  const FontHandle lineFont = FontOfSize(14);
  DrawFormattedText(500, 50, white, lineFont, infoLine1.c_str());
  DrawFormattedText(500, 80, white, lineFont, infoLine2.c_str());
  DrawFormattedText(500, 110, white, lineFont, infoLine3.c_str());
  // A panel whose gauge was never made still draws its picture, clock and lines.
  if (gaugeManager) {
    gaugeManager->DrawGauge();
    gaugeManager->DrawGaugeAnimation();
  }
}

std::unique_ptr<StatusWindow> CreateStatusWindow(bool urineKind, const std::string& scenarioFolder) {
  auto window = std::make_unique<StatusWindow>();
  // Made as an episode starts: decoded on the image decoders meanwhile.
  window->image = LoadImageFileInBackground(kStatusWindowImagePath);
  window->CreateGaugeManager(urineKind, scenarioFolder);
  return window;
}

void DestroyStatusWindow(std::unique_ptr<StatusWindow>& window) { window.reset(); }

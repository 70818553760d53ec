/*
 * Draws the shared gold rules and inset wells and builds system file paths.
 */
#include "Style.h"

#include <cmath>

namespace style {

std::string SystemPath(const std::string& dataDir, const std::string& name) { return dataDir + "/SystemFiles/" + name; }

void Rule(Canvas& c, float x, float y, float w, float alpha) {
  for (int i = 0; i < static_cast<int>(w); ++i) {
    // The alpha follows half a sine wave. It is zero at the first pixel, and for w 140 it peaks at
    // pixel 70.
    float a = std::sin(i / w * kPi);
    c.Blend(static_cast<int>(x) + i, static_cast<int>(y), kGold.WithAlpha(alpha * a));
  }
}

void Inset(Canvas& c, float x, float y, float w, float h, float radius, float alpha) {
  c.FillRoundRect(x, y, w, h, radius, kShade.WithAlpha(alpha));
  // The stroke is moved in half a pixel and made one pixel smaller, so its line falls on pixel
  // centres inside the well.
  c.StrokeRoundRect(x + 0.5f, y + 0.5f, w - 1, h - 1, radius, 1.0f, kInnerLine.WithAlpha(0.35f));
}

}  // namespace style

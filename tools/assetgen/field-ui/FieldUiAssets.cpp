// The field's own system images: the status panel at the right edge, the
// loading animation of the skip to a section, and the frame of the skip
// dialog's section graph. Same look as the menu windows: dark-navy translucent
// panels with thin warm-gold and cream accents. All are drawn with alpha.
#include <cmath>
#include <string>

#include "Canvas.h"
#include "Style.h"

using namespace style;

QV_ASSET_GENERATOR("field-ui", StatusPanel) {
  // At (480, 0), flush with the top and right edges of the screen. The clock
  // stands at (20, 15) in 22 px, the three lines at (20, 50), (20, 80) and
  // (20, 110) in 14 px; the gauge picture is stretched over (-15, 130) to
  // (177, 360) and its label and value sit on the plate near y 321.
  constexpr int w = 160, h = 356;
  Canvas c(w, h);
  // The body: rounded only where it meets the field (left side, bottom).
  c.FillRoundRectGradient(0, -12, w + 12, h + 12, 12, kPanelTop.WithAlpha(0.82f), kPanelBottom.WithAlpha(0.86f));
  c.FillRoundRectGradient(2, -10, w + 8, 46, 10, Rgba{1, 1, 1, 0.06f}, Rgba{1, 1, 1, 0});
  c.StrokeRoundRect(0.5f, -12, w + 12, h + 11.5f, 12, 1.2f, kBorder.WithAlpha(0.7f));
  c.StrokeRoundRect(3.5f, -12, w + 12, h + 8.5f, 9, 1.0f, kInnerLine.WithAlpha(0.2f));

  // Clock: a small gold dial mark left of the time, a rule below it.
  c.StrokeCircle(11, 28, 4.5f, 1.1f, kGold.WithAlpha(0.8f));
  c.Line(11, 28, 11, 25, 1.0f, kGold.WithAlpha(0.8f));
  c.Line(11, 28, 13.5f, 28, 1.0f, kGold.WithAlpha(0.8f));
  Rule(c, 10, 44, 140, 0.8f);

  // The three information lines, each on a faint underline.
  for (int i = 0; i < 3; ++i) {
    float y = 70 + i * 30.0f;
    c.FillRect(18, y, 128, 1, kInnerLine.WithAlpha(0.22f));
    c.FillCircle(11, 58 + i * 30.0f, 1.6f, kGold.WithAlpha(0.6f));
  }

  // The gauge well behind the picture, and the plate of the label and value.
  Inset(c, 8, 132, 144, 160, 8, 0.35f);
  c.RadialGlow(80, 212, 70, Rgba::Hex(0x5C7BB5, 0.18f));
  c.FillRoundRectGradient(6, 302, 148, 44, 8, Rgba::Hex(0x2B4572, 0.9f), Rgba::Hex(0x16243F, 0.9f));
  c.StrokeRoundRect(6.5f, 302.5f, 147, 43, 8, 1.0f, kGold.WithAlpha(0.55f));
  c.Grain(0.01f, 4801);
  SaveOrDie(c, SystemPath(dataDir, "StatusWindow.png"));
}

QV_ASSET_GENERATOR("field-ui", LoadingStrip) {
  // Four cells of 200 x 40 across, shown in turn at (20, 20) over the veil of
  // the skip to a section: a pill with the caption and four pips, the lit pip
  // moving along.
  constexpr int cw = 200, ch = 40;
  Canvas strip(cw * 4, ch);
  for (int k = 0; k < 4; ++k) {
    Canvas c(cw, ch);
    c.FillRoundRectGradient(1, 3, cw - 2, ch - 6, 17, kPanelTop.WithAlpha(0.88f), kPanelBottom.WithAlpha(0.88f));
    c.StrokeRoundRect(1.5f, 3.5f, cw - 3, ch - 7, 17, 1.1f, kBorder.WithAlpha(0.6f));
    // A turning arc at the left.
    const float cx = 22, cy = 20, r = 8;
    for (int i = 0; i < 32; ++i) {
      float a0 = (k * 90.0f + i * 8.0f) * kPi / 180.0f;
      float alpha = 0.15f + 0.85f * (i / 31.0f);
      c.FillCircle(cx + r * std::cos(a0), cy + r * std::sin(a0), 1.3f, kGold.WithAlpha(alpha * 0.9f));
    }
    c.Text("NOW LOADING", 40, 12, 13, kCream, "1p", 0, true);
    for (int p = 0; p < 4; ++p) {
      float px = 154 + p * 10.0f;
      if (p == k) {
        c.RadialGlow(px, 20, 6, kGold.WithAlpha(0.5f));
        c.FillCircle(px, 20, 2.6f, kGold);
      } else {
        c.FillCircle(px, 20, 2.0f, kInnerLine.WithAlpha(0.55f));
      }
    }
    strip.Draw(c, k * cw, 0);
  }
  SaveOrDie(strip, SystemPath(dataDir, "Loading.png"));
}

QV_ASSET_GENERATOR("field-ui", SkipGraphFrame) {
  // At (64, 204) under the skip dialog's graph: the scenario's branch picture
  // (508 x 148) stands at (2, 1); below it the information area with the
  // section title at (11, 161), the clock and percent at (351, 166) and
  // (351, 191), and the capture (104 x 64) at (402, 154).
  constexpr int w = 514, h = 228;
  Canvas c(w, h);
  c.FillRoundRectGradient(0, 0, w, h, 9, kPanelTop.WithAlpha(0.94f), kPanelBottom.WithAlpha(0.94f));
  c.StrokeRoundRect(0.5f, 0.5f, w - 1, h - 1, 9, 1.2f, kBorder.WithAlpha(0.7f));
  Inset(c, 1, 0, 512, 150, 8, 0.6f);
  Rule(c, 14, 151, 486, 0.6f);
  Inset(c, 6, 154, 388, 68, 6, 0.5f);
  c.Line(340, 162, 340, 214, 1.0f, kInnerLine.WithAlpha(0.3f));
  Inset(c, 400, 152, 108, 68, 4, 0.5f);
  c.StrokeRoundRect(399.5f, 151.5f, 109, 69, 4, 1.0f, kGold.WithAlpha(0.45f));
  c.Grain(0.01f, 4802);
  SaveOrDie(c, SystemPath(dataDir, "WindowScenarioNode.png"));
}

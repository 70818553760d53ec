// The windows, cursors and sheets of menus, dialogs and message windows.
//
// Window images are drawn without their alpha, so each is a full opaque
// rectangle: a deep rim outside a rounded navy panel with a thin light border.
// Images drawn with transparency (cursor, next marker, face frame) use alpha.
#include <cmath>

#include "Canvas.h"
#include "Style.h"

using namespace style;

namespace {
const Rgba kRim = Rgba::Hex(0x0C1526);

// The opaque panel every window image is made of.
Canvas Panel(int w, int h, float radius, std::uint32_t seed) {
  Canvas c(w, h, kRim);
  c.FillRoundRectGradient(1, 1, w - 2, h - 2, radius, kPanelTop, kPanelBottom);
  // A soft sheen over the upper part, as if lit from above.
  c.FillRoundRectGradient(3, 3, w - 6, std::min(h * 0.42f, 48.0f), radius - 2, Rgba{1, 1, 1, 0.075f}, Rgba{1, 1, 1, 0});
  c.StrokeRoundRect(2.5f, 2.5f, w - 5, h - 5, radius - 1, 1.2f, kBorder.WithAlpha(0.78f));
  c.StrokeRoundRect(5.5f, 5.5f, w - 11, h - 11, radius - 4, 1.0f, kInnerLine.WithAlpha(0.22f));
  c.Grain(0.012f, seed);
  return c;
}
}  // namespace

QV_ASSET_GENERATOR("ui", MenuCursor) {
  // Stands at a menu window's left edge on the selected line (items are drawn
  // 40 pixels in): a gold pointer and a glow that fades out behind the text.
  Canvas c(150, 24);
  for (int x = 6; x < 150; ++x) {
    float t = (x - 6) / 144.0f;
    float a = 0.30f * (1 - t) * (1 - t);
    for (int y = 1; y < 23; ++y) {
      float edge = std::min(y - 1, 22 - y) / 3.0f;
      c.Blend(x, y, Rgba::Hex(0x8FB4E8).WithAlpha(a * std::min(1.0f, edge)));
    }
  }
  c.Line(6, 1.5f, 110, 1.5f, 1.0f, kBorder.WithAlpha(0.18f));
  c.Line(6, 22.5f, 110, 22.5f, 1.0f, kBorder.WithAlpha(0.18f));
  c.RadialGlow(20, 12, 11, kGold.WithAlpha(0.35f));
  c.FillPolygon({{14, 5}, {27, 12}, {14, 19}, {17, 12}}, kGold);
  c.FillPolygon({{15.5f, 7}, {24, 12}, {17.5f, 12}}, kCream.WithAlpha(0.55f));
  SaveOrDie(c, dataDir + "/SystemFiles/Cursol.png");
}

QV_ASSET_GENERATOR("ui", SheetImages) {
  // The dimming sheet (drawn at opacity 122) and the loading veil.
  SaveOrDie(Canvas(640, 480, Rgba{0, 0, 0, 1}), dataDir + "/SystemFiles/BlackWindow.png");
  // The flash overlay: plain white, faded by its opacity.
  SaveOrDie(Canvas(640, 480, Rgba{1, 1, 1, 1}), dataDir + "/SystemFiles/FlashWindow.png");
}

QV_ASSET_GENERATOR("ui", MenuWindows) {
  // Title menu at (420, 340): two items 30 pixels apart from y 20.
  SaveOrDie(Panel(200, 100, 8, 11), dataDir + "/SystemFiles/TitleSelectionWindow.png");

  // Pause menu at (63, 110), across the screen above the skip dialog's graph
  // (which starts at y 204).
  {
    Canvas c = Panel(514, 88, 8, 12);
    c.Text("PAUSE", 496, 14, 13, kGold.WithAlpha(0.9f), "1p", 2, true);
    Rule(c, 420, 33, 80);
    c.Text("Esc: 戻る", 496, 62, 12, kBorder.WithAlpha(0.55f), "1p", 2);
    SaveOrDie(c, dataDir + "/SystemFiles/PauseWindowMain.png");
  }

  // Yes/no answers: at (250, 230) inside the end-viewing question and at
  // (350, 230) inside the skip question.
  {
    Canvas c = Panel(120, 90, 7, 13);
    SaveOrDie(c, dataDir + "/SystemFiles/ConfirmWindow.png");
  }

  // Question windows: the text stands at (10, 10) and (15, 15); the answers
  // are drawn over their lower part.
  SaveOrDie(Panel(320, 140, 9, 14), dataDir + "/SystemFiles/RetTitleMessageWindow.png");
  SaveOrDie(Panel(330, 140, 9, 15), dataDir + "/SystemFiles/SkipMessageWindow.png");

  // A script's choice at (140, 160): room for four options.
  SaveOrDie(Panel(360, 140, 9, 16), dataDir + "/SystemFiles/SelectWindow.png");
}

QV_ASSET_GENERATOR("ui", MessageWindows) {
  // Character window at (127, 352) right of the face: name at (10, 15) in the
  // 20-px font, text from (20, 50) in lines of 26, next marker at (473, 98).
  {
    Canvas c = Panel(513, 128, 9, 21);
    // A name plate: a slightly lighter tab behind the speaker's name.
    c.FillRoundRectGradient(4, 7, 212, 38, 7, Rgba::Hex(0x2C4474, 0.85f), Rgba::Hex(0x1C2D50, 0.85f));
    c.StrokeRoundRect(4.5f, 7.5f, 211, 37, 7, 1.0f, kBorder.WithAlpha(0.25f));
    Rule(c, 10, 47, 300);
    SaveOrDie(c, dataDir + "/SystemFiles/MessageWindow.png");
  }
  // Narration window at (0, 352), the whole width; no name.
  {
    Canvas c = Panel(640, 128, 9, 22);
    Rule(c, 16, 44, 420);
    SaveOrDie(c, dataDir + "/SystemFiles/SystemMessageWindow.png");
  }
  // Face frame at (0, y) left of the character window; the face is drawn at
  // (1, 1) over it, so the frame shows around and behind it.
  {
    Canvas c(127, 128);
    c.FillRoundRectGradient(0, 0, 127, 128, 10, Rgba::Hex(0x1B2C4E), Rgba::Hex(0x0B1324));
    c.RadialGlow(63, 56, 60, Rgba::Hex(0x5C7BB5, 0.35f));
    c.StrokeRoundRect(0.5f, 0.5f, 126, 127, 10, 1.2f, kBorder.WithAlpha(0.8f));
    c.StrokeRoundRect(3.5f, 3.5f, 120, 121, 8, 1.0f, kGold.WithAlpha(0.35f));
    SaveOrDie(c, dataDir + "/SystemFiles/FaceWindow.png");
  }
  // Next marker at (600, 450): a small gold chevron pointing down.
  {
    Canvas c(24, 24);
    c.RadialGlow(12, 12, 11, kGold.WithAlpha(0.35f));
    c.FillPolygon({{5, 8}, {19, 8}, {12, 18}}, kGold);
    c.FillPolygon({{7, 9}, {17, 9}, {12, 12.5f}}, kCream.WithAlpha(0.6f));
    SaveOrDie(c, dataDir + "/SystemFiles/Enter.png");
  }
}

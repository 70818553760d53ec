// The images of the title, the scenario carousel, the situation screen and the
// gallery: one calm look of dark-navy translucent panels with thin warm-gold
// and cream accents, matching the menu windows.
//
// Images drawn opaque (the full-screen backgrounds, the title, the thumbnail
// frame) are fully opaque; the others use alpha. An "inactive" arrow is drawn
// over the active one, so it covers the same pixels opaquely.
#include <array>
#include <cmath>
#include <vector>

#include "Canvas.h"
#include "Style.h"

using namespace style;

namespace {
const Rgba kRim = Rgba::Hex(0x070C18);
const Rgba kSlate = Rgba::Hex(0x4A5670);

// The deep backdrop of the carousel, the situation screen and the gallery.
Canvas Backdrop() {
  Canvas c(640, 480, kRim);
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0x17284A), Rgba::Hex(0x070C18));
  // Soft out-of-focus lights, as if city lights beyond a window.
  const float lights[][4] = {{90, 400, 70, 0.06f},  {210, 440, 50, 0.05f}, {520, 420, 80, 0.06f},
                             {600, 130, 60, 0.04f}, {40, 160, 40, 0.04f},  {360, 470, 60, 0.04f}};
  for (const auto& l : lights) c.RadialGlow(l[0], l[1], l[2], kGold.WithAlpha(l[3] * 4));
  c.RadialGlow(320, -80, 420, Rgba::Hex(0x5A78B0).WithAlpha(0.22f));
  // Header band.
  c.VerticalGradient(0, 0, 640, 58, Rgba{1, 1, 1, 0.06f}, Rgba{1, 1, 1, 0.015f});
  c.FillRect(0, 58, 640, 1, kShade.WithAlpha(0.6f));
  Rule(c, 16, 57, 608, 0.7f);
  c.Grain(0.012f, 4242);
  return c;
}

// A translucent panel body (rounded) with the border of the menu windows.
void PanelBody(Canvas& c, float x, float y, float w, float h, float radius, float alpha = 0.9f) {
  c.FillRoundRectGradient(x, y, w, h, radius, kPanelTop.WithAlpha(alpha), kPanelBottom.WithAlpha(alpha));
  c.FillRoundRectGradient(x + 2, y + 2, w - 4, std::min(h * 0.3f, 40.0f), radius - 1, Rgba{1, 1, 1, 0.05f},
                          Rgba{1, 1, 1, 0});
  c.StrokeRoundRect(x + 0.5f, y + 0.5f, w - 1, h - 1, radius, 1.2f, kBorder.WithAlpha(0.7f));
  c.StrokeRoundRect(x + 3.5f, y + 3.5f, w - 7, h - 7, radius - 3, 1.0f, kInnerLine.WithAlpha(0.2f));
}

// A chevron pointing left (dir -1) or right (dir 1) centred on (cx, cy).
void Chevron(Canvas& c, float cx, float cy, float size, int dir, float thickness, const Rgba& colour) {
  float tipX = cx + dir * size * 0.35f, backX = cx - dir * size * 0.35f;
  c.Line(backX, cy - size * 0.6f, tipX, cy, thickness, colour);
  c.Line(tipX, cy, backX, cy + size * 0.6f, thickness, colour);
}

// A round arrow button; inactive ones are opaque and dim so they cover the
// active image drawn beneath.
Canvas ArrowButton(int size, int dir, bool active) {
  Canvas c(size, size);
  float r = size / 2.0f - 1;
  c.FillCircle(size / 2.0f, size / 2.0f, r, active ? Rgba::Hex(0x1B2B4B) : Rgba::Hex(0x111A2C));
  c.StrokeCircle(size / 2.0f, size / 2.0f, r - 0.5f, 1.2f, active ? kGold.WithAlpha(0.85f) : kSlate.WithAlpha(0.9f));
  if (active) c.RadialGlow(size / 2.0f, size / 2.0f, r * 0.9f, kGold.WithAlpha(0.18f));
  Chevron(c, size / 2.0f + dir * size * 0.03f, size / 2.0f, size * 0.42f, dir, std::max(2.0f, size / 14.0f),
          active ? kCream : kSlate);
  return c;
}

// A highlight frame for menu cursors: a gold outline, a faint fill and a
// pointer at the left edge.
Canvas HighlightFrame(int w, int h, bool pointer, int top = 0) {
  Canvas c(w, h);
  c.FillRoundRect(1, top + 1, w - 2, h - top - 2, 6, Rgba::Hex(0x8FB4E8).WithAlpha(0.07f));
  c.StrokeRoundRect(1, top + 1, w - 2, h - top - 2, 6, 1.3f, kGold.WithAlpha(0.85f));
  // Brighter corners.
  const float k = 10, t = top + 2.0f;
  for (auto [x, y, dx, dy] : std::vector<std::array<float, 4>>{
           {2, t, 1, 1}, {w - 3.0f, t, -1, 1}, {2, h - 3.0f, 1, -1}, {w - 3.0f, h - 3.0f, -1, -1}}) {
    c.Line(x, y, x + dx * k, y, 1.6f, kCream.WithAlpha(0.9f));
    c.Line(x, y, x, y + dy * k, 1.6f, kCream.WithAlpha(0.9f));
  }
  if (pointer) {
    const float cy = (top + h) / 2.0f;
    c.RadialGlow(9, cy, 9, kGold.WithAlpha(0.4f));
    c.FillPolygon({{4, cy - 6}, {14, cy}, {4, cy + 6}, {7, cy}}, kGold);
  }
  return c;
}

// Screen layout of the situation panels (relative to their top-left, 57, 63).
constexpr int kPanelW = 526;
constexpr int kEpisodeH = 402;
constexpr int kPhotoH = 190;
constexpr int kTabW = 117;
constexpr int kTabH = 34;

// The tab row and body of a situation panel; `activeTab` 0 Episode, 1 Photo.
Canvas SituationWindow(int height, int activeTab) {
  Canvas c(kPanelW, height);
  // The inactive tab sits behind, slightly lower and darker.
  const int inactiveX = activeTab == 0 ? kTabW : 0;
  c.FillRoundRectGradient(inactiveX + 3, 4, kTabW - 6, kTabH + 8, 8, Rgba::Hex(0x16243F, 0.85f),
                          Rgba::Hex(0x0E1729, 0.85f));
  c.StrokeRoundRect(inactiveX + 3.5f, 4.5f, kTabW - 7, kTabH + 8, 8, 1.0f, kInnerLine.WithAlpha(0.45f));
  PanelBody(c, 0, kTabH - 1, kPanelW, height - kTabH + 1, 10);
  // The active tab joins the body.
  const int activeX = activeTab == 0 ? 0 : kTabW;
  c.FillRoundRectGradient(activeX, 0, kTabW, kTabH + 10, 9, Rgba::Hex(0x26406B, 0.95f), kPanelTop.WithAlpha(0.95f));
  c.StrokeRoundRect(activeX + 0.5f, 0.5f, kTabW - 1, kTabH + 10, 9, 1.2f, kBorder.WithAlpha(0.7f));
  c.FillRect(activeX + 1.5f, kTabH - 1, kTabW - 3, 12, kPanelTop.WithAlpha(0.95f));
  Rule(c, activeX + 12, 29, kTabW - 24, 0.9f);

  // Costume block: label row, name plate between the arrows, picture frame.
  Rule(c, 22, 60, 150, 0.5f);
  c.FillRoundRect(58, 78, 110, 30, 6, kShade.WithAlpha(0.35f));
  c.StrokeRoundRect(58.5f, 78.5f, 109, 29, 6, 1.0f, kInnerLine.WithAlpha(0.3f));
  Inset(c, 239, 46, 62, 88, 5);
  c.StrokeRoundRect(238.5f, 45.5f, 63, 89, 5, 1.0f, kGold.WithAlpha(0.45f));
  return c;
}

// The translucent shade that dims a part of a panel.
void Shade(Canvas& c, float x, float y, float w, float h, float radius = 0) {
  c.FillRoundRect(x, y, w, h, radius, kShade.WithAlpha(0.6f));
}

// A rounded button plate for "エピソードを見る" and "写真を見る".
void ButtonPlate(Canvas& c, float x, float y, float w, float h) {
  c.FillRoundRectGradient(x, y, w, h, 7, Rgba::Hex(0x2B4572, 0.95f), Rgba::Hex(0x1A2C4D, 0.95f));
  c.StrokeRoundRect(x + 0.5f, y + 0.5f, w - 1, h - 1, 7, 1.0f, kGold.WithAlpha(0.6f));
}
}  // namespace

QV_ASSET_GENERATOR("screens", Title) {
  // Drawn opaque at (0, 0); the version lines are printed at (210, 120) and
  // (210, 140), the menu window stands at (420, 340).
  Canvas c(640, 480, kRim);
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0x0C1630), Rgba::Hex(0x2A2440));
  c.VerticalGradient(0, 300, 640, 180, Rgba::Hex(0x2A2440, 0), Rgba::Hex(0x5A3E45, 0.7f));
  c.RadialGlow(470, 330, 300, Rgba::Hex(0xE8A860).WithAlpha(0.25f));
  c.RadialGlow(120, 60, 200, Rgba::Hex(0x6D8CC8).WithAlpha(0.18f));
  // A thin crescent moon.
  c.FillCircle(540, 86, 20, kCream.WithAlpha(0.9f));
  c.FillCircle(548, 80, 18, Rgba::Hex(0x101B36));
  c.RadialGlow(536, 90, 60, kCream.WithAlpha(0.12f));
  // Stars.
  std::uint32_t s = 77;
  for (int i = 0; i < 70; ++i) {
    s = s * 1664525u + 1013904223u;
    float x = (s >> 8) % 640, y = ((s >> 20) % 260);
    float a = 0.15f + ((s >> 4) % 100) / 220.0f;
    c.FillCircle(x, y, 0.6f + ((s >> 12) % 10) / 14.0f, kCream.WithAlpha(a));
  }
  // Rooftops and lit windows far away.
  std::vector<std::pair<float, float>> city{{0, 480}, {0, 400}};
  s = 991;
  float x = 0;
  while (x < 640) {
    s = s * 1664525u + 1013904223u;
    float w = 24 + (s >> 10) % 40, h = 360 + (s >> 16) % 60;
    city.push_back({x, h});
    city.push_back({x + w, h});
    x += w;
  }
  city.push_back({640, 400});
  city.push_back({640, 480});
  c.FillPolygon(city, Rgba::Hex(0x0A0F1E, 0.95f));
  s = 313;
  for (int i = 0; i < 90; ++i) {
    s = s * 1664525u + 1013904223u;
    float wx = (s >> 8) % 632, wy = 410 + (s >> 18) % 64;
    c.FillRect(wx, wy, 3, 4, kGold.WithAlpha(0.25f + ((s >> 4) % 50) / 100.0f));
  }
  // Rain on the glass: faint slanted streaks.
  s = 4711;
  for (int i = 0; i < 160; ++i) {
    s = s * 1664525u + 1013904223u;
    float rx = (s >> 8) % 660, ry = (s >> 19) % 480, len = 10 + (s >> 4) % 22;
    c.Line(rx, ry, rx - len * 0.18f, ry + len, 0.8f, kCream.WithAlpha(0.07f));
  }
  // Title lettering.
  c.Text("Quillvarn", 322, 18, 52, Rgba::Hex(0x000000, 0.35f), "1p", 1, true);
  c.Text("Quillvarn", 320, 15, 52, kCream, "1p", 1, true);
  Rule(c, 200, 86, 240, 0.9f);
  c.Text("illustrated scenario viewer", 320, 90, 12, kTeal, "1p", 1);
  // Plate behind the version lines.
  Inset(c, 196, 114, 248, 48, 8, 0.45f);
  c.Grain(0.01f, 2024);
  SaveOrDie(c, SystemPath(dataDir, "Title.png"));
}

QV_ASSET_GENERATOR("screens", Backgrounds) { SaveOrDie(Backdrop(), SystemPath(dataDir, "SelectScenarioWindow.png")); }

QV_ASSET_GENERATOR("screens", HeaderIcons) {
  {  // Folder: the carousel of installed scenarios.
    Canvas c(32, 30);
    c.FillRoundRect(3, 6, 12, 6, 2, kGold.WithAlpha(0.9f));
    c.FillRoundRect(3, 9, 26, 17, 3, kGold.WithAlpha(0.9f));
    c.FillRoundRect(5, 12, 22, 12, 2, Rgba::Hex(0x2B4572));
    c.Line(8, 16, 24, 16, 1.0f, kCream.WithAlpha(0.5f));
    c.Line(8, 20, 19, 20, 1.0f, kCream.WithAlpha(0.5f));
    SaveOrDie(c, SystemPath(dataDir, "FolderIcon.png"));
  }
  {  // Spanner: preparing a viewing.
    Canvas c(32, 30);
    c.Line(7, 25, 20, 12, 4.2f, kGold);
    c.FillCircle(22, 10, 7.5f, kGold);
    // The open jaw: clear a slot along the handle's axis, out of the head.
    const float ax = 0.7071f, ay = -0.7071f;  // axis towards the upper right
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 32; ++x) {
        float dx = x + 0.5f - 22, dy = y + 0.5f - 10;
        float along = dx * ax + dy * ay, across = -dx * ay + dy * ax;
        if (along > -1.5f && std::fabs(across) < 2.6f) c.Set(x, y, {0, 0, 0, 0});
      }
    c.FillCircle(7, 25, 1.4f, Rgba::Hex(0x1A2B4A, 0.8f));
    SaveOrDie(c, SystemPath(dataDir, "SpannerIcon.png"));
  }
  {  // Library: two stacked photos.
    Canvas c(32, 30);
    c.FillRoundRect(9, 3, 21, 17, 2, kCream.WithAlpha(0.55f));
    c.FillRoundRect(3, 9, 22, 18, 2, kGold);
    c.FillRoundRect(5, 11, 18, 14, 1, Rgba::Hex(0x2B4572));
    c.FillPolygon({{6, 24}, {12, 16}, {16, 21}, {18, 18}, {22, 24}}, kCream.WithAlpha(0.8f));
    c.FillCircle(18, 14, 1.8f, kCream);
    SaveOrDie(c, SystemPath(dataDir, "LibraryIcon.png"));
  }
}

QV_ASSET_GENERATOR("screens", Arrows) {
  // Carousel arrows at (20, 240) and (560, 240); the costume arrows at
  // (90, 150) and (210, 150).
  SaveOrDie(ArrowButton(56, -1, true), SystemPath(dataDir, "ActiveLargeLeftCursol.png"));
  SaveOrDie(ArrowButton(56, 1, true), SystemPath(dataDir, "ActiveLargeRightCursol.png"));
  SaveOrDie(ArrowButton(56, -1, false), SystemPath(dataDir, "NonActiveLargeLeftCursol.png"));
  SaveOrDie(ArrowButton(56, 1, false), SystemPath(dataDir, "NonActiveLargeRightCursol.png"));
  SaveOrDie(ArrowButton(20, -1, true), SystemPath(dataDir, "ActiveLeftCursol.png"));
  SaveOrDie(ArrowButton(20, 1, true), SystemPath(dataDir, "ActiveRightCursol.png"));
  SaveOrDie(ArrowButton(20, -1, false), SystemPath(dataDir, "NonActiveLeftCursol.png"));
  SaveOrDie(ArrowButton(20, 1, false), SystemPath(dataDir, "NonActiveRightCursol.png"));
}

QV_ASSET_GENERATOR("screens", SituationPanels) {
  {  // Episode tab: costume block, section graph area, information area and
     // the "エピソードを見る" button.
    Canvas c = SituationWindow(kEpisodeH, 0);
    Rule(c, 22, 154, 150, 0.5f);
    c.FillRect(14, 135, kPanelW - 28, 1, kInnerLine.WithAlpha(0.3f));
    Inset(c, 8, 140, kPanelW - 16, 150, 6);  // the branch picture stands at (9, 142)
    Inset(c, 8, 293, kPanelW - 16, 70, 6);   // information area
    Inset(c, 407, 293, 108, 68, 4);          // capture at (409, 295)
    c.Line(350, 302, 350, 354, 1.0f, kInnerLine.WithAlpha(0.3f));
    ButtonPlate(c, 322, 366, 168, 30);
    SaveOrDie(c, SystemPath(dataDir, "WindowPlayTypeScenario.png"));
  }
  {  // Photo tab: costume block and the "写真を見る" button.
    Canvas c = SituationWindow(kPhotoH, 1);
    c.FillRect(14, 135, kPanelW - 28, 1, kInnerLine.WithAlpha(0.3f));
    ButtonPlate(c, 379, 137, 112, 30);
    SaveOrDie(c, SystemPath(dataDir, "WindowPlayTypePhoto.png"));
  }
  {  // Masks, drawn at (57, 63) over the panels.
    Canvas whole(kPanelW, kEpisodeH);
    Shade(whole, 1, kTabH, kPanelW - 2, kEpisodeH - kTabH - 1, 9);
    SaveOrDie(whole, SystemPath(dataDir, "WindowPlayTypeScenario_mask.png"));
    Canvas wholePhoto(kPanelW, kPhotoH);
    Shade(wholePhoto, 1, kTabH, kPanelW - 2, kPhotoH - kTabH - 1, 9);
    SaveOrDie(wholePhoto, SystemPath(dataDir, "WindowPlayTypePhoto_mask.png"));

    Canvas costume(kPanelW, kEpisodeH);  // everything but the costume block
    Shade(costume, 1, 136, kPanelW - 2, kEpisodeH - 137, 9);
    SaveOrDie(costume, SystemPath(dataDir, "MaskForCostume.png"));
    Canvas costumePhoto(kPanelW, kPhotoH);
    Shade(costumePhoto, 1, 136, kPanelW - 2, kPhotoH - 137, 9);
    SaveOrDie(costumePhoto, SystemPath(dataDir, "MaskForCostumePhoto.png"));

    Canvas branch(kPanelW, kEpisodeH);  // the costume block and the start button
    Shade(branch, 1, kTabH, kPanelW - 2, 136 - kTabH);
    Shade(branch, 300, 364, kPanelW - 301, kEpisodeH - 365, 9);
    SaveOrDie(branch, SystemPath(dataDir, "MaskForBranch.png"));

    Canvas tab(kTabW, kTabH);  // over the label of the other tab
    tab.FillRoundRect(0, 0, kTabW, kTabH + 8, 8, kShade.WithAlpha(0.55f));
    SaveOrDie(tab, SystemPath(dataDir, "TabMask.png"));
  }
}

QV_ASSET_GENERATOR("screens", SituationCursors) {
  // The item labels "Costume" and "Section" stand just above the frames.
  SaveOrDie(HighlightFrame(232, 90, true, 14), SystemPath(dataDir, "CursolForCostume.png"));  // at (63, 109)
  SaveOrDie(HighlightFrame(514, 153, true, 14), SystemPath(dataDir, "CursolForBranch.png"));  // at (63, 203)
  SaveOrDie(HighlightFrame(172, 34, false), SystemPath(dataDir, "CursolForGame.png"));        // at (377, 428)
  SaveOrDie(HighlightFrame(116, 34, false), SystemPath(dataDir, "CursolForLib.png"));         // at (434, 198)
}

QV_ASSET_GENERATOR("screens", Nodes) {
  {  // A reached section.
    Canvas c(20, 20);
    c.FillCircle(10, 10, 8.5f, Rgba::Hex(0x0A1222));
    c.FillCircle(10, 10, 7, kGold);
    c.FillCircle(8.5f, 8.5f, 3, kCream.WithAlpha(0.7f));
    SaveOrDie(c, SystemPath(dataDir, "Node.png"));
  }
  {  // Not reached yet.
    Canvas c(20, 20);
    c.FillCircle(10, 10, 8.5f, Rgba::Hex(0x0A1222));
    c.FillCircle(10, 10, 7, Rgba::Hex(0x2E3A55));
    c.StrokeCircle(10, 10, 6.5f, 1.0f, kSlate.WithAlpha(0.9f));
    SaveOrDie(c, SystemPath(dataDir, "NonActiveNode.png"));
  }
  {  // The chosen start section: a teal ring and centre over the node.
    Canvas c(20, 20);
    c.StrokeCircle(10, 10, 8, 2.0f, kTeal);
    c.FillCircle(10, 10, 3, kTeal);
    SaveOrDie(c, SystemPath(dataDir, "SelectedNode.png"));
  }
  {  // The section cursor, 2 pixels out from the node.
    Canvas c(24, 24);
    c.RadialGlow(12, 12, 12, kCream.WithAlpha(0.35f));
    c.StrokeCircle(12, 12, 10.5f, 1.8f, kCream);
    SaveOrDie(c, SystemPath(dataDir, "NodeCursol.png"));
  }
  {  // Capture of a section not reached: a quiet placeholder.
    Canvas c(104, 64, Rgba::Hex(0x0E1729));
    for (int i = -64; i < 104; i += 8) c.Line(i, 64, i + 64, 0, 1.0f, kInnerLine.WithAlpha(0.12f));
    c.StrokeRoundRect(0.5f, 0.5f, 103, 63, 3, 1.0f, kInnerLine.WithAlpha(0.4f));
    c.Text("?", 52, 14, 28, kSlate, "1p", 1, true);
    SaveOrDie(c, SystemPath(dataDir, "CaptureNonImage.png"));
  }
}

QV_ASSET_GENERATOR("screens", GalleryImages) {
  {  // The frame of a grid cell, drawn opaque; an unlocked thumbnail covers it.
    Canvas c(128, 84, Rgba::Hex(0x0E1729));
    c.VerticalGradient(0, 0, 128, 84, Rgba::Hex(0x16233F), Rgba::Hex(0x0B1324));
    c.StrokeRoundRect(0.5f, 0.5f, 127, 83, 3, 1.0f, kInnerLine.WithAlpha(0.5f));
    // A small padlock.
    c.StrokeRoundRect(57, 26, 14, 16, 7, 2.0f, kSlate);
    c.FillRoundRect(53, 36, 22, 18, 3, kSlate);
    c.FillCircle(64, 44, 2.2f, Rgba::Hex(0x0E1729));
    c.FillRect(63, 45, 2, 5, Rgba::Hex(0x0E1729));
    SaveOrDie(c, SystemPath(dataDir, "ThumbnailBack.png"));
  }
  {  // The grid cursor, 2 pixels out from the cell.
    Canvas c(132, 88);
    c.StrokeRoundRect(1, 1, 130, 86, 4, 2.0f, kGold);
    c.StrokeRoundRect(3.5f, 3.5f, 125, 81, 3, 1.0f, kCream.WithAlpha(0.45f));
    SaveOrDie(c, SystemPath(dataDir, "RectCursol.png"));
  }
}

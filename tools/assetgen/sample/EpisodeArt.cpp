// The sample scenario's episode, its pictures: the map-chip sheets and the
// maps, the characters' walking sheets (3 frames across, the four facings
// down), the faces of the message window, the episode's pictures, and the
// urge gauge's glasses and animations. Written into scenarios/RainyAfternoon
// with the lists that name them (qv_assetgen Data sample).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Canvas.h"
#include "EpisodeMaps.h"
#include "SampleArt.h"

using namespace sampleart;
using namespace episodemaps;

namespace {

using Points = std::vector<std::pair<float, float>>;

// ---------------------------------------------------------------------------
// Characters: a small figure in a 64 x 96 cell, feet at the bottom.

struct Look {
  // The defaults describe a figure with the shared skin and hair colours, a grey-blue top, dark
  // trousers, short hair and no extras. Each character function below sets only the fields that
  // differ from these.
  Rgba skin = kSkin;
  Rgba hair = kHair;
  Rgba top = Rgba::Hex(0x6C7A8E);
  Rgba bottom = Rgba::Hex(0x3B3F4C);
  Rgba shoes = Rgba::Hex(0x3A2C28);
  // In DrawFigure and PersonFace, style 3 also replaces the hair colour with a fixed grey,
  // whatever hair holds.
  int hairStyle = 1;  // 0 long, 1 short, 2 bob, 3 bun (grey)
  // A long coat lowers the hem from 74 to 78, which lengthens the torso and shortens the legs, and
  // adds a belt to every facing.
  bool longCoat = false;
  bool apron = false;
  Rgba apronColour = Rgba::Hex(0x3E5A50);
  bool glasses = false;
  bool mustache = false;
  bool cap = false;
  Rgba capColour = Rgba::Hex(0x24324F);
  bool clip = false;
  bool tie = false;
  Rgba tieColour = Rgba::Hex(0xB8474F);
  bool bag = false;
  Rgba bagColour = Rgba::Hex(0x7A5A3A);
};

// CharaSheet passes the sheet's row index straight in as the facing. The order of these values is
// therefore the order of the rows: down, left, right, up.
enum Facing { kDown = 0, kLeft = 1, kRight = 2, kUp = 3 };

// Scales the three colour channels by k and keeps alpha. For example, k = 0.8 turns a channel of
// 0.5 into 0.4. Every caller here passes k below 1, so the result is a shade darker.
Rgba Darker(const Rgba& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Draws one character into the 64 x 96 cell whose top-left corner is (ox, oy). dir is a Facing
// value and step is the walking frame, -1, 0 or +1. Parts are painted back to front: shadow, legs,
// far arm, torso and clothes, near arms, hair behind the head, head, face, cap, then the ear. Each
// later fill covers the ones before it, so reordering the steps changes what is hidden.
void DrawFigure(Canvas& c, float ox, float oy, const Look& L, int dir, int step) {
  // cx is the cell's horizontal centre: 32 pixels into the 64-pixel cell.
  const float cx = ox + 32;
  // Both profiles share one drawing path.
  const bool side = dir == kLeft || dir == kRight;
  // Every side-view x offset is multiplied by sgn, so the left profile is the right profile
  // mirrored about cx.
  const float sgn = dir == kLeft ? -1.0f : 1.0f;
  // A translucent shadow ellipse at oy + 90, which is 6 pixels above the bottom of the 96-pixel
  // cell, under the shoes.
  c.FillEllipse(cx, oy + 90, 15, 4, Rgba::Hex(0x000000, 0.22f));
  // Legs and shoes.
  const float hem = L.longCoat ? 78 : 74;
  // Seen from the front or back, the legs stay at cx ± 5.5. The leg whose k equals step is lifted
  // by 3 pixels. Step -1 lifts the left leg, +1 the right, and 0 neither.
  if (!side) {
    for (int k = -1; k <= 1; k += 2) {
      // With hem 74, a leg starts at oy + 70 and is 88 - 74 = 14 pixels tall, ending at oy + 84. A
      // lift of -3 makes it 11 tall and raises its shoe from oy + 87 to oy + 84.
      const float lift = (step == k) ? -3.0f : 0.0f;
      const float lx = cx + k * 5.5f;
      c.FillRoundRect(lx - 3.5f, oy + hem - 4, 7, 88 - hem + lift, 3, L.bottom);
      c.FillEllipse(lx, oy + 87 + lift, 4.5f, 3, L.shoes);
    }
  } else {
    // In profile both legs share the centre and swing apart instead.
    for (int k = -1; k <= 1; k += 2) {
      // swing = step × k × 5. At step +1 the k = -1 leg moves 5 pixels back and the k = +1 leg 5
      // pixels forward. At step 0 both overlap at cx.
      const float swing = step * k * 5.0f;
      const float lx = cx + swing * sgn;
      // The height 84 - hem + 4 equals the front view's unlifted 88 - hem. The k < 0 leg, drawn
      // first, is the darker far leg.
      c.FillRoundRect(lx - 3.5f, oy + hem - 4, 7, 84 - hem + 4, 3, k < 0 ? Darker(L.bottom, 0.85f) : L.bottom);
      c.FillEllipse(lx + sgn * 2, oy + 87, 5, 3, L.shoes);
    }
  }
  // Arms behind the body when seen from the side.
  const float armSwing = step * 3.0f;
  // An arm is a 19-pixel rounded sleeve from oy + 54, with a skin-coloured hand circle at its
  // lower end. swing moves both vertically.
  auto arm = [&](float ax, float swing, const Rgba& col) {
    c.FillRoundRect(ax - 3.5f, oy + 54 + swing, 7, 19, 3.5f, col);
    c.FillCircle(ax, oy + 73 + swing, 3.2f, L.skin);
  };
  // The far arm in profile is painted before the torso, so the body covers most of it. It is
  // shaded darker (0.8) than the near arm (0.95).
  if (side) arm(cx - sgn * 2, -armSwing, Darker(L.top, 0.8f));
  // Body.
  Points torso{{cx - 11, oy + 51}, {cx + 11, oy + 51}, {cx + 15, oy + hem}, {cx - 15, oy + hem}};
  // The torso is a trapezoid 22 pixels wide at the shoulders (oy + 51) and 30 wide at the hem.
  c.FillPolygon(torso, L.top);
  if (L.longCoat) {
    // From the front the coat shows a centre seam, two buttons on the left of it and a belt.
    if (dir == kDown) {
      c.Line(cx, oy + 54, cx, oy + hem, 1.2f, Darker(L.top, 0.75f));
      c.FillCircle(cx - 3.5f, oy + 60, 1.3f, Darker(L.top, 0.6f));
      c.FillCircle(cx - 3.5f, oy + 67, 1.3f, Darker(L.top, 0.6f));
      c.FillRect(cx - 14, oy + 64, 28, 3, Darker(L.top, 0.85f));  // the belt
    } else if (dir == kUp) {
      c.FillRect(cx - 14, oy + 64, 28, 3, Darker(L.top, 0.85f));
    } else {
      c.FillRect(cx - 13, oy + 64, 26, 3, Darker(L.top, 0.85f));
    }
  }
  // Aprons are never seen from behind. From the front the apron runs from oy + 58 to 2 pixels
  // below the hem, 20 pixels wide. In profile it is a 10-pixel strip shifted 2 pixels towards the
  // facing.
  if (L.apron && dir != kUp) {
    if (dir == kDown) {
      c.FillRoundRect(cx - 10, oy + 58, 20, hem - 56, 3, L.apronColour);
    } else {
      c.FillRoundRect(cx + sgn * 2 - 5, oy + 58, 10, hem - 56, 3, L.apronColour);
    }
  }
  // Ties are drawn only in the front view.
  if (L.tie && dir == kDown) {
    c.FillPolygon({{cx, oy + 52}, {cx - 2.5f, oy + 56}, {cx, oy + 66}, {cx + 2.5f, oy + 56}}, L.tieColour);
  }
  // The bag sits at cx + 9 from the front and at cx - 19 from behind, on the other side of the
  // screen because the figure has turned. In profile it sits at -sgn × 12, behind the body.
  if (L.bag) {
    if (dir == kDown) c.FillRoundRect(cx + 9, oy + 62, 10, 12, 3, L.bagColour);
    else if (dir == kUp) c.FillRoundRect(cx - 19, oy + 62, 10, 12, 3, L.bagColour);
    else c.FillRoundRect(cx - sgn * 12 - 5, oy + 60, 10, 13, 3, L.bagColour);
  }
  // Arms in front.
  if (!side) {
    // The front or back arms are painted after the torso at cx ± 14, so they overlap its edges.
    arm(cx - 14, armSwing, Darker(L.top, 0.92f));
    arm(cx + 14, -armSwing, Darker(L.top, 0.92f));
  } else {
    // The near arm in profile sits 3 pixels towards the facing and covers the torso.
    arm(cx + sgn * 3, armSwing, Darker(L.top, 0.95f));
  }
  // Head.
  const float hy = oy + 35;
  // The grey of style 3 replaces the look's hair colour for every hair part below, including the
  // bun and a mustache's shade.
  const Rgba hair = L.hairStyle == 3 ? Rgba::Hex(0xB9B4B0) : L.hair;
  // Long hair is painted before the head circle, so the face covers its middle. From behind it
  // reaches down to oy + 64 over the back. In profile it trails on the side away from the facing.
  if (L.hairStyle == 0) {  // long hair falls behind the shoulders
    if (dir == kUp) c.FillPolygon({{cx - 17, hy}, {cx + 17, hy}, {cx + 16, oy + 64}, {cx - 16, oy + 64}}, hair);
    else if (dir == kDown) c.FillPolygon({{cx - 18, hy}, {cx + 18, hy}, {cx + 17, oy + 58}, {cx - 17, oy + 58}}, hair);
    else
      c.FillPolygon({{cx - sgn * 16, hy - 4}, {cx + sgn * 4, hy}, {cx - sgn * 2, oy + 62}, {cx - sgn * 17, oy + 60}},
                    hair);
  }
  // Bob hair painted before the head shows only as blocks on both sides of the face. The view from
  // behind draws its block after the head instead, in the branch below.
  if (L.hairStyle == 2 && dir != kUp)
    c.FillPolygon({{cx - 18, hy - 4}, {cx + 18, hy - 4}, {cx + 18, hy + 11}, {cx - 18, hy + 11}}, hair);
  // The head is a circle of radius 17 centred 35 pixels below the cell's top.
  c.FillCircle(cx, hy, 17, L.skin);
  // From behind, a hair circle half a pixel larger and one pixel higher covers the whole face. The
  // bob and bun styles add their extra shapes on top.
  if (dir == kUp) {
    c.FillCircle(cx, hy - 1, 17.5f, hair);
    if (L.hairStyle == 2) c.FillRect(cx - 18, hy, 36, 12, hair);
    if (L.hairStyle == 3) c.FillCircle(cx, hy - 15, 7, hair);
  } else if (dir == kDown) {
    // Hair on top with a fringe.
    c.FillPolygon({{cx - 18, hy + 2},
                   {cx - 16, hy - 11},
                   {cx - 6, hy - 18},
                   {cx + 8, hy - 18},
                   {cx + 17, hy - 10},
                   {cx + 18, hy + 2},
                   {cx + 13, hy - 4},
                   {cx + 6, hy - 1},
                   {cx, hy - 5},
                   {cx - 7, hy - 1},
                   {cx - 13, hy - 4}},
                  hair);
    // The bun sits above the fringe polygon, at the top of the head.
    if (L.hairStyle == 3) c.FillCircle(cx, hy - 17, 6, hair);
    // The hair clip is a small gold bar on the figure's right side of the fringe, 8 to 15 pixels
    // right of cx.
    if (L.clip) c.FillRoundRect(cx + 8, hy - 11, 7, 2.6f, 1.2f, kGold);
    const Rgba eye = kInk;
    // k = -1 and +1 mirror each face part. The eyes sit at cx ± 6.5, each with a white highlight
    // up and to the left. A translucent blush is placed 3 pixels further out and lower.
    for (int k = -1; k <= 1; k += 2) {
      c.FillEllipse(cx + k * 6.5f, hy + 4, 2.4f, 3.2f, eye);
      c.FillCircle(cx + k * 6.5f - 0.8f, hy + 2.8f, 0.9f, Rgba::Hex(0xFFFFFF));
      c.FillEllipse(cx + k * 9.5f, hy + 9, 3, 1.5f, kBlush.WithAlpha(0.45f));
    }
    // The glasses' rings have the same centre as the eyes, with a radius of 4.6 around the
    // 2.4-wide eye.
    if (L.glasses)
      for (int k = -1; k <= 1; k += 2) c.StrokeCircle(cx + k * 6.5f, hy + 4, 4.6f, 1.1f, Rgba::Hex(0x3A3030));
    // A mustache takes the mouth's place. Without one, a short pink line is the mouth.
    if (L.mustache) c.FillEllipse(cx, hy + 11, 5, 1.8f, Darker(hair, 0.8f));
    else c.Line(cx - 2, hy + 11, cx + 2, hy + 11, 1.1f, Rgba::Hex(0xB4545C));
  } else {
    // Profile: hair over the back of the head, one eye forward.
    c.FillPolygon({{cx - sgn * 18, hy + 6},
                   {cx - sgn * 17, hy - 9},
                   {cx - sgn * 6, hy - 18},
                   {cx + sgn * 9, hy - 17},
                   {cx + sgn * 17, hy - 7},
                   {cx + sgn * 15, hy - 2},
                   {cx + sgn * 6, hy - 4},
                   {cx - sgn * 4, hy + 2},
                   {cx - sgn * 8, hy + 10}},
                  hair);
    // In profile the bun moves to the back of the head, opposite the facing.
    if (L.hairStyle == 3) c.FillCircle(cx - sgn * 9, hy - 14, 6, hair);
    if (L.clip) c.FillRoundRect(cx - sgn * 4 - 3.5f, hy - 13, 7, 2.6f, 1.2f, kGold);
    // One eye, its highlight and the blush are shifted towards the facing by sgn, so the face
    // looks left or right.
    c.FillEllipse(cx + sgn * 8, hy + 4, 2.2f, 3.2f, kInk);
    c.FillCircle(cx + sgn * 7.4f, hy + 2.8f, 0.8f, Rgba::Hex(0xFFFFFF));
    c.FillEllipse(cx + sgn * 10, hy + 9, 2.6f, 1.4f, kBlush.WithAlpha(0.45f));
    if (L.glasses) c.StrokeCircle(cx + sgn * 8, hy + 4, 4.4f, 1.1f, Rgba::Hex(0x3A3030));
    if (L.mustache) c.FillEllipse(cx + sgn * 10, hy + 11, 3.5f, 1.6f, Darker(hair, 0.8f));
  }
  // The cap's crown is the same in every view. Only its brim changes: wide from the front, short
  // and pointing forward in profile, and absent from behind.
  if (L.cap) {
    c.FillPolygon({{cx - 17, hy - 6}, {cx - 14, hy - 17}, {cx + 14, hy - 17}, {cx + 17, hy - 6}}, L.capColour);
    if (dir == kDown) c.FillEllipse(cx, hy - 5, 15, 3.5f, Darker(L.capColour, 0.7f));
    else if (dir != kUp) c.FillEllipse(cx + sgn * 13, hy - 5, 9, 3, Darker(L.capColour, 0.7f));
    // The gold badge is drawn in every facing, including from behind.
    c.FillRect(cx - 3, hy - 15, 6, 4, kGold);
  }
  // The ear is painted last, so it shows over the profile hair. It sits one pixel behind the
  // head's centre.
  if (side) {  // an ear
    c.FillEllipse(cx - sgn * 1, hy + 4, 3, 4, Darker(L.skin, 0.95f));
  }
}

// A 192 x 384 sheet: rows down, left, right, up; frames step -1, 0, +1.
Canvas CharaSheet(const Look& look) {
  // The sheet is 192 x 384, which is 3 cells of 64 across and 4 cells of 96 down.
  Canvas sheet(192, 384);
  // Frame f maps to step f - 1, and row is passed as the facing. For example, frame 0 of row 2 is
  // drawn at (0, 192), facing right with step -1.
  for (int row = 0; row < 4; ++row)
    for (int f = 0; f < 3; ++f) DrawFigure(sheet, f * 64.0f, row * 96.0f, look, row, f - 1);
  return sheet;
}

// The tabby cat that shelters under the bookshop's awning: it sits and
// swishes its tail, so its frames are the same pose with the tail moving.
Canvas CatSheet() {
  // The cat uses the same 3 x 4 grid of 64 x 96 cells as the characters, so its sheet has the same
  // layout as theirs.
  Canvas sheet(192, 384);
  const Rgba fur = Rgba::Hex(0xD9A05B), stripe = Rgba::Hex(0xB0773C), light = Rgba::Hex(0xF3DDBB);
  for (int row = 0; row < 4; ++row)
    for (int f = 0; f < 3; ++f) {
      const float ox = f * 64.0f, oy = row * 96.0f, cx = ox + 32;
      // sgn is -1 only in the left row. It places the head and nose. The body and tail are the
      // same in every row.
      const float sgn = row == kLeft ? -1.0f : 1.0f;
      Canvas& c = sheet;
      c.FillEllipse(cx, oy + 90, 13, 3.5f, Rgba::Hex(0x000000, 0.2f));
      // Only the tail's tip moves: by -5, 0 and +5 pixels across the three frames.
      const float tail = (f - 1) * 5.0f;
      c.Line(cx + 9, oy + 86, cx + 18 + tail, oy + 74, 3.5f, fur);
      c.FillEllipse(cx, oy + 80, 11, 10, fur);
      c.FillEllipse(cx, oy + 84, 7, 5, light);
      // In the two side rows the head moves 4 pixels towards the facing. The front and back rows
      // keep it centred.
      const float hx = (row == kLeft || row == kRight) ? cx + sgn * 4 : cx;
      c.FillCircle(hx, oy + 66, 9, fur);
      c.FillPolygon({{hx - 8, oy + 62}, {hx - 7, oy + 53}, {hx - 2, oy + 59}}, fur);
      c.FillPolygon({{hx + 8, oy + 62}, {hx + 7, oy + 53}, {hx + 2, oy + 59}}, fur);
      c.Line(hx - 3, oy + 58, hx - 2, oy + 62, 1.2f, stripe);
      c.Line(hx + 3, oy + 58, hx + 2, oy + 62, 1.2f, stripe);
      // The back row draws no face.
      if (row != kUp) {
        for (int k = -1; k <= 1; k += 2) {
          // In profile only the near eye is kept: k = -1 facing left, k = +1 facing right. The
          // eyes are short horizontal lines.
          if ((row == kLeft && k > 0) || (row == kRight && k < 0)) continue;
          c.Line(hx + k * 4 - 1.5f, oy + 66, hx + k * 4 + 1.5f, oy + 66, 1.3f, kInk);
        }
        // The pink nose is centred from the front and moved 5 pixels towards the facing in
        // profile.
        c.FillCircle(hx + ((row == kDown) ? 0 : sgn * 5), oy + 69, 1.0f, Rgba::Hex(0xC07070));
      }
    }
  return sheet;
}

// ---------------------------------------------------------------------------
// Faces for the message window's frame: 125 x 126, head and shoulders.

Canvas FaceGround() {
  // Every face shares this ground: a warm gradient over the whole 125 x 126 canvas with a soft
  // white glow behind where the head goes.
  Canvas c(125, 126, Rgba::Hex(0xE9E2D6));
  c.VerticalGradient(0, 0, 125, 126, Rgba::Hex(0xF2ECE2), Rgba::Hex(0xD9CFBF));
  c.RadialGlow(62, 50, 70, Rgba::Hex(0xFFFFFF, 0.55f));
  return c;
}

// DrawHina receives the costume and expression indices unchanged. The generator below calls this
// for costumes 0 to 2 and expressions 0 to 3.
Canvas HinaFace(int costume, int expression) {
  Canvas c = FaceGround();
  DrawHina(c, 62.5f, 12, 1.08f, costume, expression);
  return c;
}

// A larger head in the style of Hina's, for the other speakers.
Canvas PersonFace(const Look& L, bool smile) {
  // Builds a head-and-shoulders portrait from the same Look as the walking figure. Bob hair, neck,
  // shoulders, apron and tie are painted before the head, and hair, cap, eyes, glasses, mustache
  // and mouth after it.
  Canvas c = FaceGround();
  // The head ellipse is centred at hy = 58 with a half-height of 36, so it spans rows 22 to 94 of
  // the 126-pixel face.
  const float cx = 62.5f, hy = 58;
  const Rgba hair = L.hairStyle == 3 ? Rgba::Hex(0xB9B4B0) : L.hair;
  if (L.hairStyle == 2)
    c.FillPolygon({{cx - 36, hy - 10}, {cx + 36, hy - 10}, {cx + 36, hy + 26}, {cx - 36, hy + 26}}, hair);
  // Shoulders and clothes.
  c.FillRect(cx - 7, hy + 26, 14, 20, Darker(L.skin, 0.93f));
  // The shoulders run down past the 126th row from cx ± 58, so the clothes fill the bottom edge of
  // the portrait.
  c.FillPolygon(
      {{cx - 18, hy + 40}, {cx + 18, hy + 40}, {cx + 52, hy + 58}, {cx + 58, 126}, {cx - 58, 126}, {cx - 52, hy + 58}},
      L.top);
  if (L.apron) {
    c.FillRect(cx - 30, hy + 52, 60, 20, L.apronColour);
    c.FillRect(cx - 22, hy + 44, 6, 12, L.apronColour);
    c.FillRect(cx + 16, hy + 44, 6, 12, L.apronColour);
  }
  // A white collar triangle comes first, and the tie on top starts 4 pixels lower inside it.
  if (L.tie) {
    c.FillPolygon({{cx - 9, hy + 40}, {cx + 9, hy + 40}, {cx, hy + 52}}, Rgba::Hex(0xF7F4EE));
    c.FillPolygon({{cx, hy + 44}, {cx - 4, hy + 50}, {cx, hy + 68}, {cx + 4, hy + 50}}, L.tieColour);
  }
  // Ears are two small ellipses at cx ± 32, just inside the 33-pixel half-width of the head, so
  // they show beyond its edge only a little.
  c.FillEllipse(cx, hy, 33, 36, L.skin);
  c.FillEllipse(cx - 32, hy + 4, 5, 8, L.skin);
  c.FillEllipse(cx + 32, hy + 4, 5, 8, L.skin);
  // Hair.
  c.FillPolygon({{cx - 35, hy + 2},
                 {cx - 33, hy - 22},
                 {cx - 16, hy - 38},
                 {cx + 8, hy - 40},
                 {cx + 28, hy - 30},
                 {cx + 35, hy - 8},
                 {cx + 34, hy + 2},
                 {cx + 26, hy - 14},
                 {cx + 10, hy - 18},
                 {cx - 6, hy - 14},
                 {cx - 24, hy - 16}},
                hair);
  if (L.hairStyle == 3) c.FillCircle(cx, hy - 40, 12, hair);
  if (L.cap) {
    c.FillPolygon({{cx - 36, hy - 12}, {cx - 30, hy - 40}, {cx + 30, hy - 40}, {cx + 36, hy - 12}}, L.capColour);
    c.FillEllipse(cx, hy - 11, 38, 7, Darker(L.capColour, 0.7f));
    c.FillRoundRect(cx - 7, hy - 36, 14, 9, 2, kGold);
  }
  // Eyes sit 6 pixels below the head's centre, at cx ± 13.
  const float eyeY = hy + 6;
  for (int k = -1; k <= 1; k += 2) {
    const float ex = cx + k * 13;
    // A smiling face gets closed eyes drawn as two lines meeting 3 pixels above eye level.
    // Otherwise the eye is an ink ellipse with a white highlight.
    if (smile) {
      c.Line(ex - 5, eyeY + 1, ex, eyeY - 3, 2.2f, kInk);
      c.Line(ex, eyeY - 3, ex + 5, eyeY + 1, 2.2f, kInk);
    } else {
      c.FillEllipse(ex, eyeY, 4.2f, 5.4f, kInk);
      c.FillCircle(ex - 1.4f, eyeY - 2, 1.4f, Rgba::Hex(0xFFFFFF));
    }
    // Because k flips the offsets, each brow runs from 6 pixels inward to 5 pixels outward, rising
    // 1 pixel towards the outside.
    c.Line(ex - k * 6, eyeY - 10, ex + k * 5, eyeY - 11, 1.6f, Darker(hair, 0.8f));
    c.FillEllipse(ex + k * 4, eyeY + 10, 5, 2.4f, kBlush.WithAlpha(0.35f));
    if (L.glasses) c.StrokeCircle(ex, eyeY, 8.5f, 1.6f, Rgba::Hex(0x4A3A34));
  }
  // The lenses of radius 8.5 at cx ± 13 have their inner edges at cx ± 4.5. The bridge spans
  // exactly that gap.
  if (L.glasses) c.Line(cx - 4.5f, eyeY, cx + 4.5f, eyeY, 1.6f, Rgba::Hex(0x4A3A34));
  if (L.mustache) {
    c.FillEllipse(cx - 6, hy + 21, 7, 3, Darker(hair, 0.75f));
    c.FillEllipse(cx + 6, hy + 21, 7, 3, Darker(hair, 0.75f));
  }
  // The mouth ellipse is 3 pixels tall when smiling and 1.5 otherwise.
  c.FillEllipse(cx, hy + 26, 4.5f, smile ? 3.0f : 1.5f, Rgba::Hex(0xB4545C));
  return c;
}

// The people of the episode.
Look HinaLook() {
  // Hina's walking look: long hair, a long coat with a clip and a bag. The coat colour becomes the
  // torso colour in DrawFigure.
  Look L;
  L.hairStyle = 0;
  L.top = Rgba::Hex(0xD8C3A0);  // a beige rain coat over whatever she wears
  L.bottom = Rgba::Hex(0x4A4058);
  L.shoes = Rgba::Hex(0x7A4A3A);
  L.longCoat = true;
  L.clip = true;
  L.bag = true;
  L.bagColour = Rgba::Hex(0x9A5A4A);
  return L;
}
// The master keeps the default short hairstyle but with grey-brown hair, plus an apron and a
// mustache. PersonFace draws him smiling.
Look MasterLook() {
  Look L;
  L.hair = Rgba::Hex(0x6E6A66);
  L.top = Rgba::Hex(0xF2EEE6);
  L.bottom = Rgba::Hex(0x3A3330);
  L.apron = true;
  L.apronColour = Rgba::Hex(0x5A3E2E);
  L.mustache = true;
  return L;
}
// The clerk has bob hair, an apron and glasses.
Look ClerkLook() {
  Look L;
  L.hairStyle = 2;
  L.hair = Rgba::Hex(0x2F2A2A);
  L.top = Rgba::Hex(0xE8D9BC);
  L.apron = true;
  L.apronColour = Rgba::Hex(0x2F5B4B);
  L.glasses = true;
  L.bottom = Rgba::Hex(0x4A4A52);
  return L;
}
// The attendant has a cap and a tie, with the default short hair.
Look AttendantLook() {
  Look L;
  L.hair = Rgba::Hex(0x2A2628);
  L.top = Rgba::Hex(0x2E4468);
  L.bottom = Rgba::Hex(0x26324A);
  L.cap = true;
  L.tie = true;
  return L;
}
// Four passengers start from the default Look, and each changes a few fields. Their order decides
// the numbers Passenger1 to Passenger4.
std::vector<Look> QueueLooks() {
  std::vector<Look> looks(4);
  // The comma operator chains several assignments in one statement, one line per passenger.
  looks[0].top = Rgba::Hex(0x4F5D73), looks[0].tie = true, looks[0].bag = true;                       // office worker
  looks[1].hairStyle = 3, looks[1].top = Rgba::Hex(0x8E6F8F), looks[1].bottom = Rgba::Hex(0x5A4A5A);  // older lady
  // This statement continues onto the next line up to its semicolon.
  looks[2].hairStyle = 2, looks[2].hair = Rgba::Hex(0x5A3A2A), looks[2].top = Rgba::Hex(0x7FA38A), looks[2].bag = true,
  looks[2].bagColour = Rgba::Hex(0x3A5A7A);  // student
  looks[3].top = Rgba::Hex(0xB9785A), looks[3].hair = Rgba::Hex(0x3A2A22), looks[3].bottom = Rgba::Hex(0x2F3A4A);
  return looks;
}

// ---------------------------------------------------------------------------
// Map chips, 64 x 64 each.

void Planks(Canvas& c, const Rgba& base, const Rgba& line, std::uint32_t seed) {
  // Plank rows are 16 pixels high, 4 in the 64-pixel chip. Each row gets a seam line, one faint
  // highlight under it and one vertical joint.
  c.FillRect(0, 0, 64, 64, base);
  std::uint32_t s = seed;
  // Only the local copy of the seed is passed to Next, so the caller's seed is left as it was.
  // Callers pass different seeds (3, 5, 9, 11, 61, 62) to vary the joints from chip to chip.
  for (int y = 0; y < 64; y += 16) {
    c.FillRect(0, y, 64, 1, line);
    // Next(s) % 48 is 0 to 47, so a joint falls between x = 8 and x = 55 and never on the chip's
    // edge.
    const float joint = static_cast<float>(8 + Next(s) % 48);
    c.FillRect(joint, y, 1, 16, line);
    c.FillRect(0, y + 1, 64, 1, Rgba::Hex(0xFFFFFF, 0.08f));
  }
}

// A grout line is drawn every size pixels in both directions. With size 32 the chip holds 2 x 2
// tiles. With 64 only the lines at 0 are drawn, so it reads as one large tile.
void TileFloor(Canvas& c, const Rgba& base, const Rgba& grout, int size) {
  c.FillRect(0, 0, 64, 64, base);
  for (int i = 0; i < 64; i += size) {
    c.FillRect(0, i, 64, 1, grout);
    c.FillRect(i, 0, 1, 64, grout);
  }
  c.FillRect(2, 2, 20, 2, Rgba::Hex(0xFFFFFF, 0.12f));
}

// First fills the chip with fully transparent black, then draws a 24-pixel wall strip.
void SideWall(Canvas& c, const Rgba& col, bool left) {
  c.FillRect(0, 0, 64, 64, Rgba::Hex(0x000000, 0));
  // A left wall fills x 40 to 64, with its dark edge at 60 to 64. A right wall fills 0 to 24, with
  // its dark edge at 0 to 4.
  const float x = left ? 40 : 0;
  c.FillRect(x, 0, 24, 64, col);
  c.FillRect(left ? 60 : 0, 0, 4, 64, Darker(col, 0.7f));
}

// The upper 40 rows are plaster. The lower 24 rows are wainscot, with a 3-pixel darker rail at its
// top and panel lines every 16 pixels from row 44.
void WallFace(Canvas& c, const Rgba& plaster, const Rgba& wainscot) {
  c.FillRect(0, 0, 64, 64, plaster);
  c.FillRect(0, 40, 64, 24, wainscot);
  c.FillRect(0, 40, 64, 3, Darker(wainscot, 0.75f));
  for (int x = 0; x < 64; x += 16) c.FillRect(x, 44, 1, 20, Darker(wainscot, 0.85f));
}

// Draws a rounded plate with an inset border in half-transparent ink, then centred text.
void Sign(Canvas& c, float x, float y, float w, float h, const Rgba& ground, const std::string& text, int size,
          const Rgba& ink) {
  c.FillRoundRect(x, y, w, h, 3, ground);
  c.StrokeRoundRect(x + 1.5f, y + 1.5f, w - 3, h - 3, 2, 1, ink.WithAlpha(0.5f));
  // x + w / 2 is the plate's horizontal centre, and y + (h - size) / 2 - 1 starts a size-pixel
  // line so it sits centred vertically. For example, h = 16 and size = 11 gives y + 1.5.
  c.Text(text, x + w / 2, y + (h - size) / 2 - 1, size, ink, "1p", 1, true);
}

// CafeChip returns street chips for the café map's outdoor cells, so StreetChip must be declared
// before CafeChip is defined.
Canvas StreetChip(int k);

// k is a chip index from the café set named in EpisodeMaps.h. An index with no case falls to
// default and returns the empty 64 x 64 canvas.
Canvas CafeChip(int k) {
  Canvas c(64, 64);
  const Rgba plaster = Rgba::Hex(0xF1E4CC), wains = Rgba::Hex(0x7C5236), wood = Rgba::Hex(0xB07A4E);
  switch (k) {
    case kCFloor: Planks(c, wood, Rgba::Hex(0x8E5E3A), 3); break;
    case kCRug:
      // The rug is laid over planks, and its red fill has alpha 0.85, so the planks' lines are
      // drawn beneath it.
      Planks(c, wood, Rgba::Hex(0x8E5E3A), 5);
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x9C3F3A, 0.85f));
      c.StrokeRoundRect(4, 4, 56, 56, 2, 2, Rgba::Hex(0xE7C27A, 0.8f));
      break;
    case kCWallTop:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x4A3226));
      c.FillRect(0, 56, 64, 8, Rgba::Hex(0x6B4A35));
      break;
    case kCWall: WallFace(c, plaster, wains); break;
    case kCWindow:
      WallFace(c, plaster, wains);
      c.FillRect(6, 6, 52, 40, Rgba::Hex(0x6B4A35));
      c.VerticalGradient(10, 10, 44, 32, Rgba::Hex(0x9AA6B6), Rgba::Hex(0xC5CDD6));
      c.FillEllipse(24, 22, 14, 5, Rgba::Hex(0xE6EAF0, 0.7f));
      c.FillRect(31, 10, 2, 32, Rgba::Hex(0x6B4A35));
      c.FillRect(6, 44, 52, 4, Rgba::Hex(0x8A5A3C));
      break;
    case kCShelf:
      WallFace(c, plaster, wains);
      for (int i = 0; i < 2; ++i) {
        c.FillRect(4, 16 + i * 16, 56, 3, Rgba::Hex(0x6B4A35));
        for (int j = 0; j < 4; ++j)
          c.FillRoundRect(8 + j * 13, 5 + i * 16, 9, 11, 2, Rgba::Hex(j % 2 ? 0xD8C9A8 : 0x8FB3A8));
      }
      break;
    case kCMenu:
      WallFace(c, plaster, wains);
      c.FillRoundRect(8, 4, 48, 34, 3, Rgba::Hex(0x2F3A33));
      c.Text("MENU", 32, 6, 9, kCream, "1p", 1, true);
      for (int i = 0; i < 3; ++i) c.FillRect(14, 20 + i * 5, 36 - i * 6, 1.5f, Rgba::Hex(0xF4EBD9, 0.7f));
      break;
    case kCRestroomDoor:
      WallFace(c, plaster, wains);
      c.FillRect(12, 4, 40, 60, Rgba::Hex(0x8A5A3C));
      c.FillRect(15, 7, 34, 57, Rgba::Hex(0xA87550));
      c.FillCircle(44, 40, 2.2f, kGold);
      c.FillRoundRect(16, 18, 32, 14, 2, Rgba::Hex(0xFFF8E8));
      c.Text("故障中", 32, 19, 10, Rgba::Hex(0xC0392B), "1p", 1, true);
      break;
    // Outdoor chips come from StreetChip, so they look the same on the café and street maps.
    case kCOutsideWalk: return StreetChip(kSSidewalk);
    case kCRoof: return StreetChip(kSRoof);
    // Both side walls use the same colour. Only the flag picks which side of the chip the strip
    // fills.
    case kCSideWallL: SideWall(c, Rgba::Hex(0x5E3F2C), true); break;
    case kCSideWallR: SideWall(c, Rgba::Hex(0x5E3F2C), false); break;
    case kCBottomWall:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x000000, 0));
      c.FillRect(0, 0, 64, 18, Rgba::Hex(0x5E3F2C));
      c.FillRect(0, 14, 64, 4, Rgba::Hex(0x3A281C));
      break;
    case kCDoor:
      Planks(c, wood, Rgba::Hex(0x8E5E3A), 9);
      c.FillRect(0, 0, 64, 18, Rgba::Hex(0x6B4A35));
      c.FillRect(4, 2, 56, 14, Rgba::Hex(0x9FB3C4, 0.9f));
      c.FillRect(31, 2, 2, 14, Rgba::Hex(0x6B4A35));
      break;
    case kCDoormat:
      Planks(c, wood, Rgba::Hex(0x8E5E3A), 11);
      c.FillRoundRect(4, 10, 56, 44, 4, Rgba::Hex(0x5E6B4A));
      for (int y = 16; y < 50; y += 6) c.FillRect(8, y, 48, 1.5f, Rgba::Hex(0x4A553A));
      break;
    case kCCounter:
    // The plain counter and the counter with the machine share the wooden front and top. k picks
    // what stands on the counter.
    case kCCounterMachine:
      c.FillRect(0, 6, 64, 50, Rgba::Hex(0x6B4A35));
      c.FillRect(0, 2, 64, 12, Rgba::Hex(0xC9A77E));
      c.FillRect(0, 12, 64, 2, Rgba::Hex(0x4A3226));
      for (int x = 6; x < 64; x += 20) c.FillRect(x, 20, 12, 30, Rgba::Hex(0x7E573E));
      // The machine's rectangle starts at y = -2, so its top reaches the chip's upper edge.
      if (k == kCCounterMachine) {
        c.FillRoundRect(18, -2, 28, 16, 3, Rgba::Hex(0x3A3A40));
        c.FillRect(22, 2, 20, 3, Rgba::Hex(0xB8BCC4));
        c.FillCircle(40, 9, 2, Rgba::Hex(0xE25C5C));
      } else {
        c.FillRoundRect(10, 2, 8, 8, 2, Rgba::Hex(0xF6F1E7));
        c.FillRoundRect(42, 3, 10, 7, 3, Rgba::Hex(0xE2B65C));
      }
      break;
    case kCCounterSide:
      c.FillRect(18, 0, 28, 56, Rgba::Hex(0x6B4A35));
      c.FillRect(16, 0, 32, 8, Rgba::Hex(0xC9A77E));
      break;
    case kCTable:
    // Both tables share the shadow, leg and two-tone top. kCTable gets a cup, and kCTableTea gets
    // three glasses and a red straw.
    case kCTableTea:
      c.FillEllipse(32, 58, 22, 5, Rgba::Hex(0x000000, 0.2f));
      c.FillRect(29, 34, 6, 22, Rgba::Hex(0x4A3226));
      c.FillEllipse(32, 30, 27, 18, Rgba::Hex(0x8A5A3C));
      c.FillEllipse(32, 28, 27, 17, Rgba::Hex(0xC08A5C));
      if (k == kCTable) {
        c.FillEllipse(28, 26, 7, 4, Rgba::Hex(0xF6F1E7));
        c.FillEllipse(28, 25, 4, 2.2f, Rgba::Hex(0x6B3E22));
      } else {
        // The three glasses are spaced 12 pixels apart from x = 18. Only the third, the one with
        // the straw, is filled at alpha 0.85. The first two are at 0.35.
        for (int i = 0; i < 3; ++i) {
          const float gx = 18.0f + i * 12;
          c.FillRoundRect(gx, 12, 9, 16, 2, Rgba::Hex(0xC7732E, i == 2 ? 0.85f : 0.35f));
          c.StrokeRoundRect(gx, 11, 9, 17, 2, 1, Rgba::Hex(0xFFFFFF, 0.6f));
        }
        c.Line(44, 6, 42, 20, 1.6f, Rgba::Hex(0xE25C5C));
      }
      break;
    case kCChair:
      c.FillEllipse(32, 56, 16, 4, Rgba::Hex(0x000000, 0.2f));
      c.FillRoundRect(18, 14, 28, 30, 5, Rgba::Hex(0x7A4E32));
      c.FillRoundRect(20, 28, 24, 16, 4, Rgba::Hex(0x9E3F3A));
      c.FillRect(20, 44, 4, 12, Rgba::Hex(0x5E3F2C));
      c.FillRect(40, 44, 4, 12, Rgba::Hex(0x5E3F2C));
      break;
    case kCPlant:
      c.FillEllipse(32, 58, 14, 4, Rgba::Hex(0x000000, 0.2f));
      c.FillRoundRect(20, 36, 24, 22, 4, Rgba::Hex(0xC9825A));
      for (int i = 0; i < 7; ++i) {
        // Seven leaves are spread 0.55 radians apart, from -2.6 to about 0.7, around a centre 13
        // by 12 pixels above the pot.
        const float a = -2.6f + i * 0.55f;
        c.FillEllipse(32 + std::cos(a) * 13, 26 + std::sin(a) * 12, 9, 5, Rgba::Hex(i % 2 ? 0x4E7A4A : 0x6B9A5E));
      }
      break;
    case kCLamp:
      // The lamp's cord starts at the chip's top edge.
      c.Line(32, 0, 32, 18, 1.5f, Rgba::Hex(0x3A2A20));
      c.FillPolygon({{20, 30}, {44, 30}, {38, 16}, {26, 16}}, Rgba::Hex(0x2F4B45));
      c.RadialGlow(32, 34, 22, Rgba::Hex(0xFFD58A, 0.5f));
      break;
    default: break;
  }
  return c;
}

void Facade(Canvas& c, const Rgba& wall) {
  c.FillRect(0, 0, 64, 64, wall);
  c.FillRect(0, 0, 64, 2, Darker(wall, 0.8f));
}

void ShopWindow(Canvas& c, const Rgba& frame, const Rgba& glow) {
  c.FillRect(4, 8, 56, 50, frame);
  c.VerticalGradient(8, 12, 48, 42, glow, Darker(glow, 0.7f));
  c.FillRect(8, 36, 48, 2, Rgba::Hex(0xFFFFFF, 0.25f));
}

Canvas StreetChip(int k) {
  Canvas c(64, 64);
  const Rgba asphalt = Rgba::Hex(0x4A5262), stone = Rgba::Hex(0x878C97);
  // Draws five faint streaks whose positions and lengths come from Next on a local copy of the
  // seed. Each chip kind passes its own seed (21, 22, 31, 32, 41), so they differ from one
  // another.
  auto wet = [&](std::uint32_t seed) {
    std::uint32_t s = seed;
    for (int i = 0; i < 5; ++i) {
      // Next % 60 keeps the centres between 0 and 59. A streak's half-width of 6 to 13 can reach
      // past the chip's edge.
      const float x = static_cast<float>(Next(s) % 60), y = static_cast<float>(Next(s) % 60);
      c.FillEllipse(x, y, 6 + Next(s) % 8, 1.5f, Rgba::Hex(0xA9B8CC, 0.18f));
    }
  };
  switch (k) {
    case kSRoof:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x3D4453));
      for (int y = 0; y < 64; y += 12) c.FillRect(0, y, 64, 2, Rgba::Hex(0x323847));
      break;
    case kSSidewalk:
    case kSSidewalkLow:
      TileFloor(c, stone, Rgba::Hex(0x747884), 32);
      // The two sidewalk chips have the same tiles and differ only in the seed given to the
      // streaks.
      wet(k == kSSidewalk ? 21u : 22u);
      break;
    case kSCurb:
      TileFloor(c, stone, Rgba::Hex(0x747884), 32);
      c.FillRect(0, 50, 64, 14, Rgba::Hex(0xA9ADB5));
      c.FillRect(0, 60, 64, 4, Rgba::Hex(0x5A606C));
      break;
    case kSRoad:
      c.FillRect(0, 0, 64, 64, asphalt);
      wet(31);
      break;
    case kSRoadLine:
      c.FillRect(0, 0, 64, 64, asphalt);
      c.FillRect(6, 29, 30, 5, Rgba::Hex(0xE8E4D8, 0.85f));
      wet(32);
      break;
    case kSCrosswalk:
      c.FillRect(0, 0, 64, 64, asphalt);
      for (int x = 4; x < 64; x += 16) c.FillRect(x, 0, 9, 64, Rgba::Hex(0xE8E4D8, 0.8f));
      break;
    case kSPuddle:
      c.FillRect(0, 0, 64, 64, asphalt);
      c.FillEllipse(32, 34, 24, 10, Rgba::Hex(0x7D8FA8, 0.75f));
      c.FillEllipse(26, 31, 9, 2.5f, Rgba::Hex(0xF2C879, 0.45f));
      c.StrokeCircle(38, 36, 4, 1, Rgba::Hex(0xDDE8F5, 0.6f));
      break;
    case kSFence:
      TileFloor(c, stone, Rgba::Hex(0x747884), 32);
      c.FillRoundRect(4, 20, 56, 40, 6, Rgba::Hex(0x6B7280));
      for (int i = 0; i < 5; ++i) c.FillCircle(12 + i * 10, 20, 7, Rgba::Hex(i % 2 ? 0x4E7A4A : 0x5E8A58));
      break;
    case kSCafeUpper:
      Facade(c, Rgba::Hex(0x8A5A3C));
      c.FillRect(0, 38, 64, 26, Rgba::Hex(0x2F4B45));
      for (int x = 0; x < 64; x += 16) c.FillRect(x, 58, 8, 6, Rgba::Hex(0xF4EBD9, 0.9f));
      break;
    case kSCafeLower:
      Facade(c, Rgba::Hex(0x8A5A3C));
      ShopWindow(c, Rgba::Hex(0x5E3F2C), Rgba::Hex(0xF2C879));
      break;
    case kSCafeDoor:
      Facade(c, Rgba::Hex(0x8A5A3C));
      c.FillRect(12, 6, 40, 58, Rgba::Hex(0x5E3F2C));
      c.FillRect(16, 10, 32, 30, Rgba::Hex(0xF2C879, 0.85f));
      Sign(c, 8, 42, 48, 16, Rgba::Hex(0xF4EBD9), "こもれび", 11, Rgba::Hex(0x2F4B45));
      break;
    case kSBookUpper:
      Facade(c, Rgba::Hex(0xC9B28A));
      c.FillRect(0, 36, 64, 28, Rgba::Hex(0x2F5B4B));
      for (int x = 0; x < 64; x += 16) c.FillRect(x + 8, 56, 8, 8, Rgba::Hex(0xF4EBD9, 0.85f));
      break;
    case kSBookLower:
      Facade(c, Rgba::Hex(0xC9B28A));
      ShopWindow(c, Rgba::Hex(0x6B4A35), Rgba::Hex(0xF1D9A8));
      for (int i = 0; i < 8; ++i)
        c.FillRect(12 + i * 5, 40, 4, 14, Rgba::Hex(i % 3 == 0 ? 0x8C3B3B : i % 3 == 1 ? 0x3B5C8C : 0x4E7A4A));
      break;
    case kSBookDoor:
      TileFloor(c, stone, Rgba::Hex(0x747884), 32);
      c.FillRect(0, 0, 64, 10, Rgba::Hex(0xC9B28A));
      c.FillRect(8, 0, 48, 8, Rgba::Hex(0xF1D9A8, 0.9f));
      Sign(c, 10, 14, 44, 16, Rgba::Hex(0x2F5B4B), "しおり堂", 10, kCream);
      c.FillRoundRect(14, 40, 36, 16, 3, Rgba::Hex(0x5E6B4A));
      break;
    case kSBldgUpper:
    case kSBldgLower:
      Facade(c, Rgba::Hex(0x6E7585));
      for (int y = 8; y < 60; y += 26)
        for (int x = 8; x < 60; x += 26)
          c.FillRect(x, y, 18, 18, Rgba::Hex((x + y + k) % 3 ? 0x3E475A : 0xF1C77B, 0.9f));
      break;
    case kSStoreUpper:
    case kSStoreSign:
      Facade(c, Rgba::Hex(0xD7CFC2));
      c.FillRect(0, 20, 64, 26, Rgba::Hex(0x7A2F3A));
      c.FillRect(0, 24, 64, 1, Rgba::Hex(0xE2B65C, 0.8f));
      c.FillRect(0, 41, 64, 1, Rgba::Hex(0xE2B65C, 0.8f));
      // The upper and sign chips are the same except for the text, which only the sign chip
      // carries.
      if (k == kSStoreSign) c.Text("デパート", 32, 25, 12, kCream, "1p", 1, true);
      break;
    case kSStoreLower:
      Facade(c, Rgba::Hex(0xD7CFC2));
      ShopWindow(c, Rgba::Hex(0x9A8E80), Rgba::Hex(0xF6E7CF));
      c.FillEllipse(24, 44, 6, 8, Rgba::Hex(0xD99BA6));
      c.FillRoundRect(36, 36, 12, 18, 3, Rgba::Hex(0x5FB8B2));
      break;
    case kSStationUpper:
    case kSStationSign:
      Facade(c, Rgba::Hex(0xB8C2CE));
      c.FillRect(0, 18, 64, 30, Rgba::Hex(0x2C5F8A));
      if (k == kSStationSign) c.Text("駅", 32, 20, 22, Rgba::Hex(0xFFFFFF), "1p", 1, true);
      else c.FillRect(0, 31, 64, 2, Rgba::Hex(0xFFFFFF, 0.25f));
      break;
    case kSStationLower:
      Facade(c, Rgba::Hex(0xB8C2CE));
      for (int x = 4; x < 64; x += 20) c.FillRect(x, 10, 14, 50, Rgba::Hex(0x8FA3B8));
      break;
    case kSStationDoor:
      Facade(c, Rgba::Hex(0xB8C2CE));
      c.FillRect(4, 8, 56, 56, Rgba::Hex(0x46586E));
      c.VerticalGradient(8, 12, 48, 52, Rgba::Hex(0xF3E2B0), Rgba::Hex(0xC9B48A));
      c.FillRect(31, 12, 2, 52, Rgba::Hex(0x46586E));
      break;
    case kSAlleyWallL:
    case kSAlleyWallR: {
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x5C6579));
      // Brick rows are 16 pixels tall, and every odd row starts 8 pixels in. For example, y = 16
      // gives (1 % 2) × 8 = 8.
      for (int y = 0; y < 64; y += 16)
        for (int x = (y / 16) % 2 * 8; x < 64; x += 16) c.FillRect(x, y, 15, 15, Rgba::Hex(0x646D82));
      // The dark edge falls on the chip's right side for the left wall and on its left side for
      // the right wall.
      const float ex = k == kSAlleyWallL ? 58 : 0;
      c.FillRect(ex, 0, 6, 64, Rgba::Hex(0x3D4453));
      break;
    }
    case kSSteps:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x7E8592));
      for (int y = 0; y < 64; y += 16) {
        c.FillRect(0, y, 64, 4, Rgba::Hex(0x9AA0AC));
        c.FillRect(0, y + 12, 64, 4, Rgba::Hex(0x646B78));
      }
      wet(41);
      break;
    case kSAlleyTop:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0xB8C2CE));
      c.FillRect(6, 16, 52, 48, Rgba::Hex(0x46586E));
      c.VerticalGradient(10, 20, 44, 44, Rgba::Hex(0xF3E2B0), Rgba::Hex(0xC9B48A));
      Sign(c, 8, 2, 48, 13, Rgba::Hex(0x2C5F8A), "駅 裏口", 9, Rgba::Hex(0xFFFFFF));
      break;
    case kSVending:
      c.FillEllipse(32, 60, 20, 4, Rgba::Hex(0x000000, 0.25f));
      c.FillRoundRect(12, 2, 40, 58, 4, Rgba::Hex(0xC8464E));
      c.FillRect(16, 6, 32, 22, Rgba::Hex(0xE9EEF2));
      for (int i = 0; i < 4; ++i) c.FillRoundRect(18 + i * 7.5f, 9, 5, 14, 2, Rgba::Hex(i % 2 ? 0x6FA8DC : 0xE2B65C));
      c.FillRect(20, 42, 24, 8, Rgba::Hex(0x3A3A40));
      c.FillRect(40, 32, 6, 6, Rgba::Hex(0xF2C879));
      break;
    case kSLamp:
      c.FillEllipse(32, 60, 10, 3, Rgba::Hex(0x000000, 0.25f));
      c.FillRect(30, 10, 4, 50, Rgba::Hex(0x3A404C));
      c.RadialGlow(32, 10, 18, Rgba::Hex(0xF2C879, 0.6f));
      c.FillRoundRect(24, 2, 16, 10, 3, Rgba::Hex(0x3A404C));
      c.FillRoundRect(26, 8, 12, 4, 2, Rgba::Hex(0xFFE3A0));
      break;
    case kSLampTop: c.RadialGlow(32, 32, 28, Rgba::Hex(0xF2C879, 0.4f)); break;
    case kSRain1:
    // The two rain chips differ only in the seed passed to Rain.
    case kSRain2: Rain(c, k == kSRain1 ? 91u : 92u, 7, 0.45f, 0, 0, 64, 64); break;
    case kSBench:
      c.FillEllipse(32, 58, 26, 4, Rgba::Hex(0x000000, 0.2f));
      c.FillRoundRect(4, 24, 56, 12, 3, Rgba::Hex(0x8A5A3C));
      c.FillRoundRect(4, 12, 56, 8, 3, Rgba::Hex(0x9E6B48));
      c.FillRect(10, 36, 4, 18, Rgba::Hex(0x3A404C));
      c.FillRect(50, 36, 4, 18, Rgba::Hex(0x3A404C));
      break;
    default: break;
  }
  return c;
}

Canvas InteriorChip(int k) {
  Canvas c(64, 64);
  const Rgba wood = Rgba::Hex(0xC99B66), bookWall = Rgba::Hex(0xE9D8B8);
  const Rgba stationFloor = Rgba::Hex(0xD5DAE0), stationWall = Rgba::Hex(0xB8C2CE);
  const Rgba storeWall = Rgba::Hex(0xEDE6DA), landing = Rgba::Hex(0xE3DACB);
  // Stands books left to right until x reaches 58. Each is 4 to 8 wide and 16 to 21 tall, stands
  // on a shelf at y + 22, and takes a spine colour from the seven below.
  auto books = [&](float y, std::uint32_t seed) {
    std::uint32_t s = seed;
    const std::uint32_t spines[] = {0x8C3B3B, 0x3B5C8C, 0x4E7A4A, 0xC9A24B, 0x6B4A7A, 0xD7C7A8, 0x2F4B45};
    float x = 4;
    // The test is made before each book, so the last one can start at up to 57 and run past 58.
    while (x < 58) {
      // Width and height come from separate Next calls on the local copy of the seed, so one seed
      // gives one arrangement.
      const float w = static_cast<float>(4 + Next(s) % 5), h = static_cast<float>(16 + Next(s) % 6);
      c.FillRect(x, y + 22 - h, w - 0.6f, h, Rgba::Hex(spines[Next(s) % 7]));
      x += w;
    }
    // The shelf board is drawn after the books, covering their feet.
    c.FillRect(2, y + 22, 60, 3, Rgba::Hex(0x6B4A35));
  };
  switch (k) {
    case kIWood: Planks(c, wood, Rgba::Hex(0xA87B4C), 61); break;
    case kIWallTop:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x4A3F3A));
      c.FillRect(0, 56, 64, 8, Rgba::Hex(0x6B5F58));
      break;
    case kIBookWall:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0x7C5236));
      books(4, 71);
      books(32, 72);
      break;
    case kINotice:
      WallFace(c, bookWall, Rgba::Hex(0x7C5236));
      c.FillRoundRect(6, 4, 52, 40, 3, Rgba::Hex(0xB98A5A));
      c.FillRect(14, 8, 36, 32, Rgba::Hex(0xFFFDF6));
      c.Text("お手洗い", 32, 10, 8, Rgba::Hex(0x2F5B4B), "1p", 1, true);
      for (int i = 0; i < 3; ++i) c.FillRect(18, 24 + i * 5, 28 - i * 4, 1.5f, Rgba::Hex(0x6B6B6B));
      c.FillCircle(32, 8, 1.8f, Rgba::Hex(0xC0392B));
      break;
    case kISideL: SideWall(c, Rgba::Hex(0x5E4F48), true); break;
    case kISideR: SideWall(c, Rgba::Hex(0x5E4F48), false); break;
    case kIBottom:
      c.FillRect(0, 0, 64, 18, Rgba::Hex(0x5E4F48));
      c.FillRect(0, 14, 64, 4, Rgba::Hex(0x3A302A));
      break;
    case kIDoor:
      c.FillRect(0, 0, 64, 18, Rgba::Hex(0x5E4F48));
      c.FillRect(4, 0, 56, 16, Rgba::Hex(0x8FA3B8, 0.9f));
      Rain(c, 93, 3, 0.5f, 4, 0, 56, 16);
      break;
    case kIMat:
      Planks(c, wood, Rgba::Hex(0xA87B4C), 62);
      c.FillRoundRect(4, 10, 56, 44, 4, Rgba::Hex(0x2F5B4B));
      break;
    case kIShelf:
      c.FillEllipse(32, 60, 28, 4, Rgba::Hex(0x000000, 0.2f));
      c.FillRect(2, 2, 60, 56, Rgba::Hex(0x8A5A3C));
      // In this case k is always kIShelf, so the seeds are fixed values.
      books(6, 81 + k);
      books(31, 82 + k);
      break;
    case kIRegister:
      c.FillRect(0, 8, 64, 50, Rgba::Hex(0x6B4A35));
      c.FillRect(0, 4, 64, 10, Rgba::Hex(0xD9C09A));
      c.FillRoundRect(20, 0, 26, 12, 3, Rgba::Hex(0x3A3A40));
      c.FillRect(24, 3, 18, 5, Rgba::Hex(0x9FD3A8));
      break;
    // The interior plant reuses the café plant unchanged.
    case kIPlant: return CafeChip(kCPlant);
    case kIStationFloor: TileFloor(c, stationFloor, Rgba::Hex(0xBFC6CE), 32); break;
    case kIStationWall:
      c.FillRect(0, 0, 64, 64, stationWall);
      c.FillRect(0, 44, 64, 20, Rgba::Hex(0x8FA3B8));
      c.FillRect(0, 44, 64, 2, Rgba::Hex(0x6F8398));
      break;
    case kITimetable:
      c.FillRect(0, 0, 64, 64, stationWall);
      c.FillRect(0, 44, 64, 20, Rgba::Hex(0x8FA3B8));
      c.FillRoundRect(6, 4, 52, 36, 3, Rgba::Hex(0x1E2A3A));
      for (int i = 0; i < 3; ++i) {
        c.FillRect(10, 10 + i * 9, 16, 4, Rgba::Hex(0xF2C879));
        c.FillRect(30, 10 + i * 9, 22, 4, Rgba::Hex(i == 0 ? 0xE86A6A : 0x9FD3A8));
      }
      break;
    case kIRestroomSign:
      c.FillRect(0, 0, 64, 64, stationWall);
      c.FillRect(0, 44, 64, 20, Rgba::Hex(0x8FA3B8));
      c.FillRoundRect(8, 8, 48, 28, 4, Rgba::Hex(0x2C5F8A));
      c.FillCircle(24, 15, 3, Rgba::Hex(0xFFFFFF));
      c.FillPolygon({{20, 20}, {28, 20}, {30, 32}, {18, 32}}, Rgba::Hex(0xFFFFFF));
      c.FillCircle(40, 15, 3, Rgba::Hex(0xFFFFFF));
      c.FillRect(37, 20, 6, 12, Rgba::Hex(0xFFFFFF));
      break;
    case kIRestroomDoor:
      c.FillRect(0, 0, 64, 64, stationWall);
      c.FillRect(8, 4, 48, 60, Rgba::Hex(0x6F7A86));
      c.FillRect(12, 8, 40, 56, Rgba::Hex(0x8E99A5));
      Sign(c, 10, 12, 44, 16, Rgba::Hex(0x2C5F8A), "お手洗い", 10, Rgba::Hex(0xFFFFFF));
      break;
    case kIStanchion:
      c.FillEllipse(32, 60, 8, 2.5f, Rgba::Hex(0x000000, 0.2f));
      c.FillRect(30, 18, 4, 42, Rgba::Hex(0xB8A060));
      c.FillCircle(32, 18, 4, Rgba::Hex(0xE2B65C));
      // The red rope runs past both edges of the 64-pixel chip, with a gap from 14 to 22 where the
      // post's cap circle (radius 4 at y = 18) sits.
      c.Line(32, 22, 32, 82, 3, Rgba::Hex(0xB8474F));
      c.Line(32, -18, 32, 14, 3, Rgba::Hex(0xB8474F));
      break;
    case kIBench:
      c.FillEllipse(32, 58, 26, 4, Rgba::Hex(0x000000, 0.2f));
      c.FillRoundRect(8, 4, 48, 52, 4, Rgba::Hex(0x4F6F8F));
      c.FillRoundRect(12, 8, 40, 44, 3, Rgba::Hex(0x6F8FAF));
      break;
    case kITactile:
      TileFloor(c, stationFloor, Rgba::Hex(0xBFC6CE), 32);
      c.FillRect(0, 20, 64, 24, Rgba::Hex(0xE8C75A));
      for (int x = 4; x < 64; x += 8) c.FillRect(x, 24, 4, 16, Rgba::Hex(0xD1B045));
      break;
    case kIGate:
      c.FillEllipse(32, 60, 20, 4, Rgba::Hex(0x000000, 0.2f));
      c.FillRoundRect(14, 0, 36, 58, 4, Rgba::Hex(0x9AA6B4));
      c.FillRect(20, 10, 24, 6, Rgba::Hex(0x2C5F8A));
      c.FillCircle(32, 30, 4, Rgba::Hex(0x6FD08A));
      break;
    case kIStairs:
      c.FillRect(0, 0, 64, 64, Rgba::Hex(0xCBBFAE));
      for (int y = 0; y < 64; y += 16) {
        c.FillRect(0, y, 64, 5, Rgba::Hex(0xE3DACB));
        c.FillRect(0, y + 13, 64, 3, Rgba::Hex(0xA99B86));
      }
      break;
    case kILanding: TileFloor(c, landing, Rgba::Hex(0xCFC5B5), 64); break;
    case kIStoreWall:
    case kIStoreSide:
      c.FillRect(0, 0, 64, 64, storeWall);
      c.FillRect(0, 50, 64, 14, Rgba::Hex(0xB9AE9C));
      break;
    case kIFloorSign3:
    case kIFloorSign2:
    case kIFloorSign1: {
      c.FillRect(0, 0, 64, 64, storeWall);
      c.FillRect(0, 50, 64, 14, Rgba::Hex(0xB9AE9C));
      // The three floor-sign chips differ only in this label.
      const char* text = k == kIFloorSign3 ? "3F" : k == kIFloorSign2 ? "2F" : "1F";
      c.FillCircle(32, 24, 19, Rgba::Hex(0x7A2F3A));
      c.Text(text, 32, 12, 20, kCream, "1p", 1, true);
      break;
    }
    case kIStoreRestroom:
      c.FillRect(0, 0, 64, 64, storeWall);
      c.FillRect(8, 4, 48, 60, Rgba::Hex(0xA89070));
      c.FillRect(12, 8, 40, 56, Rgba::Hex(0xC9AE8A));
      Sign(c, 10, 12, 44, 16, Rgba::Hex(0x7A2F3A), "お手洗い", 10, kCream);
      break;
    case kIRail:
      TileFloor(c, landing, Rgba::Hex(0xCFC5B5), 64);
      c.FillRect(28, 0, 8, 64, Rgba::Hex(0x9C8466));
      c.FillRect(30, 0, 4, 64, Rgba::Hex(0xC9AE8A));
      break;
    case kIStationBottom: c.FillRect(0, 0, 64, 18, Rgba::Hex(0x5E6F82)); break;
    case kIStationDoor:
      c.FillRect(0, 0, 64, 18, Rgba::Hex(0x5E6F82));
      c.FillRect(4, 0, 56, 16, Rgba::Hex(0x8FA3B8, 0.9f));
      Rain(c, 94, 3, 0.5f, 4, 0, 56, 16);
      break;
    // Outside, as on the street map.
    case kIOutsideWalk: return StreetChip(kSSidewalk);
    // Outdoor and rain chips come from StreetChip, so they look the same on the street and
    // interior maps.
    case kIRoof: return StreetChip(kSRoof);
    case kIRain1: return StreetChip(kSRain1);
    case kIRain2: return StreetChip(kSRain2);
    default: break;
  }
  return c;
}

// Lays count chips out left to right and top to bottom, so chip k lands in column k %
// kSheetColumns and row k / kSheetColumns. Its index is its tile number on the sheet.
Canvas Sheet(int count, Canvas (*chip)(int)) {
  // Rounds up so that a partly filled last row still gets its own row. For example, with 8
  // columns, 10 chips need 2 rows.
  const int rows = (count + kSheetColumns - 1) / kSheetColumns;
  Canvas sheet(kSheetColumns * 64, rows * 64);
  for (int k = 0; k < count; ++k) sheet.Draw(chip(k), (k % kSheetColumns) * 64, (k / kSheetColumns) * 64);
  return sheet;
}

// ---------------------------------------------------------------------------
// Maps: the layers of every tile from the legend, and the collision grid in
// 32-pixel cells with a blocked border one tile wide around the map.

const Tile& Lookup(const MapSpec& m, char symbol) {
  // Returns the first legend entry with this symbol.
  for (const Tile& t : m.legend)
    if (t.symbol == symbol) return t;
  // A symbol missing from the legend ends the whole run with exit code 1, so every character in a
  // map's rows must have an entry.
  std::fprintf(stderr, "assetgen: map %s has no legend entry for '%c'\n", m.file.c_str(), symbol);
  std::exit(1);
}

// Writes one line per grid row, with values separated by commas. It creates the parent directories
// first and replaces any existing file.
void WriteGrid(const std::string& path, const std::vector<std::vector<int>>& grid) {
  std::vector<std::string> lines;
  for (const auto& row : grid) {
    std::string line;
    // A comma goes before every value except the first.
    for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "," : "") + std::to_string(row[i]);
    lines.push_back(line);
  }
  // Grids have no header; the lines are the rows.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Binary mode keeps the "\r\n" line ends exactly as written.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The printed path is indented, so it appears under the "group/name" line printed by main.
  for (const auto& line : lines) out << line << "\r\n";
  std::printf("  %s\n", path.c_str());
}

void WriteMaps(const std::string& base) {
  // Each map adds its descriptor file name to this list. The first line is a comment.
  std::vector<std::string> list = {"// The maps of the episode: 0 the café, 1 the street, 2 the interiors."};
  std::vector<std::string> chipList = {"// id,sheet,cells across,cells down (64 x 64 pixels each)"};
  const int counts[3] = {kCafeChipCount, kStreetChipCount, kInteriorChipCount};
  // The counts and chips tables are both indexed by m.chipSet, so a set number must be 0, 1 or 2.
  Canvas (*chips[3])(int) = {CafeChip, StreetChip, InteriorChip};
  for (const MapSpec& m : Maps()) {
    // The width comes from the first row, and the loop below stops the run if any row's length
    // differs.
    const int w = static_cast<int>(m.rows[0].size()), h = static_cast<int>(m.rows.size());
    for (const auto& row : m.rows)
      if (static_cast<int>(row.size()) != w) {
        std::fprintf(stderr, "assetgen: map %s has rows of different widths\n", m.file.c_str());
        std::exit(1);
      }
    // -1 marks a layer cell with no chip. The three layers start as copies of the same empty grid.
    std::vector<std::vector<int>> ground(h, std::vector<int>(w, -1)), furnishing = ground, over = ground;
    // Collision cells are 32 pixels, so the grid is twice the tile size plus 2 in each direction.
    // Every cell starts as 1 (blocked), and cells the tile loop below doesn't reach keep that
    // value.
    std::vector<std::vector<int>> block(2 * h + 2, std::vector<int>(2 * w + 2, 1));
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col) {
        const Tile& t = Lookup(m, m.rows[r][col]);
        ground[r][col] = t.ground;
        furnishing[r][col] = t.furnishing;
        over[r][col] = t.over;
        // Rain fills the over layer only where the tile has no over chip of its own. Since 7 and 3
        // are odd, (r × 7 + col × 3) % 2 equals (r + col) % 2, so the two rain chips alternate in
        // a checkerboard. For example, r = 0, col = 1 picks rainChips + 1.
        if (m.rainChips >= 0 && t.over < 0) over[r][col] = m.rainChips + (r * 7 + col * 3) % 2;
        // Each 64-pixel tile covers 2 x 2 collision cells, all blocked or all open together.
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) block[2 * r + dy][2 * col + dx] = t.blocked ? 1 : 0;
      }
    const std::string dir = base + "/MapData/";
    WriteGrid(dir + m.file + "_ground.csv", ground);
    WriteGrid(dir + m.file + "_furnishing.csv", furnishing);
    WriteGrid(dir + m.file + "_over.csv", over);
    WriteGrid(dir + m.file + "_block.csv", block);
    const std::string set = std::to_string(m.chipSet);
    // The descriptor names the map and its size in tiles. It pairs layers 0, 1 and 100 with their
    // CSV files and this map's chip set number, and names the collision file.
    WriteTextFile(
        dir + m.file + ".txt",
        {"[MapID]", std::to_string(m.id), "[MapName]", m.name, "[MapSize]", std::to_string(w) + "," + std::to_string(h),
         "[LayerDataList]", "0," + m.file + "_ground.csv," + set, "1," + m.file + "_furnishing.csv," + set,
         "100," + m.file + "_over.csv," + set, "[BlockData]", m.file + "_block.csv"});
    // The list holds descriptor file names in the order of Maps().
    list.push_back(m.file + ".txt");

    // A chip sheet is drawn and saved for every map, so maps that share a sheet name write the
    // same file again.
    const int count = counts[m.chipSet];
    SaveOrDie(Sheet(count, chips[m.chipSet]), base + "/MapChip/" + m.sheet + ".png");
    // Each map adds one chip list line of set, sheet file, columns and rows. The rows use the same
    // rounding-up as Sheet.
    chipList.push_back(set + "," + m.sheet + ".png," + std::to_string(kSheetColumns) + "," +
                       std::to_string((count + kSheetColumns - 1) / kSheetColumns));
  }
  // Both lists are written only after every map succeeded, since any map error exits earlier.
  WriteTextFile(base + "/MapData/MapDataList.txt", list);
  WriteTextFile(base + "/MapChip/MapChipList.txt", chipList);
}

// ---------------------------------------------------------------------------
// Pictures.

Canvas Opaque(Canvas c) {
  // Takes the canvas by value, sets every pixel's alpha to 1 and keeps its colour, and returns the
  // modified copy.
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      Rgba p = c.Get(x, y);
      // Translucent strokes drawn onto empty areas become fully solid here.
      p.a = 1;
      c.Set(x, y, p);
    }
  return c;
}

// The notice at the back of the bookshop.
Canvas NoticePicture() {
  Canvas c(640, 480, Rgba::Hex(0xB38B5D));
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0xC9A27A), Rgba::Hex(0x8C6440));
  c.RadialGlow(320, 200, 330, Rgba::Hex(0xFFF1C8, 0.35f));
  c.FillRoundRect(110, 50, 420, 330, 10, Rgba::Hex(0x9C7048));
  c.FillRoundRect(122, 62, 396, 306, 6, Rgba::Hex(0xC69C6A));
  std::uint32_t s = 4242;
  // 260 small dark specks give the board a texture. The x offsets are 0 to 387 and the y offsets 0
  // to 297, so the specks stay inside the inner board at 122 to 518 and 62 to 368.
  for (int i = 0; i < 260; ++i) c.FillCircle(126 + Next(s) % 388, 66 + Next(s) % 298, 1.2f, Rgba::Hex(0x9C7048, 0.5f));
  // The paper, slightly turned by its pins.
  Canvas paper(300, 220, Rgba::Hex(0xFFFDF6));
  // A green band marks the top of the paper.
  paper.FillRect(0, 0, 300, 6, Rgba::Hex(0x2F5B4B));
  paper.Text("お手洗いについて", 150, 20, 26, Rgba::Hex(0x2F5B4B), "1p", 1, true);
  paper.Line(40, 60, 260, 60, 1.2f, Rgba::Hex(0x2F5B4B, 0.5f));
  paper.Text("店内のお手洗いは", 150, 78, 20, kInk, "1p", 1);
  paper.Text("従業員専用となっております。", 150, 106, 20, kInk, "1p", 1);
  paper.Text("駅のお手洗いをご利用ください。", 150, 140, 18, Rgba::Hex(0xA0403A), "1p", 1, true);
  paper.Text("本屋 しおり堂", 280, 186, 15, Rgba::Hex(0x6B6B6B), "1p", 2);
  // The shadow is drawn before the paper at the same position, so only its offset part shows.
  c.Draw(paper.WithShadow(6, 8, 0.35f), 170, 100);
  c.Draw(paper, 170, 100);
  // The pins sit 16 pixels in from the paper's top corners: the paper spans x 170 to 470, and the
  // pins are at 186 and 454. Each has a white highlight 2 pixels up and to the left.
  c.FillCircle(186, 112, 6, Rgba::Hex(0xC0392B));
  c.FillCircle(454, 112, 6, Rgba::Hex(0x3B5C8C));
  c.FillCircle(184, 110, 2, Rgba::Hex(0xFFFFFF, 0.7f));
  c.FillCircle(452, 110, 2, Rgba::Hex(0xFFFFFF, 0.7f));
  // Shelves at the edges.
  c.FillRect(0, 0, 70, 480, Rgba::Hex(0x6B4A35));
  // The shelf strips are drawn last, over the glow and gradient at both sides of the notice.
  c.FillRect(570, 0, 70, 480, Rgba::Hex(0x6B4A35));
  return Opaque(c);
}

// The band behind the one-line captions at the top left (place and time,
// or where to go): pictures are drawn without transparency, so it is a
// plain navy strip in the colours of the message windows.
Canvas CaptionBand() {
  Canvas c(320, 36, Rgba::Hex(0x16213A));
  c.VerticalGradient(0, 0, 320, 36, Rgba::Hex(0x22345A), Rgba::Hex(0x121C32));
  c.FillRect(0, 0, 320, 1, Rgba::Hex(0xC9D6EA, 0.7f));
  c.FillRect(0, 35, 320, 1, Rgba::Hex(0x0A1222));
  // The gold underline runs from x = 10 to 309 with alpha 0.6 × sin(i / 300 × π). That is 0 at
  // both ends and 0.6 at i = 150, so the line fades in and out.
  for (int i = 0; i < 300; ++i) c.Blend(10 + i, 33, kGold.WithAlpha(0.6f * std::sin(i / 300.0f * kPi)));
  return Opaque(c);
}

// The time-passing strip: 2240 pixels wide, it slides in from the right.
Canvas ElapsePicture() {
  Canvas c(2240, 480, Rgba::Hex(0x1B2A44));
  c.VerticalGradient(0, 0, 2240, 480, Rgba::Hex(0x2A3F63), Rgba::Hex(0x16213A));
  // A curtain edge at both ends.
  for (int i = 0; i < 40; ++i) {
    // Each curtain edge fades from alpha 0.6 at the outermost column to 0.015 at the 40th column
    // in.
    c.FillRect(static_cast<float>(i), 0, 1, 480, Rgba::Hex(0xC9D6EA, 0.6f * (1 - i / 40.0f)));
    c.FillRect(2239.0f - i, 0, 1, 480, Rgba::Hex(0xC9D6EA, 0.6f * (1 - i / 40.0f)));
  }
  // The rain area starts at x = 40 and is 2160 wide, which is the strip between the two curtain
  // edges.
  Rain(c, 2024, 900, 0.22f, 40, 0, 2160, 480);
  // Clocks whose hands move on along the strip.
  for (int i = 0; i < 5; ++i) {
    // Five clocks are spaced 380 pixels apart, from x = 360 to 1880. The middle one at 1120 is the
    // same x as the caption below it.
    const float cx = 360 + i * 380.0f, cy = 220;
    // Only the middle clock is drawn larger, with radius 96 instead of 54.
    const float r = i == 2 ? 96 : 54;
    c.FillCircle(cx, cy, r + 6, Rgba::Hex(0xE2B65C, 0.9f));
    c.FillCircle(cx, cy, r, kCream);
    for (int h = 0; h < 12; ++h) {
      // Ticks come every 30 degrees. Those at 12, 3, 6 and 9 (h % 3 == 0) are twice as thick.
      const float a = h * kPi / 6;
      c.Line(cx + std::sin(a) * r * 0.8f, cy - std::cos(a) * r * 0.8f, cx + std::sin(a) * r * 0.9f,
             cy - std::cos(a) * r * 0.9f, h % 3 ? 1.5f : 3.0f, kInk);
    }
    // Each clock is 10 minutes later than the one before. Clock i shows 2 o'clock plus i × 10
    // minutes. For example, i = 3 gives a minute hand at 180° and an hour hand at 2.5 / 12 × 360 =
    // 75°.
    const float minute = (i * 10) / 60.0f * 2 * kPi, hour = (2 + i * 10 / 60.0f) / 12 * 2 * kPi;
    // Hand width scales with the radius, so the large clock gets thicker hands.
    c.Line(cx, cy, cx + std::sin(hour) * r * 0.5f, cy - std::cos(hour) * r * 0.5f, r / 14, kInk);
    c.Line(cx, cy, cx + std::sin(minute) * r * 0.75f, cy - std::cos(minute) * r * 0.75f, r / 22, kInk);
    c.FillCircle(cx, cy, r / 12, Rgba::Hex(0xC2555E));
  }
  c.Text("―― しばらくして ――", 1120, 356, 34, kCream, "1p", 1, true);
  return Opaque(c);
}

// ---------------------------------------------------------------------------
// The urge gauge: a tall glass of iced tea that fills with the value, drawn
// into the gauge's 192 x 230 place (its inner box is the top 160 rows).

Canvas GaugeGlass(int level) {
  Canvas c(192, 230);
  // t is the level as a fraction of 100, clamped to 0..1. For example, level 50 gives 0.5.
  const float t = std::clamp(level / 100.0f, 0.0f, 1.0f);
  const float x0 = 58, x1 = 134, top = 22, bottom = 150;
  // The red glow is drawn only from level 80 up. Its alpha rises from 0.12 at 80 to 0.37 at 100.
  if (level >= 80) c.RadialGlow(96, 90, 80, Rgba::Hex(0xFF6A5A, 0.12f + 0.25f * (t - 0.8f) / 0.2f));
  // Glass body: slightly narrower at the foot.
  Points glass{{x0, top}, {x1, top}, {x1 - 6, bottom}, {x0 + 6, bottom}};
  // The glass is 76 pixels wide at the top and narrows by 6 pixels on each side towards the foot.
  c.FillPolygon(glass, Rgba::Hex(0xDDEBF5, 0.25f));
  // Tea.
  const float fill = bottom - 4 - (bottom - 4 - top - 6) * t;
  // Below half full the tea stays amber. Above that it mixes towards red with a factor of (t -
  // 0.5) × 2. For example, t = 0.75 gives 0.5.
  const Rgba tea = Rgba::Mix(Rgba::Hex(0xC7832E), Rgba::Hex(0xD0452E), std::max(0.0f, (t - 0.5f) * 2));
  // Level 0 draws no tea or ice, only the empty glass.
  if (level > 0) {
    // k0 is how far down the glass the surface sits, which sets how much the glass's taper narrows
    // it. For example, a surface at 87 gives (87 - 22) / 128 ≈ 0.51, about 3 pixels narrower on
    // each side.
    const float k0 = (fill - top) / (bottom - top);
    Points liquid{{x0 + 2 + 6 * k0, fill}, {x1 - 2 - 6 * k0, fill}, {x1 - 8, bottom - 4}, {x0 + 8, bottom - 4}};
    c.FillPolygon(liquid, tea.WithAlpha(0.88f));
    // The highlight band is 3 pixels tall and inset 1 pixel from each side of the surface.
    c.FillRect(x0 + 3 + 6 * k0, fill, (x1 - x0) - 6 - 12 * k0, 3, Rgba::Hex(0xFFE3B0, 0.55f));
    // Ice floating at the top of the tea.
    for (int i = 0; i < 2; ++i) {
      // Ice floats 4 pixels under the surface, but never lower than y = 128, so at low levels it
      // rests near the foot of the glass.
      const float ix = 74 + i * 22.0f, iy = std::min(fill + 4, bottom - 22);
      c.FillRoundRect(ix, iy, 16, 14, 3, Rgba::Hex(0xEAF4FA, 0.75f));
      c.StrokeRoundRect(ix, iy, 16, 14, 3, 1, Rgba::Hex(0xFFFFFF, 0.9f));
    }
  }
  // The straw and the glass outline with its shine.
  c.Line(112, top - 16, 104, bottom - 10, 4, Rgba::Hex(0xE25C5C));
  // A second segment bends the straw up and to the right above the rim.
  c.Line(112, top - 16, 124, top - 24, 4, Rgba::Hex(0xE25C5C));
  c.Line(x0, top, x0 + 6, bottom, 2, Rgba::Hex(0xFFFFFF, 0.85f));
  c.Line(x1, top, x1 - 6, bottom, 2, Rgba::Hex(0xFFFFFF, 0.85f));
  c.Line(x0 + 6, bottom, x1 - 6, bottom, 3, Rgba::Hex(0xFFFFFF, 0.85f));
  c.Line(x0 + 8, top + 8, x0 + 12, bottom - 12, 3, Rgba::Hex(0xFFFFFF, 0.35f));
  // Only a full gauge at level 100 gets the drop.
  if (level >= 100) {  // a drop running down the side
    c.FillCircle(x1 - 2, top + 16, 4, tea.WithAlpha(0.9f));
    c.FillPolygon({{x1 - 6, top + 14}, {x1 + 2, top + 14}, {x1 - 2, top + 4}}, tea.WithAlpha(0.9f));
  }
  return c;
}

// Animation frames of 160 x 192, drawn at (480, 160) over the panel.
Canvas ShiverStrip() {
  // Three 160 x 192 frames sit side by side, which gives the 3 frames listed for this strip.
  Canvas c(480, 192);
  for (int f = 0; f < 3; ++f) {
    // wob is -3, 0 and +3 across the frames, pulling the marks in or pushing them out.
    const float ox = f * 160.0f, wob = (f - 1) * 3.0f;
    for (int side = -1; side <= 1; side += 2) {
      // The marks sit 52 ± 3 pixels either side of the frame's centre. For example, frame 0 on the
      // left side gives 80 - 49 = 31.
      const float bx = ox + 80 + side * (52 + wob);
      // Each mark is a zigzag of two strokes, and three marks are stacked 16 pixels apart.
      for (int i = 0; i < 3; ++i) {
        const float y = 26 + i * 16.0f;
        c.Line(bx, y, bx + side * 8, y + 4, 2.2f, Rgba::Hex(0xFFB3A8, 0.95f));
        c.Line(bx + side * 8, y + 4, bx, y + 8, 2.2f, Rgba::Hex(0xFFB3A8, 0.95f));
      }
    }
    c.Text("ぶるっ", ox + 80 + wob, 0, 16, Rgba::Hex(0xFFD0C8), "1p", 1, true);
  }
  return c;
}

Canvas SparkleStrip() {
  Canvas c(640, 192);
  // Six sparkle spots share the same positions in every frame, and each frame is moved 160 pixels
  // further along.
  const float spots[][2] = {{34, 30}, {128, 22}, {30, 110}, {132, 96}, {80, 8}, {60, 140}};
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 6; ++i) {
      // The phase is staggered by 0.6 frames per spot and wraps with fmod, so the spots grow and
      // shrink out of step.
      const float phase = std::fmod((f + i * 0.6f) / 4.0f, 1.0f);
      // The radius goes from 3 to 10 with sin(phase × π). For example, f = 0 and i = 1 give phase
      // 0.15 and r ≈ 6.2.
      const float r = 3 + 7 * std::sin(phase * kPi);
      const float x = f * 160.0f + spots[i][0], y = spots[i][1];
      // Two thin diamonds, one vertical and one horizontal, cross to make a four-pointed star.
      c.FillPolygon({{x, y - r}, {x + r * 0.3f, y}, {x, y + r}, {x - r * 0.3f, y}}, Rgba::Hex(0xFFF3B0, 0.95f));
      c.FillPolygon({{x - r, y}, {x, y + r * 0.3f}, {x + r, y}, {x, y - r * 0.3f}}, Rgba::Hex(0xFFF3B0, 0.95f));
    }
  return c;
}

}  // namespace

// Registered under the group "sample", so it runs when that group is named or when no group is
// given. dataDir is the directory main received.
QV_ASSET_GENERATOR("sample", RainyAfternoonEpisodePictures) {
  namespace fs = std::filesystem;
  // The output directory sits beside the Data directory. For example, "game/Data" gives
  // "game/scenarios/RainyAfternoon". With a trailing slash, parent_path of "game/Data/" is
  // "game/Data", so the output lands inside it.
  const std::string root = (fs::path(dataDir).parent_path() / "scenarios" / "RainyAfternoon").string();
  const std::string base = root.empty() ? "scenarios/RainyAfternoon" : root;

  // The maps and their chip sheets are written first, and WriteMaps ends the run if any map fails
  // its checks.
  WriteMaps(base);

  SaveOrDie(CharaSheet(HinaLook()), base + "/Chara/Hina.png");
  SaveOrDie(CharaSheet(MasterLook()), base + "/Chara/Master.png");
  SaveOrDie(CharaSheet(ClerkLook()), base + "/Chara/Clerk.png");
  SaveOrDie(CharaSheet(AttendantLook()), base + "/Chara/Attendant.png");
  SaveOrDie(CatSheet(), base + "/Chara/Cat.png");
  const auto queue = QueueLooks();
  // Passengers are numbered from 1 in the order QueueLooks returns them.
  for (std::size_t i = 0; i < queue.size(); ++i)
    SaveOrDie(CharaSheet(queue[i]), base + "/Chara/Passenger" + std::to_string(i + 1) + ".png");

  const char* costumes[3] = {"Casual", "Hoodie", "Suit"};
  const char* expressions[4] = {"Calm", "Worried", "Happy", "Tense"};
  // Twelve face files are saved, each name joining a costume and an expression. For example, k = 2
  // and e = 1 give HinaSuitWorried.png.
  for (int k = 0; k < 3; ++k)
    for (int e = 0; e < 4; ++e) SaveOrDie(HinaFace(k, e), base + "/Face/Hina" + costumes[k] + expressions[e] + ".png");
  SaveOrDie(PersonFace(MasterLook(), true), base + "/Face/Master.png");
  SaveOrDie(PersonFace(ClerkLook(), false), base + "/Face/Clerk.png");
  SaveOrDie(PersonFace(AttendantLook(), false), base + "/Face/Attendant.png");

  // Pictures: the places without Hina, who is seen on the field.
  struct Picture {
    int id;
    const char* file;
  };
  const std::vector<Picture> pictures = {{1, "IcedTea.png"}, {2, "Shower.png"},   {3, "Notice.png"},
                                         {4, "Slope.png"},   {5, "Queue.png"},    {6, "Stairs.png"},
                                         {7, "Rainbow.png"}, {20, "Caption.png"}, {1000, "Elapse.png"}};
  // scenes is indexed by id - 1 for ids 1 to 7. The -1 at index 2 belongs to id 3, which
  // NoticePicture draws instead.
  const int scenes[] = {kCafe, kShower, -1, kShortcut, kWaiting, kStairs, kAfterRain};
  std::vector<std::string> list = {"// id,file: the episode's pictures (1000 is the time-passing strip)."};
  for (const Picture& p : pictures) {
    // Ids 3, 20 and 1000 are tested before scenes is used, so only ids 1 to 7 ever index it. A new
    // scene picture needs an entry here at position id - 1.
    Canvas picture = p.id == 3      ? NoticePicture()
                     : p.id == 20   ? CaptionBand()
                     : p.id == 1000 ? ElapsePicture()
                                    : DrawScene(scenes[p.id - 1], kCasual, false);
    SaveOrDie(picture, base + "/Picture/" + p.file);
    list.push_back(std::to_string(p.id) + "," + p.file);
  }
  WriteTextFile(base + "/Picture/PictureList.txt", list);

  // The gauge: a glass for every level in steps of 5, and two animations.
  const std::string gauge = base + "/StatusFile/ImageData/";
  std::vector<std::string> info = {"// The urge gauge: a glass of iced tea per level, and two animations.", "[Volume]"};
  // 21 glasses are saved, for levels 0, 5, ... 100, and each is listed under [Volume] with its
  // level.
  for (int level = 0; level <= 100; level += 5) {
    const std::string name = "Glass" + std::to_string(level) + ".png";
    SaveOrDie(GaugeGlass(level), gauge + name);
    info.push_back(std::to_string(level) + "," + name);
  }
  SaveOrDie(ShiverStrip(), gauge + "Shiver.png");
  SaveOrDie(SparkleStrip(), gauge + "Sparkle.png");
  info.push_back("[Animation]");
  // Each animation line gives an id, a file and a frame count that matches the strip's width: 480
  // / 160 = 3 and 640 / 160 = 4.
  info.push_back("1,Shiver.png,3");
  info.push_back("2,Sparkle.png,4");
  WriteTextFile(gauge + "StatusFileInfo.txt", info);
}

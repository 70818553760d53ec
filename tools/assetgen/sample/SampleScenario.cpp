// The sample scenario "雨宿りの午後" (A Rainy Afternoon): its catalogue card,
// section graph picture, captures, costume pictures and gallery photos, and
// its text files. Written to scenarios/RainyAfternoon beside the Data
// directory given to the tool (qv_assetgen Data sample); the archive under
// Data/ScenarioData is packed from that folder.
//
// Hina, a student, spends a rainy afternoon in town: too much iced tea at a
// café, a sudden shower, and the search for a restroom on the way to the
// station. Her urge gauge rises with the sections; the story stays light.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Canvas.h"
#include "SampleArt.h"

namespace sampleart {

bool drawHinaInScenes = true;

std::uint32_t Next(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// ---------------------------------------------------------------------------
// Hina. (cx, top) is the top of her hair; s scales a 100-pixel-wide figure.

void DrawHina(Canvas& c, float cx, float top, float s, int costume, int expression) {
  if (!drawHinaInScenes) return;
  auto P = [&](float x, float y) { return std::pair<float, float>{cx + x * s, top + y * s}; };
  // Hair behind the head and shoulders.
  c.FillEllipse(cx, top + 40 * s, 38 * s, 40 * s, kHair);
  c.FillPolygon({P(-38, 40), P(38, 40), P(42, 100), P(-42, 100)}, kHair);
  // Neck.
  c.FillRect(cx - 8 * s, top + 62 * s, 16 * s, 22 * s, kSkinShade);
  // Torso by costume.
  std::vector<std::pair<float, float>> torso{P(-16, 80), P(16, 80), P(46, 96), P(52, 170), P(-52, 170), P(-46, 96)};
  if (costume == kCasual) {
    c.FillPolygon(torso, Rgba::Hex(0x5E9C95));                                             // cardigan
    c.FillPolygon({P(-14, 80), P(14, 80), P(10, 170), P(-10, 170)}, Rgba::Hex(0xF7F1E6));  // blouse
    c.FillPolygon({P(-10, 80), P(0, 96), P(10, 80)}, kSkinShade);
    c.Line(cx - 12 * s, top + 82 * s, cx, top + 98 * s, 1.5f * s, Rgba::Hex(0xE4DACA));
    c.Line(cx + 12 * s, top + 82 * s, cx, top + 98 * s, 1.5f * s, Rgba::Hex(0xE4DACA));
    for (int i = 0; i < 3; ++i) c.FillCircle(cx, top + (112 + i * 18) * s, 1.8f * s, Rgba::Hex(0xD8CBB5));
  } else if (costume == kHoodie) {
    c.FillPolygon(torso, Rgba::Hex(0xD99BA6));
    // The hood around the neck.
    c.FillEllipse(cx, top + 86 * s, 30 * s, 12 * s, Rgba::Hex(0xC98693));
    c.FillEllipse(cx, top + 84 * s, 16 * s, 7 * s, kSkinShade);
    c.Line(cx - 7 * s, top + 92 * s, cx - 8 * s, top + 120 * s, 1.6f * s, kCream);
    c.Line(cx + 7 * s, top + 92 * s, cx + 8 * s, top + 120 * s, 1.6f * s, kCream);
    c.FillRoundRect(cx - 26 * s, top + 134 * s, 52 * s, 24 * s, 6 * s, Rgba::Hex(0xCB8B97));
  } else {
    c.FillPolygon(torso, Rgba::Hex(0x2C3550));
    c.FillPolygon({P(-13, 80), P(13, 80), P(0, 130)}, Rgba::Hex(0xFAFAFA));
    c.FillPolygon({P(-13, 80), P(-24, 92), P(-4, 134), P(0, 130)}, Rgba::Hex(0x3A4566));
    c.FillPolygon({P(13, 80), P(24, 92), P(4, 134), P(0, 130)}, Rgba::Hex(0x3A4566));
    c.FillCircle(cx, top + 146 * s, 2 * s, Rgba::Hex(0x1B2236));
  }
  // Head.
  c.FillEllipse(cx, top + 44 * s, 30 * s, 33 * s, kSkin);
  c.FillEllipse(cx - 29 * s, top + 48 * s, 5 * s, 7 * s, kSkin);
  c.FillEllipse(cx + 29 * s, top + 48 * s, 5 * s, 7 * s, kSkin);
  // Fringe.
  c.FillPolygon({P(-33, 38), P(-30, 18), P(-16, 6), P(4, 4), P(22, 9), P(33, 24), P(33, 40), P(26, 30), P(20, 36),
                 P(12, 26), P(2, 36), P(-8, 24), P(-18, 36), P(-26, 28)},
                kHair);
  c.Line(cx - 18 * s, top + 12 * s, cx + 8 * s, top + 8 * s, 2.5f * s, kHairLight.WithAlpha(0.8f));
  // A hair clip the colour of the costume accent.
  c.FillRoundRect(cx + 16 * s, top + 20 * s, 12 * s, 4 * s, 2 * s, kGold);
  // Face.
  const float eyeY = top + 50 * s;
  for (int side = -1; side <= 1; side += 2) {
    const float ex = cx + side * 12 * s;
    if (expression == kHappy) {
      c.Line(ex - 5 * s, eyeY + 1 * s, ex, eyeY - 3 * s, 2.0f * s, kInk);
      c.Line(ex, eyeY - 3 * s, ex + 5 * s, eyeY + 1 * s, 2.0f * s, kInk);
    } else {
      c.FillEllipse(ex, eyeY, 4.2f * s, 5.6f * s, kInk);
      c.FillEllipse(ex, eyeY + 1.5f * s, 3.0f * s, 3.2f * s, Rgba::Hex(0x6B4A5E));
      c.FillCircle(ex - 1.4f * s, eyeY - 2.2f * s, 1.4f * s, Rgba::Hex(0xFFFFFF));
    }
    // Brows: level, raised inwards when worried.
    const float inner = expression == kWorried || expression == kTense ? -5.5f : -3.5f;
    c.Line(ex - side * 6 * s, eyeY - 9 * s, ex + side * 5 * s, eyeY + (inner - 6) * s + 2 * s, 1.4f * s, kHair);
    c.FillEllipse(ex + side * 4 * s, eyeY + 9 * s, 5 * s, 2.4f * s,
                  kBlush.WithAlpha(expression == kTense ? 0.7f : 0.45f));
  }
  const float mouthY = top + 66 * s;
  if (expression == kHappy) {
    c.FillEllipse(cx, mouthY, 5 * s, 3.4f * s, Rgba::Hex(0xC2555E));
    c.FillRect(cx - 6 * s, mouthY - 4 * s, 12 * s, 4 * s, kSkin);
  } else if (expression == kWorried || expression == kTense) {
    // A small wavy line.
    for (int i = 0; i < 4; ++i)
      c.Line(cx + (-6 + i * 3) * s, mouthY + (i % 2 ? -1.0f : 1.0f) * s, cx + (-3 + i * 3) * s,
             mouthY + (i % 2 ? 1.0f : -1.0f) * s, 1.3f * s, kInk);
  } else {
    c.Line(cx - 3 * s, mouthY, cx + 3 * s, mouthY, 1.4f * s, kInk);
  }
  if (expression == kWorried || expression == kTense) {
    // A drop of sweat at the temple.
    const float dx = cx + 31 * s, dy = top + 28 * s;
    c.FillPolygon({{dx, dy - 6 * s}, {dx - 3.6f * s, dy + 1 * s}, {dx + 3.6f * s, dy + 1 * s}},
                  Rgba::Hex(0xBFE3F2, 0.95f));
    c.FillCircle(dx, dy + 1.5f * s, 3.6f * s, Rgba::Hex(0xBFE3F2, 0.95f));
  }
}

// ---------------------------------------------------------------------------
// Scenes, each drawn at 640 x 480.

void Rain(Canvas& c, std::uint32_t seed, int drops, float alpha, float x0, float y0, float w, float h) {
  std::uint32_t s = seed;
  for (int i = 0; i < drops; ++i) {
    float x = x0 + Next(s) % static_cast<int>(w), y = y0 + Next(s) % static_cast<int>(h);
    float len = 12 + Next(s) % 18;
    c.Line(x, y, x - len * 0.15f, y + len, 1.0f, Rgba::Hex(0xDDE8F5, alpha));
  }
}

void Window(Canvas& c, float x, float y, float w, float h, bool rainy) {
  c.FillRect(x - 8, y - 8, w + 16, h + 16, Rgba::Hex(0x6B4A35));
  if (rainy) {
    c.VerticalGradient(x, y, w, h, Rgba::Hex(0x8797AB), Rgba::Hex(0x5D6E84));
    // Blurred street beyond.
    c.FillRect(x, y + h * 0.62f, w, h * 0.38f, Rgba::Hex(0x45536A, 0.8f));
    for (int i = 0; i < 6; ++i) c.RadialGlow(x + w * (0.1f + i * 0.16f), y + h * 0.6f, 18, Rgba::Hex(0xF2C879, 0.5f));
    Rain(c, 17, 70, 0.45f, x, y, w, h);
  } else {
    c.VerticalGradient(x, y, w, h, Rgba::Hex(0x9CC6E8), Rgba::Hex(0xE8F1F4));
  }
  c.FillRect(x + w / 2 - 3, y, 6, h, Rgba::Hex(0x6B4A35));
  c.FillRect(x, y + h * 0.45f, w, 5, Rgba::Hex(0x6B4A35));
}

void Cafe(Canvas& c, int costume, int expression) {
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0xB9815A), Rgba::Hex(0x7C4D34));
  c.RadialGlow(470, 60, 220, Rgba::Hex(0xFFE0A8, 0.45f));
  Window(c, 300, 50, 300, 230, true);
  // Pendant lamp.
  c.Line(150, 0, 150, 70, 2, Rgba::Hex(0x3A2A20));
  c.FillPolygon({{120, 96}, {180, 96}, {165, 70}, {135, 70}}, Rgba::Hex(0x2F4B45));
  c.RadialGlow(150, 110, 90, Rgba::Hex(0xFFD58A, 0.55f));
  DrawHina(c, 200, 170, 1.55f, costume, expression);
  // Table with a tall iced tea.
  c.FillRect(0, 390, 640, 90, Rgba::Hex(0x5A3724));
  c.FillRect(0, 386, 640, 8, Rgba::Hex(0x8A5A3C));
  c.FillRoundRect(360, 300, 50, 90, 6, Rgba::Hex(0xC7732E, 0.85f));
  c.FillRoundRect(360, 300, 50, 18, 6, Rgba::Hex(0xF4E3C8, 0.6f));
  c.Line(392, 250, 385, 330, 4, Rgba::Hex(0xE25C5C));
  c.StrokeRoundRect(360, 298, 50, 92, 6, 2, Rgba::Hex(0xFFFFFF, 0.5f));
  c.FillRoundRect(440, 330, 60, 60, 8, Rgba::Hex(0xC7732E, 0.55f));  // the empty first glass
  c.StrokeRoundRect(440, 328, 60, 62, 8, 2, Rgba::Hex(0xFFFFFF, 0.4f));
}

void Street(Canvas& c, int costume, int expression, bool slope) {
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0x7E8DA2), Rgba::Hex(0x4C586B));
  std::uint32_t s = slope ? 55 : 66;
  for (int i = 0; i < 9; ++i) {
    float x = i * 80 - 20 + Next(s) % 20, h = 180 + Next(s) % 120;
    float base = slope ? 380 - i * 18 : 360;
    c.FillRect(x, base - h, 76, h, Rgba::Hex(0x5C6579).WithAlpha(0.9f));
    for (int wy = 0; wy < h - 30; wy += 34)
      for (int wx = 8; wx < 64; wx += 22)
        c.FillRect(x + wx, base - h + 14 + wy, 12, 18, Rgba::Hex(Next(s) % 3 ? 0x3E475A : 0xF1C77B, 0.85f));
  }
  // Road.
  if (slope) {
    c.FillPolygon({{0, 480}, {0, 390}, {640, 250}, {640, 480}}, Rgba::Hex(0x3A4150));
  } else {
    c.FillRect(0, 360, 640, 120, Rgba::Hex(0x3A4150));
    // Awnings of the shop front.
    for (int i = 0; i < 6; ++i)
      c.FillPolygon({{40.0f + i * 22, 150}, {62.0f + i * 22, 150}, {66.0f + i * 22, 190}, {36.0f + i * 22, 190}},
                    Rgba::Hex(i % 2 ? 0xF2EFE8 : 0xC25B4E));
  }
  // Puddles with reflected light.
  for (int i = 0; i < 4; ++i)
    c.FillEllipse(100 + i * 150, 440 - (slope ? i * 30 : 0), 60, 8, Rgba::Hex(0x9FB2CC, 0.35f));
  DrawHina(c, slope ? 300 : 150, slope ? 210 : 190, slope ? 1.1f : 1.3f, costume, expression);
  Rain(c, slope ? 9 : 10, 260, 0.5f);
}

void Bookshop(Canvas& c, int costume, int expression) {
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0xE9D2A8), Rgba::Hex(0xB38B5D));
  std::uint32_t s = 123;
  const std::uint32_t spines[] = {0x8C3B3B, 0x3B5C8C, 0x4E7A4A, 0xC9A24B, 0x6B4A7A, 0xD7C7A8, 0x2F4B45};
  for (int shelf = 0; shelf < 4; ++shelf) {
    float y = 40 + shelf * 105;
    c.FillRect(330, y + 86, 310, 10, Rgba::Hex(0x6B4A35));
    float x = 336;
    while (x < 630) {
      float w = 10 + Next(s) % 14, h = 60 + Next(s) % 24;
      c.FillRect(x, y + 86 - h, w - 1, h, Rgba::Hex(spines[Next(s) % 7]));
      c.FillRect(x + 2, y + 86 - h + 8, w - 5, 2, Rgba::Hex(0xF4EBD9, 0.5f));
      x += w;
    }
  }
  c.FillRect(316, 0, 14, 480, Rgba::Hex(0x6B4A35));
  c.RadialGlow(160, 100, 240, Rgba::Hex(0xFFF1C8, 0.5f));
  // A sign pointing to the back of the shop.
  c.FillRoundRect(40, 40, 150, 44, 6, Rgba::Hex(0x2F4B45));
  c.Text("お手洗い", 100, 50, 18, kCream, "1p", 1);
  c.Line(148, 62, 172, 62, 2.5f, kCream);
  c.Line(164, 55, 172, 62, 2.5f, kCream);
  c.Line(164, 69, 172, 62, 2.5f, kCream);
  DrawHina(c, 170, 180, 1.5f, costume, expression);
}

void Station(Canvas& c, int costume, int expression, bool queue) {
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0xDCE3EA), Rgba::Hex(0xA9B4C0));
  c.FillRect(0, 0, 640, 40, Rgba::Hex(0x59636F));
  for (int i = 0; i < 5; ++i) c.FillRect(30 + i * 130, 14, 90, 8, Rgba::Hex(0xF6F4EE, 0.9f));
  c.FillRect(0, 380, 640, 100, Rgba::Hex(0x8C949E));
  c.FillRect(0, 380, 640, 6, Rgba::Hex(0xE8C75A));
  // The sign and the long line in front of the door.
  c.FillRoundRect(390, 70, 200, 50, 6, Rgba::Hex(0x2C5F8A));
  c.Text("お手洗い", 490, 82, 22, Rgba::Hex(0xFFFFFF), "1p", 1);
  c.FillRect(440, 140, 110, 240, Rgba::Hex(0x6F7A86));
  c.FillRect(448, 148, 94, 232, Rgba::Hex(0x8E99A5));
  const int people = queue ? 7 : 5;
  for (int i = 0; i < people; ++i) {
    float x = 420 - i * 46, h = 150 + (i * 37) % 30;
    c.FillEllipse(x, 380 - h, 15, 17, Rgba::Hex(0x5B6470, 0.85f));
    c.FillRoundRect(x - 22, 392 - h, 44, h - 12, 14, Rgba::Hex(0x5B6470, 0.85f));
  }
  DrawHina(c, queue ? 150 : 120, queue ? 180 : 200, queue ? 1.45f : 1.25f, costume, expression);
}

void Stairs(Canvas& c, int costume, int expression) {
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0xF4EEE4), Rgba::Hex(0xD8CDBD));
  for (int i = 0; i < 12; ++i) {
    float y = 480 - i * 36, x = 120 + i * 30;
    c.FillRect(x, y - 36, 640 - x, 36, Rgba::Hex(i % 2 ? 0xC9BBA6 : 0xBFB09A));
    c.FillRect(x, y - 36, 640 - x, 4, Rgba::Hex(0xE9DFCF));
  }
  c.Line(100, 480, 480, 50, 5, Rgba::Hex(0x9C8466));
  c.RadialGlow(520, 40, 200, Rgba::Hex(0xFFF6D8, 0.7f));
  c.FillRoundRect(430, 40, 170, 40, 6, Rgba::Hex(0x7A2F3A));
  c.Text("3F お手洗い", 503, 49, 17, kCream, "1p", 1);
  c.Line(578, 50, 578, 72, 2.5f, kCream);
  c.Line(571, 57, 578, 50, 2.5f, kCream);
  c.Line(585, 57, 578, 50, 2.5f, kCream);
  DrawHina(c, 260, 190, 1.3f, costume, expression);
}

void AfterRain(Canvas& c, int costume, int expression) {
  c.VerticalGradient(0, 0, 640, 480, Rgba::Hex(0x8FC3EA), Rgba::Hex(0xF4E6CF));
  // Rainbow.
  const std::uint32_t bands[] = {0xE86A6A, 0xF0A35E, 0xF2D56B, 0x8FCB7A, 0x6FA8DC, 0x9A86C9};
  for (int i = 0; i < 6; ++i) c.StrokeCircle(420, 420, 300 - i * 9, 9, Rgba::Hex(bands[i], 0.32f));
  c.RadialGlow(560, 60, 160, Rgba::Hex(0xFFF8E0, 0.8f));
  // Wet street with reflections.
  c.FillRect(0, 380, 640, 100, Rgba::Hex(0x7D8898));
  for (int i = 0; i < 5; ++i) c.FillEllipse(80 + i * 130, 430, 50, 6, Rgba::Hex(0xDCEBF7, 0.55f));
  std::uint32_t s = 808;
  for (int i = 0; i < 7; ++i) {
    float x = i * 95 - 10, h = 120 + Next(s) % 100;
    c.FillRect(x, 380 - h, 88, h, Rgba::Hex(0xB9C3CF, 0.85f));
  }
  DrawHina(c, 220, 175, 1.5f, costume, expression);
  // The folded umbrella she carries.
  if (drawHinaInScenes) {
    c.Line(330, 300, 360, 460, 4, Rgba::Hex(0x3B5C8C));
    c.FillPolygon({{326, 300}, {338, 300}, {356, 420}, {344, 424}}, Rgba::Hex(0x4E74A8));
  }
}

Canvas DrawScene(int scene, int costume, bool withHina) {
  Canvas c(640, 480, Rgba{0, 0, 0, 1});
  drawHinaInScenes = withHina;
  switch (scene) {
    case kCafe: Cafe(c, costume, kCalm); break;
    case kShower: Street(c, costume, kCalm, false); break;
    case kBookshop: Bookshop(c, costume, kWorried); break;
    case kShortcut: Street(c, costume, kWorried, true); break;
    case kStationLine: Station(c, costume, kWorried, false); break;
    case kWaiting: Station(c, costume, kTense, true); break;
    case kStairs: Stairs(c, costume, kTense); break;
    default: AfterRain(c, costume, kHappy); break;
  }
  drawHinaInScenes = true;
  // Keep every picture fully opaque: they are drawn with and without alpha.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      Rgba p = c.Get(x, y);
      p.a = 1;
      c.Set(x, y, p);
    }
  return c;
}

// Box-filtered reduction of a region of `src` to w x h.
Canvas Reduce(const Canvas& src, float sx, float sy, float sw, float sh, int w, int h) {
  Canvas out(w, h, Rgba{0, 0, 0, 1});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>(sx + x * sw / w), x1 = std::max(x0 + 1, static_cast<int>(sx + (x + 1) * sw / w));
      int y0 = static_cast<int>(sy + y * sh / h), y1 = std::max(y0 + 1, static_cast<int>(sy + (y + 1) * sh / h));
      Rgba sum{0, 0, 0, 0};
      int n = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
          Rgba p = src.Get(xx, yy);
          sum.r += p.r, sum.g += p.g, sum.b += p.b, sum.a += p.a;
          ++n;
        }
      out.Set(x, y, {sum.r / n, sum.g / n, sum.b / n, sum.a / n});
    }
  return out;
}

// Crops the scene to the aspect of w x h around its centre and reduces it.
Canvas Fit(const Canvas& scene, int w, int h) {
  float aspect = static_cast<float>(w) / h;
  float sw = 640, sh = 640 / aspect;
  if (sh > 480) {
    sh = 480;
    sw = 480 * aspect;
  }
  return Reduce(scene, (640 - sw) / 2, (480 - sh) / 2, sw, sh, w, h);
}

// ---------------------------------------------------------------------------
// Text files: UTF-8 with a byte-order mark and CR LF line ends, as scenario
// files made on Windows are.

void WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  MakeParentDirs(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "\xEF\xBB\xBF";
  for (const auto& line : lines) out << line << "\r\n";
  if (!out) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::printf("  %s\n", path.c_str());
}

}  // namespace sampleart

namespace {
using namespace sampleart;

struct Section {
  int id, y, req0, req1;
  const char* title;
  int scene, hour, minute, percent;
};
// Positions are screen pixels: the graph picture stands at (66, 205) and a
// node's centre is 10 pixels in from its corner. Across, a node stands at its
// clock on the graph's time line: 13:30 at x 110, 3.6 pixels a minute.
constexpr int kTimeLineStartMinute = 13 * 60 + 30, kTimeLineStartX = 110;
constexpr float kPixelsPerMinute = 3.6f;
const Section kSections[] = {
    {0, 270, -1, -1, "カフェの窓辺\\nアイスティーをもう一杯", kCafe, 13, 30, 20},
    {1, 270, -1, -1, "にわか雨\\n駅まではまだ遠い", kShower, 14, 10, 40},
    {2, 235, 0, -1, "本屋で雨宿り\\n奥の貼り紙に気づく", kBookshop, 14, 20, 55},
    {3, 305, 1, -1, "駅への近道\\n坂道を小走りで", kShortcut, 14, 20, 60},
    {4, 270, 0, -1, "駅の長い列\\nお手洗いの前に人の波", kStationLine, 14, 50, 80},
    {5, 235, 0, 0, "列に並ぶ\\nあと五人……", kWaiting, 15, 5, 100},
    {6, 305, 0, 1, "デパートの階段\\n三階まで急いで", kStairs, 15, 0, 90},
    {7, 270, 0, 0, "雨上がり\\n虹の出た帰り道", kAfterRain, 15, 20, 5},
};
// The left edge of a node: its centre stands at its clock on the time line.
int NodeX(const Section& s) {
  const int minutes = s.hour * 60 + s.minute - kTimeLineStartMinute;
  return kTimeLineStartX + static_cast<int>(std::lround(minutes * kPixelsPerMinute)) - 10;
}
const char* const kCostumeFiles[3] = {"Casual", "Hoodie", "Suit"};
const char* const kCostumeNames[3] = {"私服", "パーカー", "スーツ"};
// The photos of each gallery page, one page per costume: a scene of every section.
constexpr int kPhotosPerPage = 8;

std::string Capture(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "cap%02d.png", id);
  return name;
}
}  // namespace

QV_ASSET_GENERATOR("sample", RainyAfternoon) {
  namespace fs = std::filesystem;
  const std::string root = (fs::path(dataDir).parent_path() / "scenarios" / "RainyAfternoon").string();
  const std::string base = root.empty() ? "scenarios/RainyAfternoon" : root;

  // Scenes with the first costume, for the card and the captures.
  std::vector<Canvas> scenes;
  for (int i = 0; i < kSceneCount; ++i) scenes.push_back(DrawScene(i, kCasual));

  {  // The catalogue card, 390 x 390: a picture, the title and the synopsis.
    Canvas c(390, 390, Rgba{0, 0, 0, 0});
    c.FillRoundRect(0, 0, 390, 390, 14, Rgba::Hex(0x0F192E));
    Canvas picture = Fit(scenes[kShower], 374, 250);
    // Round the picture's corners by drawing it inside the card.
    c.Draw(picture, 8, 8);
    c.VerticalGradient(8, 190, 374, 68, Rgba::Hex(0x0F192E, 0), Rgba::Hex(0x0F192E, 0.95f));
    c.StrokeRoundRect(0.5f, 0.5f, 389, 389, 14, 1.4f, Rgba::Hex(0xC9D6EA, 0.75f));
    c.Text("雨宿りの午後", 24, 250, 30, kCream, "1p", 0, true);
    c.Text("A Rainy Afternoon", 366, 262, 13, Rgba::Hex(0x5FB8B2), "1p", 2);
    for (int i = 0; i < 300; ++i) c.Blend(24 + i, 294, kGold.WithAlpha(0.7f * std::sin(i / 300.0f * kPi)));
    c.Text("にわか雨の午後。カフェで紅茶を飲みすぎた", 24, 304, 15, Rgba::Hex(0xDCE3EE));
    c.Text("陽菜は、駅までの道でお手洗いを探すことに。", 24, 326, 15, Rgba::Hex(0xDCE3EE));
    c.Text("陽菜  ・  セクション 8  ・  分岐 2", 24, 358, 13, kGold);
    SaveOrDie(c, base + "/ScenarioData/ScenarioImage.png");
  }

  {  // The picture behind the section graph, drawn at (66, 205): a time line
     // and the roads between the sections (node centres are 10 pixels in).
    Canvas c(508, 148, Rgba{0, 0, 0, 0});
    auto centre = [](int id) {
      return std::pair<float, float>{NodeX(kSections[id]) - 66 + 10.0f, kSections[id].y - 205 + 10.0f};
    };
    const int roads[][2] = {{0, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    for (const auto& r : roads) {
      auto [x0, y0] = centre(r[0]);
      auto [x1, y1] = centre(r[1]);
      c.Line(x0, y0, x1, y1, 3.0f, Rgba::Hex(0x0A1222, 0.6f));
      c.Line(x0, y0, x1, y1, 1.5f, Rgba::Hex(0xC9D6EA, 0.55f));
    }
    // Hour marks along the bottom, on the same time line as the nodes.
    const char* hours[] = {"13:30", "14:00", "14:30", "15:00", "15:30"};
    for (int i = 0; i < 5; ++i) {
      const float x = kTimeLineStartX - 66 + i * 30 * kPixelsPerMinute;
      c.Line(x, 124, x, 130, 1.0f, Rgba::Hex(0x7C93BD, 0.7f));
      c.Text(hours[i], x, 130, 11, Rgba::Hex(0x7C93BD), "1p", 1);
    }
    c.Line(20, 124, 488, 124, 1.0f, Rgba::Hex(0x7C93BD, 0.4f));
    SaveOrDie(c, base + "/ScenarioData/Branch.png");
  }

  for (const auto& s : kSections)
    SaveOrDie(Fit(scenes[s.scene], 104, 64), base + "/ScenarioData/Capture/" + Capture(s.id));

  for (int k = 0; k < 3; ++k) {
    // A costume picture, shown scaled into 54 x 80: Hina on a soft ground.
    Canvas c(108, 160, Rgba{0, 0, 0, 0});
    c.FillRoundRect(0, 0, 108, 160, 8, Rgba::Hex(0xE9E2D6));
    c.RadialGlow(54, 60, 80, Rgba::Hex(0xFFFFFF, 0.6f));
    DrawHina(c, 54, 8, 0.92f, k, kCalm);
    SaveOrDie(c, base + "/ScenarioData/Costume/" + kCostumeFiles[k] + ".png");
  }

  for (int page = 0; page < 3; ++page)
    for (int e = 0; e < kPhotosPerPage; ++e) {
      Canvas photo = DrawScene(kSections[e].scene, page);
      const std::string name = std::to_string(page) + "_" + std::to_string(e) + ".png";
      SaveOrDie(photo, base + "/Gallery/Photo/" + name);
      SaveOrDie(Fit(photo, 128, 84), base + "/Gallery/Thumbnail/" + name);
    }

  std::vector<std::string> info = {"// 雨宿りの午後: the sample scenario of Quillvarn.",
                                   "[ScenarioID]",
                                   "0",
                                   "[ScenarioName]",
                                   "雨宿りの午後",
                                   "[Version]",
                                   "1,0,0",
                                   "[CharaName]",
                                   "陽菜",
                                   "[ToiletType]",
                                   "OSHIKKO",
                                   "[Synopsis]",
                                   "にわか雨の午後、カフェで紅茶を飲みすぎた陽菜は、駅までの道でお手洗いを探すことに。",
                                   "[CostumeList]"};
  for (int k = 0; k < 3; ++k)
    info.push_back(std::to_string(k) + "," + kCostumeNames[k] + ",ScenarioData/Costume/" + kCostumeFiles[k] + ".png");
  info.push_back("[BranchDepth]");
  info.push_back("2");
  info.push_back("[GallaryData]");
  for (int page = 0; page < 3; ++page)
    for (int e = 0; e < kPhotosPerPage; ++e) {
      const std::string name = std::to_string(page) + "_" + std::to_string(e) + ".png";
      info.push_back(std::to_string(page) + "," + std::to_string(e) + ",Gallery/Thumbnail/" + name + ",Gallery/Photo/" +
                     name);
    }
  WriteTextFile(base + "/ScenarioInfo.txt", info);

  std::vector<std::string> nodes = {"// id,x,y,{choice 1},{choice 2},title,capture,hour,minute,percent",
                                    "// Choice 1: wait in the bookshop (0) or run to the station (1).",
                                    "// Choice 2: queue at the station (0) or climb to the store's third floor (1)."};
  for (const auto& s : kSections) {
    char line[512];
    std::snprintf(line, sizeof line, "%d,%d,%d,{%d},{%d},%s,%s,%d,%d,%d", s.id, NodeX(s), s.y, s.req0, s.req1, s.title,
                  Capture(s.id).c_str(), s.hour, s.minute, s.percent);
    nodes.push_back(line);
  }
  WriteTextFile(base + "/ScenarioData/NodeData.txt", nodes);
}

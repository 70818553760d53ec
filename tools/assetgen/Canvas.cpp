/*
 * Implements a floating-point RGBA canvas. Each shape routine scans a padded bounding box, works
 * out how much of each pixel the shape covers (from a distance to its edge or from a sample
 * count), and passes that coverage to Blend, which composites with straight alpha. Text is
 * rasterised by SDL_ttf, and only its alpha is used as coverage. Fonts are opened once per face,
 * weight and size and kept in a static cache. SavePng converts to 8-bit RGBA through SDL_image,
 * and SaveOrDie adds directory creation, logging and exit on failure.
 */
#include "Canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace {
float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Signed distance from (px, py) to a rounded rectangle (negative inside).
float RoundRectDistance(float px, float py, float x, float y, float w, float h, float r) {
  float cx = x + w / 2, cy = y + h / 2;
  // q is how far the point lies past the rectangle shrunk by r on each side. The positive parts
  // give the distance to a corner arc, and the negative part gives the distance to the nearest
  // edge. For a 10x10 box at the origin with r 2 and point (5,5): q is (-3,-3), so the result is
  // -3 - 2 = -5.
  float qx = std::fabs(px - cx) - (w / 2 - r);
  float qy = std::fabs(py - cy) - (h / 2 - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

std::string FontPath(const std::string& face, bool bold) {
  const char* dir = "/usr/share/fonts/opentype/mplus/";
  // Only "1m" selects the monospaced Code files; any other face string falls back to the
  // proportional ones.
  if (face == "1m") return std::string(dir) + (bold ? "Mplus1Code-Bold.otf" : "Mplus1Code-Medium.otf");
  return std::string(dir) + (bold ? "Mplus1-Bold.otf" : "Mplus1-Medium.otf");
}

TTF_Font* OpenFont(const std::string& face, int size, bool bold) {
  static std::map<std::string, TTF_Font*> cache;
  if (!TTF_WasInit()) TTF_Init();
  // The key joins face, an optional "b" and the size, for example "1pb36".
  std::string key = face + (bold ? "b" : "") + std::to_string(size);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(FontPath(face, bold).c_str(), size);
  if (!font) {
    std::fprintf(stderr, "assetgen: cannot open font %s: %s\n", FontPath(face, bold).c_str(), TTF_GetError());
    // A missing font ends the whole tool with status 1 instead of drawing text-less images.
    std::exit(1);
  }
  cache[key] = font;
  return font;
}
}  // namespace

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill) {}

void Canvas::Blend(int x, int y, const Rgba& c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Coverage scales the source alpha, and writes outside the canvas are silently dropped.
  float a = Clamp01(c.a * coverage);
  if (a <= 0) return;
  Rgba& d = pixels_[static_cast<std::size_t>(y) * width_ + x];
  float outA = a + d.a * (1 - a);
  // Guards the division below.
  if (outA <= 0) {
    d = {0, 0, 0, 0};
    return;
  }
  // Colours are weighted by alpha and divided by the new alpha, so stored colours stay
  // unpremultiplied. With half alpha over an opaque pixel, the result is an even mix; over a
  // transparent pixel, it is the source colour.
  d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
  d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
  d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
  d.a = outA;
}

Rgba Canvas::Get(int x, int y) const {
  // Reads outside the canvas return transparent black.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Canvas::Set(int x, int y, const Rgba& c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
}

void Canvas::Clear(const Rgba& c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Canvas::FillRect(float x, float y, float w, float h, const Rgba& c) {
  for (int py = std::max(0, static_cast<int>(std::floor(y)));
       py < std::min(height_, static_cast<int>(std::ceil(y + h))); ++py)
    for (int px = std::max(0, static_cast<int>(std::floor(x)));
         px < std::min(width_, static_cast<int>(std::ceil(x + w))); ++px) {
      // Coverage is the pixel's overlap with the rectangle in x times its overlap in y. For x 1.25
      // and w 2, pixel 1 gets 0.75, pixel 2 gets 1 and pixel 3 gets 0.25.
      float cx = Clamp01(std::min(px + 1.0f, x + w) - std::max(static_cast<float>(px), x));
      float cy = Clamp01(std::min(py + 1.0f, y + h) - std::max(static_cast<float>(py), y));
      Blend(px, py, c, cx * cy);
    }
}

void Canvas::FillRoundRect(float x, float y, float w, float h, float radius, const Rgba& c) {
  FillRoundRectGradient(x, y, w, h, radius, c, c);
}

void Canvas::FillRoundRectGradient(float x, float y, float w, float h, float radius, const Rgba& top,
                                   const Rgba& bottom) {
  // Capping at half the shorter side keeps the shrunk inner box from having negative size. At the
  // cap, the short ends become semicircles.
  radius = std::min(radius, std::min(w, h) / 2);
  // The box is padded one pixel before and two after so the anti-aliased fringe is reached.
  for (int py = std::max(0, static_cast<int>(y) - 1); py < std::min(height_, static_cast<int>(y + h) + 2); ++py) {
    // The colour is taken at the row's pixel centre, clamped, so fringe rows use the end colours.
    // A height of 1 or less uses top throughout.
    Rgba c = Rgba::Mix(top, bottom, h > 1 ? Clamp01((py + 0.5f - y) / h) : 0);
    for (int px = std::max(0, static_cast<int>(x) - 1); px < std::min(width_, static_cast<int>(x + w) + 2); ++px) {
      float d = RoundRectDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius);
      // 0.5 - d gives full coverage half a pixel inside the edge and none half a pixel outside, a
      // one-pixel ramp.
      Blend(px, py, c, Clamp01(0.5f - d));
    }
  }
}

void Canvas::StrokeRoundRect(float x, float y, float w, float h, float radius, float thickness, const Rgba& c) {
  radius = std::min(radius, std::min(w, h) / 2);
  for (int py = std::max(0, static_cast<int>(y) - 2); py < std::min(height_, static_cast<int>(y + h) + 3); ++py)
    for (int px = std::max(0, static_cast<int>(x) - 2); px < std::min(width_, static_cast<int>(x + w) + 3); ++px) {
      float d = RoundRectDistance(px + 0.5f, py + 0.5f, x, y, w, h, radius);
      // A band of `thickness` just inside the edge.
      float band = std::fabs(d + thickness / 2) - thickness / 2;
      Blend(px, py, c, Clamp01(0.5f - band));
    }
}

void Canvas::FillCircle(float cx, float cy, float r, const Rgba& c) { FillEllipse(cx, cy, r, r, c); }

void Canvas::StrokeCircle(float cx, float cy, float r, float thickness, const Rgba& c) {
  for (int py = std::max(0, static_cast<int>(cy - r - thickness) - 1);
       py < std::min(height_, static_cast<int>(cy + r + thickness) + 2); ++py)
    for (int px = std::max(0, static_cast<int>(cx - r - thickness) - 1);
         px < std::min(width_, static_cast<int>(cx + r + thickness) + 2); ++px) {
      float d = std::hypot(px + 0.5f - cx, py + 0.5f - cy) - r;
      // Unlike StrokeRoundRect, this ring straddles radius r, reaching thickness/2 both inside and
      // outside it.
      Blend(px, py, c, Clamp01(0.5f - (std::fabs(d) - thickness / 2)));
    }
}

void Canvas::FillEllipse(float cx, float cy, float rx, float ry, const Rgba& c) {
  for (int py = std::max(0, static_cast<int>(cy - ry) - 1); py < std::min(height_, static_cast<int>(cy + ry) + 2); ++py)
    for (int px = std::max(0, static_cast<int>(cx - rx) - 1); px < std::min(width_, static_cast<int>(cx + rx) + 2);
         ++px) {
      // In these normalised coordinates the ellipse is at len 1. The scaled distance is exact for
      // circles and an approximation when rx and ry differ.
      float nx = (px + 0.5f - cx) / rx, ny = (py + 0.5f - cy) / ry;
      float len = std::sqrt(nx * nx + ny * ny);
      // Approximate distance in pixels along the smaller radius.
      float d = (len - 1) * std::min(rx, ry);
      Blend(px, py, c, Clamp01(0.5f - d));
    }
}

void Canvas::Line(float x0, float y0, float x1, float y1, float thickness, const Rgba& c) {
  float minx = std::min(x0, x1) - thickness, maxx = std::max(x0, x1) + thickness;
  float miny = std::min(y0, y1) - thickness, maxy = std::max(y0, y1) + thickness;
  float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  for (int py = std::max(0, static_cast<int>(miny)); py < std::min(height_, static_cast<int>(maxy) + 1); ++py)
    for (int px = std::max(0, static_cast<int>(minx)); px < std::min(width_, static_cast<int>(maxx) + 1); ++px) {
      float qx = px + 0.5f - x0, qy = py + 0.5f - y0;
      // t projects the pixel centre onto the segment, clamped to its ends, so the line gets round
      // caps. A zero-length line draws a dot at (x0, y0).
      float t = len2 > 0 ? Clamp01((qx * dx + qy * dy) / len2) : 0;
      float d = std::hypot(qx - t * dx, qy - t * dy) - thickness / 2;
      Blend(px, py, c, Clamp01(0.5f - d));
    }
}

void Canvas::FillPolygon(const std::vector<std::pair<float, float>>& pts, const Rgba& c) {
  // Fewer than three points draw nothing.
  if (pts.size() < 3) return;
  float minx = pts[0].first, maxx = minx, miny = pts[0].second, maxy = miny;
  for (auto& p : pts) {
    minx = std::min(minx, p.first);
    maxx = std::max(maxx, p.first);
    miny = std::min(miny, p.second);
    maxy = std::max(maxy, p.second);
  }
  auto inside = [&](float x, float y) {
    bool in = false;
    // j trails i, so the last pass tests the closing edge from the last point to the first. Each
    // edge crossed by a ray to the right toggles the result. Horizontal edges fail the straddle
    // test, so the division never sees yj == yi.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      auto [xi, yi] = pts[i];
      auto [xj, yj] = pts[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  for (int py = std::max(0, static_cast<int>(miny)); py < std::min(height_, static_cast<int>(maxy) + 1); ++py)
    for (int px = std::max(0, static_cast<int>(minx)); px < std::min(width_, static_cast<int>(maxx) + 1); ++px) {
      int hits = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += inside(px + (sx + 0.5f) / 4, py + (sy + 0.5f) / 4);
      Blend(px, py, c, hits / 16.0f);
    }
}

void Canvas::VerticalGradient(float x, float y, float w, float h, const Rgba& top, const Rgba& bottom) {
  for (int py = std::max(0, static_cast<int>(y)); py < std::min(height_, static_cast<int>(y + h)); ++py) {
    // The mix runs from the first row to the last. With y 0 and h 5, t is 0, 0.25, 0.5, 0.75 and
    // 1. Coordinates are truncated, so edges are hard, not anti-aliased.
    Rgba c = Rgba::Mix(top, bottom, h > 1 ? (py - y) / (h - 1) : 0);
    for (int px = std::max(0, static_cast<int>(x)); px < std::min(width_, static_cast<int>(x + w)); ++px)
      Blend(px, py, c);
  }
}

void Canvas::RadialGlow(float cx, float cy, float radius, const Rgba& centre) {
  for (int py = std::max(0, static_cast<int>(cy - radius)); py < std::min(height_, static_cast<int>(cy + radius) + 1);
       ++py)
    for (int px = std::max(0, static_cast<int>(cx - radius)); px < std::min(width_, static_cast<int>(cx + radius) + 1);
         ++px) {
      // Coverage falls linearly to zero at radius, then is squared: halfway out gives a quarter of
      // the centre's alpha.
      float t = Clamp01(1 - std::hypot(px + 0.5f - cx, py + 0.5f - cy) / radius);
      Blend(px, py, centre, t * t);
    }
}

void Canvas::Grain(float amount, std::uint32_t seed) {
  // This is xorshift32. A zero state would stay zero, so a seed of 0 is replaced by 1.
  std::uint32_t s = seed ? seed : 1;
  for (auto& p : pixels_) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The low 16 bits are mapped to -0.5..0.5 and scaled. The same offset goes to r, g and b, so
    // the noise is grey and alpha is unchanged.
    float n = ((s & 0xFFFF) / 65535.0f - 0.5f) * amount;
    p.r = Clamp01(p.r + n);
    p.g = Clamp01(p.g + n);
    p.b = Clamp01(p.b + n);
  }
}

void Canvas::Text(const std::string& utf8, float x, float y, int pixelSize, const Rgba& c, const std::string& face,
                  int align, bool bold) {
  if (utf8.empty()) return;
  TTF_Font* font = OpenFont(face, pixelSize, bold);
  // The text is rendered in white so that only the alpha byte (the top byte of ARGB8888) matters.
  // That byte becomes coverage for c.
  SDL_Color white{255, 255, 255, 255};
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, utf8.c_str(), white);
  if (!rendered) return;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  // align 1 moves left by half the rendered width, and align 2 by the whole width. Any other value
  // keeps x as the left edge.
  int left = static_cast<int>(std::lround(x)) - (align == 1 ? s->w / 2 : align == 2 ? s->w : 0);
  int top = static_cast<int>(std::lround(y));
  for (int py = 0; py < s->h; ++py) {
    auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) + py * s->pitch);
    for (int px = 0; px < s->w; ++px) Blend(left + px, top + py, c, (row[px] >> 24) / 255.0f);
  }
  SDL_FreeSurface(s);
}

int Canvas::TextWidth(const std::string& utf8, int pixelSize, const std::string& face) {
  int w = 0, h = 0;
  // This measures the regular weight only, whatever weight Text draws with.
  TTF_SizeUTF8(OpenFont(face, pixelSize, false), utf8.c_str(), &w, &h);
  return w;
}

void Canvas::Draw(const Canvas& other, int x, int y, float opacity) {
  for (int py = 0; py < other.height_; ++py)
    for (int px = 0; px < other.width_; ++px) {
      Rgba c = other.Get(px, py);
      // The source alpha is multiplied by opacity. Pixels that land outside this canvas are
      // clipped by Blend.
      Blend(x + px, y + py, c, opacity);
    }
}

Canvas Canvas::WithShadow(int offset, int blur, float opacity) const {
  // The result has this canvas' size, so the part of the shadow pushed past the edges is lost.
  Canvas out(width_, height_);
  // Box-blurred alpha, shifted by offset, in black.
  std::vector<float> alpha(pixels_.size());
  for (std::size_t i = 0; i < pixels_.size(); ++i) alpha[i] = pixels_[i].a;
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      float sum = 0;
      int n = 0;
      for (int dy = -blur; dy <= blur; ++dy)
        for (int dx = -blur; dx <= blur; ++dx) {
          // Reading at -offset moves the shadow down and right.
          int sx = x - offset + dx, sy = y - offset + dy;
          if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_) sum += alpha[sy * width_ + sx];
          // n also counts samples outside the canvas, which add zero alpha, so the shadow fades
          // toward the borders. With blur 1, each pixel averages 9 samples.
          ++n;
        }
      out.Set(x, y, {0, 0, 0, sum / n * opacity});
    }
  // The original is composited over its own shadow.
  out.Draw(*this, 0, 0);
  return out;
}

bool Canvas::SavePng(const std::string& path) const {
  // On a little-endian host this format stores bytes as R, G, B, A, which is the order the loop
  // writes.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ABGR8888);
  if (!s) return false;
  for (int y = 0; y < height_; ++y) {
    auto* row = reinterpret_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < width_; ++x) {
      const Rgba& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
      // Channels are clamped and then rounded, so 0.5 becomes 128.
      row[x * 4 + 0] = static_cast<std::uint8_t>(std::lround(Clamp01(p.r) * 255));
      row[x * 4 + 1] = static_cast<std::uint8_t>(std::lround(Clamp01(p.g) * 255));
      row[x * 4 + 2] = static_cast<std::uint8_t>(std::lround(Clamp01(p.b) * 255));
      row[x * 4 + 3] = static_cast<std::uint8_t>(std::lround(Clamp01(p.a) * 255));
    }
  }
  // IMG_SavePNG returns 0 on success.
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

void MakeParentDirs(const std::string& path) {
  std::filesystem::path p(path);
  // A bare file name has no parent, so nothing is created. create_directories throws if it fails.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
}

void SaveOrDie(const Canvas& canvas, const std::string& path) {
  MakeParentDirs(path);
  if (!canvas.SavePng(path)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  // Logs each written file indented, for example "  path (240x80)".
  std::printf("  %s (%dx%d)\n", path.c_str(), canvas.Width(), canvas.Height());
}

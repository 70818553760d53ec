// An RGBA canvas with anti-aliased shapes, gradients and text, written as PNG.
// Everything is computed in floating point from fixed inputs, so the same
// source always gives the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;  // 0..1, straight (not premultiplied)
  static Rgba Hex(std::uint32_t rgb, float alpha = 1.0f) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
  }
  Rgba WithAlpha(float alpha) const { return {r, g, b, alpha}; }
  static Rgba Mix(const Rgba& x, const Rgba& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
};

class Canvas {
 public:
  Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Source-over blending of one pixel with coverage 0..1.
  void Blend(int x, int y, const Rgba& c, float coverage = 1.0f);
  Rgba Get(int x, int y) const;
  void Set(int x, int y, const Rgba& c);

  void Clear(const Rgba& c);
  void FillRect(float x, float y, float w, float h, const Rgba& c);
  // Rounded rectangle, anti-aliased edges; `shade` may vary the colour by position.
  void FillRoundRect(float x, float y, float w, float h, float radius, const Rgba& c);
  void FillRoundRectGradient(float x, float y, float w, float h, float radius, const Rgba& top, const Rgba& bottom);
  void StrokeRoundRect(float x, float y, float w, float h, float radius, float thickness, const Rgba& c);
  void FillCircle(float cx, float cy, float r, const Rgba& c);
  void StrokeCircle(float cx, float cy, float r, float thickness, const Rgba& c);
  void FillEllipse(float cx, float cy, float rx, float ry, const Rgba& c);
  void Line(float x0, float y0, float x1, float y1, float thickness, const Rgba& c);
  // A convex or concave polygon, filled by the even-odd rule with 4x4 supersampling.
  void FillPolygon(const std::vector<std::pair<float, float>>& points, const Rgba& c);
  void VerticalGradient(float x, float y, float w, float h, const Rgba& top, const Rgba& bottom);
  void RadialGlow(float cx, float cy, float radius, const Rgba& centre);
  // Deterministic speckle noise (seeded) to keep large flat areas from banding.
  void Grain(float amount, std::uint32_t seed);

  // Text with one of the two M+ faces ("1p" proportional, "1m" monospaced);
  // (x, y) is the top-left of the text box. align: 0 left, 1 centre, 2 right of x.
  void Text(const std::string& utf8, float x, float y, int pixelSize, const Rgba& c, const std::string& face = "1p",
            int align = 0, bool bold = false);
  int TextWidth(const std::string& utf8, int pixelSize, const std::string& face = "1p");

  // Draws another canvas at (x, y) with an opacity.
  void Draw(const Canvas& other, int x, int y, float opacity = 1.0f);
  // A soft drop shadow of the canvas' alpha (blurred box) drawn under it.
  Canvas WithShadow(int offset, int blur, float opacity) const;

  bool SavePng(const std::string& path) const;

 private:
  int width_, height_;
  std::vector<Rgba> pixels_;
};

// Registers one generator group ("core", "ui", "screens", ...).
using AssetGeneratorFn = void (*)(const std::string& dataDir);
struct AssetGeneratorRegistration {
  AssetGeneratorRegistration(const char* group, const char* name, AssetGeneratorFn fn);
};
#define QV_ASSET_GENERATOR(group, name)                                      \
  static void name(const std::string& dataDir);                              \
  static AssetGeneratorRegistration name##_registration(group, #name, name); \
  static void name(const std::string& dataDir)

// Makes the parent directories of a file path.
void MakeParentDirs(const std::string& path);
// Writes and logs one file; aborts the tool on failure.
void SaveOrDie(const Canvas& canvas, const std::string& path);

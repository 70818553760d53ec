// The drawing shared by the sample scenario's catalogue pictures and its
// episode: the palette, Hina in her three costumes, the eight scenes, and the
// scenario's text files (UTF-8 with a byte-order mark and CR LF line ends).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Canvas.h"

namespace sampleart {

inline constexpr float kPi = 3.14159265f;
inline const Rgba kCream = Rgba::Hex(0xF4EBD9);
inline const Rgba kGold = Rgba::Hex(0xE2B65C);
inline const Rgba kInk = Rgba::Hex(0x2B2230);
inline const Rgba kSkin = Rgba::Hex(0xF6D9C6);
inline const Rgba kSkinShade = Rgba::Hex(0xE8BFA8);
inline const Rgba kHair = Rgba::Hex(0x4B2F2B);
inline const Rgba kHairLight = Rgba::Hex(0x6E4A3F);
inline const Rgba kBlush = Rgba::Hex(0xF29A9A);

enum Costume { kCasual = 0, kHoodie = 1, kSuit = 2 };
enum Expression { kCalm = 0, kWorried = 1, kHappy = 2, kTense = 3 };
enum Scene { kCafe, kShower, kBookshop, kShortcut, kStationLine, kWaiting, kStairs, kAfterRain, kSceneCount };

// A small deterministic generator (linear congruential).
std::uint32_t Next(std::uint32_t& s);

// Hina; (cx, top) is the top of her hair and s scales a 100-pixel-wide figure.
void DrawHina(Canvas& c, float cx, float top, float s, int costume, int expression);
// Slanted rain streaks over a rectangle.
void Rain(Canvas& c, std::uint32_t seed, int drops, float alpha, float x0 = 0, float y0 = 0, float w = 640,
          float h = 480);
// A wooden window frame with a rainy (or clear) view.
void Window(Canvas& c, float x, float y, float w, float h, bool rainy);

// One of the eight scenes at 640 x 480, fully opaque; without Hina the scene
// is the place alone (the episode's pictures).
Canvas DrawScene(int scene, int costume, bool withHina = true);
// Box-filtered reduction of a region of `src` to w x h.
Canvas Reduce(const Canvas& src, float sx, float sy, float sw, float sh, int w, int h);
// Crops the scene to the aspect of w x h around its centre and reduces it.
Canvas Fit(const Canvas& scene, int w, int h);

// Writes a scenario text file: UTF-8 with a byte-order mark, CR LF line ends.
void WriteTextFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace sampleart

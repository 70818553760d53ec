// The look shared by the system's images: the palette of dark-navy panels with
// thin warm-gold and cream accents, and the small pieces every window is drawn
// with (gold rules, dark inset wells).
#pragma once

#include <string>

#include "Canvas.h"

namespace style {

inline const Rgba kPanelTop = Rgba::Hex(0x1F3257);
inline const Rgba kPanelBottom = Rgba::Hex(0x0F192E);
inline const Rgba kBorder = Rgba::Hex(0xC9D6EA);
inline const Rgba kInnerLine = Rgba::Hex(0x7C93BD);
inline const Rgba kGold = Rgba::Hex(0xE2B65C);
inline const Rgba kCream = Rgba::Hex(0xF4EBD9);
inline const Rgba kTeal = Rgba::Hex(0x5FB8B2);
inline const Rgba kShade = Rgba::Hex(0x050912);
inline constexpr float kPi = 3.14159265f;

// "<dataDir>/SystemFiles/<name>".
std::string SystemPath(const std::string& dataDir, const std::string& name);

// A horizontal gold rule of w pixels whose ends fade out.
void Rule(Canvas& c, float x, float y, float w, float alpha = 0.75f);

// A dark inset well (picture frames, information areas) with a faint line.
void Inset(Canvas& c, float x, float y, float w, float h, float radius, float alpha = 0.55f);

}  // namespace style

// Queries over what the headless platform recorded (draws and sounds), shared
// by the tests of every layer from the platform up.
#pragma once

#include <string>
#include <vector>

#include "platform/Headless.h"

namespace qvtest {

// The text draws of the records kept since the last ClearDraws, in order.
inline std::vector<headless::DrawRecord> TextDraws() {
  std::vector<headless::DrawRecord> out;
  for (const auto& d : headless::Draws())
    if (d.kind == headless::DrawRecord::Text) out.push_back(d);
  return out;
}

// The image draws (plain or stretched) of one handle since the last ClearDraws.
inline std::vector<headless::DrawRecord> DrawsOf(int handle) {
  std::vector<headless::DrawRecord> out;
  for (const auto& d : headless::Draws())
    if ((d.kind == headless::DrawRecord::Image || d.kind == headless::DrawRecord::Stretched) && d.handle == handle)
      out.push_back(d);
  return out;
}

// The last draw of exactly this text since the last ClearDraws, or null.
inline const headless::DrawRecord* TextDraw(const std::string& text) {
  const auto& draws = headless::Draws();
  for (auto it = draws.rbegin(); it != draws.rend(); ++it)
    if (it->kind == headless::DrawRecord::Text && it->text == text) return &*it;
  return nullptr;
}

// Sounds started since the last ClearSounds, in order.
inline std::vector<int> StartedSounds() {
  std::vector<int> out;
  for (const auto& r : headless::Sounds())
    if (r.kind == headless::SoundRecord::Start) out.push_back(r.handle);
  return out;
}

// The sound records of one kind since the last ClearSounds, in order.
inline std::vector<headless::SoundRecord> SoundsOf(headless::SoundRecord::Kind kind) {
  std::vector<headless::SoundRecord> out;
  for (const auto& r : headless::Sounds())
    if (r.kind == kind) out.push_back(r);
  return out;
}

}  // namespace qvtest

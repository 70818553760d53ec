// Queries over what the headless platform recorded, shared by the tests of
// every subsystem.
#pragma once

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

}  // namespace qvtest

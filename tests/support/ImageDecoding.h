// Scoped settings of the image decoders for tests that play episodes.
#pragma once

#include <cstddef>

#include "platform/Headless.h"

namespace qvtest {

// The decoders begin nothing new while it lives: what the episode draws
// then is decoded there unless it was decoded before.
struct DecodersHeld {
  DecodersHeld() { headless::HoldImageDecodes(true); }
  ~DecodersHeld() { headless::HoldImageDecodes(false); }
  DecodersHeld(const DecodersHeld&) = delete;
  DecodersHeld& operator=(const DecodersHeld&) = delete;
};

// Restores the default budget of held pixels after a test that set its own.
struct Budget {
  explicit Budget(std::size_t bytes) { headless::SetImageBudget(bytes); }
  ~Budget() { headless::SetImageBudget(0); }
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;
};

}  // namespace qvtest

// A headless platform for one test of the layers above the platform: enables
// the headless mode, starts the platform, and resets the program-wide objects
// (ResetProgramState) before and after, so tests stay independent of each other.
#pragma once

#include "shell/ScreenGlobals.h"

namespace qvtest {

class HeadlessPlatformGuard {
 public:
  HeadlessPlatformGuard();
  ~HeadlessPlatformGuard();
  HeadlessPlatformGuard(const HeadlessPlatformGuard&) = delete;
  HeadlessPlatformGuard& operator=(const HeadlessPlatformGuard&) = delete;
};

}  // namespace qvtest

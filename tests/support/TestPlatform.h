// A headless platform for one test: enables the headless mode, starts the
// platform, and resets the program-wide objects before and after, so tests stay
// independent of each other.
#pragma once

class HeadlessPlatformGuard {
 public:
  HeadlessPlatformGuard();
  ~HeadlessPlatformGuard();
  HeadlessPlatformGuard(const HeadlessPlatformGuard&) = delete;
  HeadlessPlatformGuard& operator=(const HeadlessPlatformGuard&) = delete;
};

// Resets every program-wide single object (keyboard, fonts, fade, music,
// persistent values, field manager, script state, ...). Each subsystem adds
// its reset here when it adds such an object.
void ResetProgramState();

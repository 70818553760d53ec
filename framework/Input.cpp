/*
 * Keeps the per-frame key snapshot and the shared latch, and answers the pressed-once and held
 * tests from them.
 */
#include "framework/Input.h"

#include <cstring>

unsigned char keyState[kKeyCount] = {};
unsigned char keyLatch[kKeyCount] = {};

bool KeyTriggered(int key) {
  if (key < 0 || key >= kKeyCount) return false;
  if (keyState[key] == 0) {
    keyLatch[key] = 1;
    return false;
  }
  if (keyLatch[key] == 1) {
    // Clearing the latch makes every later test during this press, from any caller, return false.
    keyLatch[key] = 0;
    return true;
  }
  return false;
}

bool KeyHeld(int key) { return key >= 0 && key < kKeyCount && keyState[key] == 1; }

void ResetInput() {
  std::memset(keyState, 0, sizeof keyState);
  std::memset(keyLatch, 0, sizeof keyLatch);
}

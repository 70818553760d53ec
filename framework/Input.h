// The keyboard snapshot of the frame and the one edge latch that every screen,
// window and script command shares, so that one press acts once everywhere.
#pragma once

#include "platform/Keys.h"

constexpr int kKeyCount = 256;

// Filled once per frame by the frame loop (1 = down), read by everyone else.
extern unsigned char keyState[kKeyCount];
// One released-latch per key: set while the key is seen up, consumed by the
// first test that then sees it down.
extern unsigned char keyLatch[kKeyCount];

// True once per press: on the first test that sees the key down after a test
// saw it up. A key held since the program started does not act until it has
// been released once. Keys outside 0..255 never fire.
bool KeyTriggered(int key);

// The held test (walking, fast-forward, skipping the logo); no latch involved.
bool KeyHeld(int key);

// Both arrays back to all zero (start-up state; used by tests).
void ResetInput();

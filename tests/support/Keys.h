// The keyboard of a frame as the tests set it, in place of the platform's
// snapshot: keyState (1 = down) and the released-latch of each key
// (framework/Input.h). Every test writes keys through these.
#pragma once

#include <initializer_list>

#include "framework/Input.h"

namespace qvtest {

// One key down or up; the other keys and every latch stay as they are.
inline void SetKeyState(int key, bool down) { keyState[key] = down ? 1 : 0; }

// Every key up; the latches stay.
inline void ReleaseKeys() {
  for (int i = 0; i < kKeyCount; ++i) keyState[i] = 0;
}

// These keys down and every other key up; the latches stay (a key held from
// an earlier frame does not act again).
inline void HoldKeys(std::initializer_list<int> down) {
  ReleaseKeys();
  for (int k : down) keyState[k] = 1;
}

// As if the key had been seen up before: its next press acts.
inline void LatchKey(int key) { keyLatch[key] = 1; }

// These keys pressed afresh (down, their latches set as if they had been seen
// up before) and every other key up.
inline void Press(std::initializer_list<int> keys) {
  ReleaseKeys();
  for (int k : keys) {
    keyState[k] = 1;
    LatchKey(k);
  }
}

}  // namespace qvtest

// Frames run on a state as the frame loop runs them.
#pragma once

#include "framework/StateBase.h"
#include "support/Keys.h"

namespace qvtest {

// One frame as the loop runs a state; returns the key it answers.
inline int RunFrame(StateBase& s) {
  s.Update();
  s.Draw();
  s.PostDraw();
  s.EndFrame();
  return s.NextState();
}

// Runs frames with no key down until the state answers something else than
// `stay` or `limit` frames have run; returns the frames run.
inline int RunUntilLeaves(StateBase& s, int stay, int limit, int* answered = nullptr) {
  ReleaseKeys();
  for (int n = 1; n <= limit; ++n) {
    int key = RunFrame(s);
    if (key != stay) {
      if (answered) *answered = key;
      return n;
    }
  }
  return limit;
}

}  // namespace qvtest

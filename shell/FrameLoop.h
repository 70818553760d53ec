// The paced 60-frames-per-second loop, split into one frame step and a pacer
// so that tests can drive it frame by frame.
#pragma once

#include "framework/StateBase.h"

// Schedules pass k after an anchor at anchor + k x 1000 / 60 ms (integer
// arithmetic) and re-anchors on the first pass and every 60th, so a late frame
// is made up by the following frames of its window and lateness left at the
// end of a window is dropped.
//
// A pass that was busy (everything but its pacing sleep, from the end of the
// pass before) for longer than kStallMs is no late frame but a stall: a call
// that blocked the loop, such as a message box waiting for the user. Making it
// up would run the following frames back to back and skip what they show (a
// fade-in after the box), so the pacer re-anchors at the end of that pass
// instead, and the frames after it run at 60 per second from there.
class FramePacer {
 public:
  static constexpr int kStallMs = 250;

  // Milliseconds to sleep before the states run, given the clock now (<= 0:
  // no sleep). The caller sleeps exactly that long.
  int WaitBefore(int now);
  // After the states have run, with the clock read then.
  void AfterStates(int now);

  int Anchor() const { return anchor_; }
  int FrameInWindow() const { return frameInWindow_; }

 private:
  int anchor_ = 0;
  int frameInWindow_ = 0;
  int lastEnd_ = 0;      // the clock at the end of the pass before
  int busyBefore_ = 0;   // ms of this pass before its sleep
  int statesStart_ = 0;  // the clock when this pass's sleep ended
};

class FrameLoop {
 public:
  enum class Step {
    Continue,  // present the frame and go on
    Quit,      // the title asked to quit: saved and ended; return 0
    Leave,     // the window closed or the keyboard failed: ended at once, unsaved
  };

  // `top` holds 1000, 2000 and 3000; `first` runs first and gets no OnEnter.
  FrameLoop(StateTable& top, StateBase* first) : top_(top), current_(first) {}

  // One pass of the loop up to (not including) the present.
  Step RunFrame();
  // Presents once, then runs passes and presents each until an exit. Returns
  // WinMain's result for that exit. Every exit ends the program (EndProgram):
  // the platform is shut down when it returns.
  int Run();

  StateBase* Current() const { return current_; }
  const FramePacer& Pacer() const { return pacer_; }

 private:
  // The way out when the window closes, the platform asks to end, or the
  // keyboard or the present fails.
  Step Leave();

  StateTable& top_;
  StateBase* current_;
  FramePacer pacer_;
};

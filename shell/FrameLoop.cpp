#include "shell/FrameLoop.h"

#include "framework/Input.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "platform/Platform.h"
#include "shell/StartUp.h"

namespace {
// Milliseconds from `from` to `to` on the 31-bit clock, right across its wrap.
int Elapsed(int from, int to) {
  return static_cast<int>((static_cast<unsigned>(to) - static_cast<unsigned>(from)) & 0x7FFFFFFFu);
}
}  // namespace

int FramePacer::WaitBefore(int now) {
  // Unsigned arithmetic wraps where the signed sum would overflow; the result
  // is meaningless only across the 31-bit clock's wrap, as in any 32-bit sum.
  int wait = static_cast<int>(static_cast<unsigned>(anchor_) + static_cast<unsigned>(frameInWindow_ * 1000 / 60) -
                              static_cast<unsigned>(now));
  busyBefore_ = Elapsed(lastEnd_, now);
  statesStart_ =
      wait > 0 ? static_cast<int>((static_cast<unsigned>(now) + static_cast<unsigned>(wait)) & 0x7FFFFFFFu) : now;
  return wait;
}

void FramePacer::AfterStates(int now) {
  const bool stalled = static_cast<long long>(busyBefore_) + Elapsed(statesStart_, now) > kStallMs;
  if (frameInWindow_ == 0 || frameInWindow_ == 60 || stalled) {
    frameInWindow_ = 0;
    anchor_ = now;
  }
  frameInWindow_ += 1;
  lastEnd_ = now;
}

FrameLoop::Step FrameLoop::RunFrame() {
  if (PumpMessages() != 0) return Leave();
  if (ReadKeyboardState(keyState) != 0) return Leave();
  ClearDrawTarget(nullptr);

  int wait = pacer_.WaitBefore(MillisecondClock());
  if (wait > 0) Sleep(wait);

  current_->Update();
  current_->Draw();
  current_->PostDraw();
  current_->EndFrame();
  int key = current_->NextState();
  // Only 1000, 2000 and 3000 reach this level; a key the table does not hold
  // keeps the current state.
  if (StateBase* next = top_.Find(key); next && next != current_) {
    current_ = next;
    current_->OnEnter();
  }

  pacer_.AfterStates(MillisecondClock());

  if (quitRequested) {
    SavePersistentValuesAtQuit();
    EndProgram();
    return Step::Quit;
  }
  return Step::Continue;
}

FrameLoop::Step FrameLoop::Leave() {
  // Nothing is saved on this way out: each change of the progress was saved
  // when it was made. What the program holds is released all the same, in
  // the same order as at a quit, while pictures may still be read and decoded
  // and music sound.
  EndProgram();
  return Step::Leave;
}

int FrameLoop::Run() {
  if (PresentFrame() != 0) {
    Leave();
    return 0;
  }
  while (true) {
    Step step = RunFrame();
    if (step == Step::Quit) return 0;
    if (step == Step::Leave) return 0;
    if (PresentFrame() != 0) {
      Leave();
      return 0;
    }
  }
}

#include "shell/FrameLoop.h"

#include "framework/Input.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "platform/Platform.h"

int FramePacer::WaitBefore(int now) const {
  // Unsigned arithmetic wraps where the signed sum would overflow; the result
  // is meaningless only across the 31-bit clock's wrap, as in any 32-bit sum.
  return static_cast<int>(static_cast<unsigned>(anchor_) + static_cast<unsigned>(frameInWindow_ * 1000 / 60) -
                          static_cast<unsigned>(now));
}

void FramePacer::AfterStates(int now) {
  if (frameInWindow_ == 0) {
    anchor_ = now;
  } else if (frameInWindow_ == 60) {
    frameInWindow_ = 0;
    anchor_ = now;
  }
  frameInWindow_ += 1;
}

FrameLoop::Step FrameLoop::RunFrame() {
  if (PumpMessages() != 0) return Step::Leave;
  if (ReadKeyboardState(keyState) != 0) return Step::Leave;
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
    SavePersistentValues();
    ShutdownPlatform();
    return Step::Quit;
  }
  return Step::Continue;
}

int FrameLoop::Run() {
  if (PresentFrame() != 0) return 0;
  while (true) {
    Step step = RunFrame();
    if (step == Step::Quit) return 0;
    if (step == Step::Leave) return 0;
    if (PresentFrame() != 0) return 0;
  }
}

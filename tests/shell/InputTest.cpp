#include <gtest/gtest.h>

#include "shell/ShellTestUtil.h"
#include "support/TestPlatform.h"
#include "platform/Headless.h"
#include "framework/Input.h"

using shelltest::SetFrameKeys;

TEST(KeyLatch, HeldKeyActsOnceAndAgainOnlyAfterRelease) {
  HeadlessPlatformGuard guard;
  SetFrameKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));  // seen up: the latch is set
  std::vector<bool> fired;
  for (int frame = 0; frame < 5; ++frame) {
    SetFrameKeys({key::Return});
    fired.push_back(KeyTriggered(key::Return));
  }
  EXPECT_EQ(fired, (std::vector<bool>{true, false, false, false, false}));
  SetFrameKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));
  SetFrameKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));
}

TEST(KeyLatch, KeyDownAtStartActsOnlyAfterItWasSeenUp) {
  HeadlessPlatformGuard guard;
  SetFrameKeys({key::Return});
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(KeyTriggered(key::Return));
  SetFrameKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));
  SetFrameKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));
}

TEST(KeyLatch, ConsumerThatDidNotRunWhileKeyWasUpMissesThePress) {
  // Return pressed on one screen, released and pressed again while a screen
  // that does not test Return runs: the next tester sees no press.
  HeadlessPlatformGuard guard;
  SetFrameKeys({});
  KeyTriggered(key::Return);
  SetFrameKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));  // first screen acts
  SetFrameKeys({});                          // released: nobody tests
  SetFrameKeys({key::Return});               // pressed again: nobody tests
  EXPECT_FALSE(KeyTriggered(key::Return));   // the new screen tests while held
  SetFrameKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));
  SetFrameKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));
}

TEST(KeyLatch, OnePressIsSharedByAllConsumers) {
  HeadlessPlatformGuard guard;
  SetFrameKeys({});
  KeyTriggered(key::Escape);
  SetFrameKeys({key::Escape});
  EXPECT_TRUE(KeyTriggered(key::Escape));   // consumer A
  EXPECT_FALSE(KeyTriggered(key::Escape));  // consumer B, same frame
  SetFrameKeys({key::Escape});
  EXPECT_FALSE(KeyTriggered(key::Escape));  // next frame
}

TEST(KeyLatch, DownAndUpInTheSameFrameBothAct) {
  HeadlessPlatformGuard guard;
  SetFrameKeys({});
  KeyTriggered(key::Down);
  KeyTriggered(key::Up);
  SetFrameKeys({key::Down, key::Up});
  EXPECT_TRUE(KeyTriggered(key::Down));
  EXPECT_TRUE(KeyTriggered(key::Up));
}

TEST(KeyLatch, HeldTestAndKeysOutOfRange) {
  HeadlessPlatformGuard guard;
  SetFrameKeys({key::LeftShift});
  EXPECT_TRUE(KeyHeld(key::LeftShift));
  EXPECT_TRUE(KeyHeld(key::LeftShift));
  EXPECT_FALSE(KeyHeld(key::Return));
  EXPECT_FALSE(KeyTriggered(-1));
  EXPECT_FALSE(KeyTriggered(256));
  EXPECT_FALSE(KeyHeld(1000));
}

TEST(KeyLatch, FrameLoopSnapshotFeedsTheLatch) {
  // The frame loop reads the platform's keyboard into keyState.
  HeadlessPlatformGuard guard;
  headless::ReleaseAllKeys();
  ReadKeyboardState(keyState);
  EXPECT_FALSE(KeyTriggered(key::Return));
  headless::SetKey(key::Return, true);
  ReadKeyboardState(keyState);
  EXPECT_TRUE(KeyTriggered(key::Return));
}

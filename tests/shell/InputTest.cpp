#include <gtest/gtest.h>

#include "framework/Input.h"
#include "platform/Headless.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using qvtest::HoldKeys;

TEST(KeyLatch, HeldKeyActsOnceAndAgainOnlyAfterRelease) {
  qvtest::HeadlessPlatformGuard guard;
  HoldKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));  // seen up: the latch is set
  std::vector<bool> fired;
  for (int frame = 0; frame < 5; ++frame) {
    HoldKeys({key::Return});
    fired.push_back(KeyTriggered(key::Return));
  }
  EXPECT_EQ(fired, (std::vector<bool>{true, false, false, false, false}));
  HoldKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));
  HoldKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));
}

TEST(KeyLatch, KeyDownAtStartActsOnlyAfterItWasSeenUp) {
  qvtest::HeadlessPlatformGuard guard;
  HoldKeys({key::Return});
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(KeyTriggered(key::Return));
  HoldKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));
  HoldKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));
}

TEST(KeyLatch, ConsumerThatDidNotRunWhileKeyWasUpMissesThePress) {
  // Return pressed on one screen, released and pressed again while a screen
  // that does not test Return runs: the next tester sees no press.
  qvtest::HeadlessPlatformGuard guard;
  HoldKeys({});
  KeyTriggered(key::Return);
  HoldKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));   // first screen acts
  HoldKeys({});                             // released: nobody tests
  HoldKeys({key::Return});                  // pressed again: nobody tests
  EXPECT_FALSE(KeyTriggered(key::Return));  // the new screen tests while held
  HoldKeys({});
  EXPECT_FALSE(KeyTriggered(key::Return));
  HoldKeys({key::Return});
  EXPECT_TRUE(KeyTriggered(key::Return));
}

TEST(KeyLatch, OnePressIsSharedByAllConsumers) {
  qvtest::HeadlessPlatformGuard guard;
  HoldKeys({});
  KeyTriggered(key::Escape);
  HoldKeys({key::Escape});
  EXPECT_TRUE(KeyTriggered(key::Escape));   // consumer A
  EXPECT_FALSE(KeyTriggered(key::Escape));  // consumer B, same frame
  HoldKeys({key::Escape});
  EXPECT_FALSE(KeyTriggered(key::Escape));  // next frame
}

TEST(KeyLatch, DownAndUpInTheSameFrameBothAct) {
  qvtest::HeadlessPlatformGuard guard;
  HoldKeys({});
  KeyTriggered(key::Down);
  KeyTriggered(key::Up);
  HoldKeys({key::Down, key::Up});
  EXPECT_TRUE(KeyTriggered(key::Down));
  EXPECT_TRUE(KeyTriggered(key::Up));
}

TEST(KeyLatch, HeldTestAndKeysOutOfRange) {
  qvtest::HeadlessPlatformGuard guard;
  HoldKeys({key::LeftShift});
  EXPECT_TRUE(KeyHeld(key::LeftShift));
  EXPECT_TRUE(KeyHeld(key::LeftShift));
  EXPECT_FALSE(KeyHeld(key::Return));
  EXPECT_FALSE(KeyTriggered(-1));
  EXPECT_FALSE(KeyTriggered(256));
  EXPECT_FALSE(KeyHeld(1000));
}

TEST(KeyLatch, FrameLoopSnapshotFeedsTheLatch) {
  // The frame loop reads the platform's keyboard into keyState.
  qvtest::HeadlessPlatformGuard guard;
  headless::ReleaseAllKeys();
  ReadKeyboardState(keyState);
  EXPECT_FALSE(KeyTriggered(key::Return));
  headless::SetKey(key::Return, true);
  ReadKeyboardState(keyState);
  EXPECT_TRUE(KeyTriggered(key::Return));
}

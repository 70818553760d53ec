// The frame pacer's schedule and the keyed state machine's routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/CompositeState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "shell/FrameLoop.h"
#include "shell/GameState.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

// Runs the pacer against a fake clock: each pass first spends before[pass] ms
// (the present of the pass before, the messages), sleeps as told, then its
// states take work[pass] ms. Returns the clock at which each pass's states ran.
std::vector<int> Simulate(int passes, int startClock, const std::vector<int>& work,
                          const std::vector<int>& before = {}) {
  FramePacer pacer;
  int now = startClock;
  std::vector<int> starts;
  for (int pass = 0; pass < passes; ++pass) {
    now += pass < static_cast<int>(before.size()) ? before[pass] : 0;
    int wait = pacer.WaitBefore(now);
    if (wait > 0) now += wait;
    starts.push_back(now);
    now += pass < static_cast<int>(work.size()) ? work[pass] : 0;
    pacer.AfterStates(now);
  }
  return starts;
}

TEST(FramePacer, FollowsAnchorPlusKTimesSixtieth) {
  std::vector<int> starts = Simulate(61, 5000, {});
  EXPECT_EQ(starts[0], 5000);  // the first pass does not wait; its end is the anchor
  for (int k = 1; k <= 60; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(starts[k], 5000 + k * 1000 / 60);
  }
  EXPECT_EQ(starts[1], 5016);
  EXPECT_EQ(starts[2], 5033);
  EXPECT_EQ(starts[60], 6000);
}

TEST(FramePacer, ReanchorsEverySixtyFramesAndDropsLeftoverLateness) {
  // Pass 60 of the first window takes 100 ms: the next window starts from the
  // clock after it, not from the old schedule.
  std::vector<int> work(200, 0);
  work[60] = 100;
  std::vector<int> starts = Simulate(130, 0, work);
  int anchor = starts[60] + 100;
  for (int k = 1; k <= 60; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(starts[60 + k], anchor + k * 1000 / 60);
  }
}

TEST(FramePacer, FortyMillisecondFrameIsMadeUpByTheFollowingFrames) {
  std::vector<int> work(100, 0);
  work[10] = 40;  // pass 10 starts at 166 and ends at 206
  std::vector<int> starts = Simulate(20, 0, work);
  EXPECT_EQ(starts[10], 166);
  // Passes 11 and 12 (due 183 and 200) start at once; pass 13 is due at 216.
  EXPECT_EQ(starts[11], 206);
  EXPECT_EQ(starts[12], 206);
  EXPECT_EQ(starts[13], 216);
  EXPECT_EQ(starts[14], 233);
}

TEST(FramePacer, APassThatBlockedForLongIsNotMadeUpButPacingResumesAfterIt) {
  // Pass 10 (due at 166) is held up, in its states (a message box waiting for
  // the user) or before them (the present of the pass before). Up to the stall
  // limit it is a late frame that the following frames make up; beyond it the
  // following frames are paced from its end, each waiting for its slot.
  const int limit = FramePacer::kStallMs;
  struct Case {
    const char* name;
    int inStates, beforeStates;
    bool paced;  // re-anchored at the end of pass 10
  } cases[] = {
      {"a box that blocks for three seconds", 3000, 0, true},
      {"a present that blocks for three seconds", 0, 3000, true},
      {"just over the limit, split before and in the states", limit - 100, 101, true},
      {"just over the limit", limit + 1, 0, true},
      {"at the limit: a late frame", limit, 0, false},
      {"a 40 ms frame", 40, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> work(100, 0), before(100, 0);
    work[10] = c.inStates;
    before[10] = c.beforeStates;
    std::vector<int> starts = Simulate(80, 0, work, before);
    EXPECT_EQ(starts[9], 150);
    EXPECT_EQ(starts[10], std::max(166, 150 + c.beforeStates));
    const int end = starts[10] + c.inStates;
    for (int k = 1; k <= 60; ++k) {
      SCOPED_TRACE(k);
      if (c.paced) {
        EXPECT_EQ(starts[10 + k], end + k * 1000 / 60);
      } else {
        // The old schedule: no pass before its slot, none waits once late.
        EXPECT_EQ(starts[10 + k], std::max(end, (10 + k) * 1000 / 60));
        if (10 + k == 60) break;  // the window's end re-anchors
      }
    }
  }
}

TEST(FramePacer, SlowMachineSleepsOnlyRightAfterEachAnchor) {
  // Every pass takes 30 ms: only the first pass after each anchor sleeps (it is
  // due 16 ms after it); the rest of each window runs late without sleeping.
  FramePacer pacer;
  int now = 0;
  for (int pass = 0; pass < 125; ++pass) {
    SCOPED_TRACE(pass);
    int wait = pacer.WaitBefore(now);
    int inWindow = pass == 0 ? 0 : (pass - 1) % 60 + 1;
    if (inWindow == 1) {
      EXPECT_EQ(wait, 16);
    } else {
      EXPECT_LE(wait, 0);
    }
    if (wait > 0) now += wait;
    now += 30;
    pacer.AfterStates(now);
  }
  EXPECT_EQ(pacer.FrameInWindow(), 5);  // re-anchored after passes 0, 60 and 120
}

// A top-level state run by the frame loop: a callback on each Update and on
// entry, and the key it answers.
struct Scripted : StateBase {
  explicit Scripted(int key) : key(key) {}
  void Update() override {
    if (onUpdate) onUpdate();
  }
  void Draw() override {}
  void PostDraw() override {}
  int NextState() override { return key; }
  void EndFrame() override {}
  void OnEnter() override {
    if (onEnter) onEnter();
  }
  int key;
  std::function<void()> onUpdate, onEnter;
};

TEST(FrameLoopPacing, AfterASaveFailureBoxTheFadeInRunsAtSixtyFramesPerSecond) {
  // A viewing ends in its 20th frame; its save fails (there is no save folder)
  // and the box about it keeps the user for three seconds. The next screen
  // fades in over 16 frames, which must show one frame per slot after the box,
  // not all at once to make up the time the box took.
  qvtest::HeadlessPlatformGuard platform;
  qvtest::Scratch dir{"qv_pacing"};
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  headless::SetMessageBoxWait(3000);

  StateTable top;
  auto viewing = std::make_unique<Scripted>(3000);
  auto next = std::make_unique<Scripted>(2000);
  Scripted* v = viewing.get();
  int frames = 0, boxEnd = -1;
  std::vector<int> fadeSteps;  // the clock at each step of the fade-in
  v->onUpdate = [&] {
    if (++frames < 20) return;
    persistentValues[0] |= 1;
    EXPECT_FALSE(SavePersistentValues());
    boxEnd = MillisecondClock();
    screenFade.brightness = 0;
    v->key = 2000;
  };
  next->onEnter = [] {
    screenFade.brightness = 0;
    StartScreenFade(true, 16);
  };
  next->onUpdate = [&] {
    if (!screenFade.active) return;
    StepScreenFade();
    fadeSteps.push_back(MillisecondClock());
  };
  top.Add(3000, std::move(viewing));
  top.Add(2000, std::move(next));
  FrameLoop loop(top, v);
  for (int pass = 0; pass < 60; ++pass) ASSERT_EQ(loop.RunFrame(), FrameLoop::Step::Continue);
  std::filesystem::current_path(previous);

  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  ASSERT_GE(boxEnd, 3000);
  ASSERT_EQ(fadeSteps.size(), 16u);
  EXPECT_EQ(screenFade.brightness, 255);
  // Pass k after the box's pass runs in its slot, boxEnd + k x 1000 / 60.
  for (int k = 1; k <= 16; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(fadeSteps[k - 1], boxEnd + k * 1000 / 60);
  }
}

// A state that records the calls it gets and answers a scripted key.
struct Recorder : StateBase {
  Recorder(std::string name, std::vector<std::string>& log, int key) : name(std::move(name)), log(log), key(key) {}
  void Update() override { log.push_back(name + ".Update"); }
  void Draw() override { log.push_back(name + ".Draw"); }
  void PostDraw() override { log.push_back(name + ".PostDraw"); }
  int NextState() override {
    log.push_back(name + ".NextState");
    return key;
  }
  void EndFrame() override { log.push_back(name + ".EndFrame"); }
  void OnEnter() override { log.push_back(name + ".OnEnter"); }
  std::string name;
  std::vector<std::string>& log;
  int key;
};

struct FieldLike : CompositeState {
  explicit FieldLike(std::vector<std::string>& log) : CompositeState(3300), log(log) {}
  void OnEnter() override {
    log.push_back("field.OnEnter");
    SwitchTo(3310, true);
  }
  std::vector<std::string>& log;
};

class StateRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    auto field = std::make_unique<FieldLike>(log);
    field->Table().Add(3310, std::make_unique<Recorder>("free", log, 3310));
    field->Table().Add(3330, std::make_unique<Recorder>("pause", log, 3330));
    fieldPtr = field.get();
    SubStateList subs;
    subs.emplace_back(3100, std::make_unique<Recorder>("carousel", log, 3100));
    subs.emplace_back(3200, std::make_unique<Recorder>("situation", log, 3200));
    subs.emplace_back(3300, std::move(field));
    game = std::make_unique<mStateGame>(std::move(subs));
  }
  Recorder& Sub(int key) { return *static_cast<Recorder*>(game->Table().Find(key)); }
  Recorder& FieldSub(int key) { return *static_cast<Recorder*>(fieldPtr->Table().Find(key)); }

  std::vector<std::string> log;
  std::unique_ptr<mStateGame> game;
  FieldLike* fieldPtr = nullptr;
};

TEST_F(StateRouting, ConstructionMakesCarouselCurrentWithoutOnEnter) {
  EXPECT_EQ(game->CurrentSubState(), game->Table().Find(3100));
  EXPECT_TRUE(log.empty());
}

TEST_F(StateRouting, ForwardsTheFourFrameOperations) {
  game->Update();
  game->Draw();
  game->PostDraw();
  game->EndFrame();
  EXPECT_EQ(game->NextState(), 3000);
  EXPECT_EQ(log, (std::vector<std::string>{"carousel.Update", "carousel.Draw", "carousel.PostDraw", "carousel.EndFrame",
                                           "carousel.NextState"}));
}

TEST_F(StateRouting, OwnKeySwitchesWithOnEnterAndStayCausesNone) {
  Sub(3100).key = 3200;
  EXPECT_EQ(game->NextState(), 3000);
  EXPECT_EQ(game->CurrentSubState(), game->Table().Find(3200));
  EXPECT_EQ(log.back(), "situation.OnEnter");
  log.clear();
  EXPECT_EQ(game->NextState(), 3000);  // the situation screen answers its own key
  EXPECT_EQ(log, (std::vector<std::string>{"situation.NextState"}));
}

TEST_F(StateRouting, ForeignKeyTravelsUpAndKeepsTheSubState) {
  Sub(3100).key = 2000;
  EXPECT_EQ(game->NextState(), 2000);
  EXPECT_EQ(game->CurrentSubState(), game->Table().Find(3100));
}

TEST_F(StateRouting, EnteringTheGameAlwaysStartsAtTheCarousel) {
  Sub(3100).key = 2000;
  game->NextState();
  log.clear();
  game->OnEnter();  // back from the title: 3100 was still current, yet gets OnEnter
  EXPECT_EQ(log, (std::vector<std::string>{"carousel.OnEnter"}));
}

TEST_F(StateRouting, KeyFromSubSubStateTravelsUpToTheLevelThatHoldsIt) {
  Sub(3100).key = 3300;
  game->NextState();  // enter the field: its OnEnter picks free roaming
  EXPECT_EQ(fieldPtr->CurrentSubState(), fieldPtr->Table().Find(3310));
  FieldSub(3310).key = 3330;
  EXPECT_EQ(game->NextState(), 3000);
  EXPECT_EQ(fieldPtr->CurrentSubState(), fieldPtr->Table().Find(3330));

  // The end of a viewing answers 3200 from inside the field: the field passes
  // it up, the game switches, and the field keeps its pause sub-state.
  FieldSub(3330).key = 3200;
  log.clear();
  EXPECT_EQ(game->NextState(), 3000);
  EXPECT_EQ(game->CurrentSubState(), game->Table().Find(3200));
  EXPECT_EQ(fieldPtr->CurrentSubState(), fieldPtr->Table().Find(3330));
  EXPECT_EQ(log, (std::vector<std::string>{"pause.NextState", "situation.OnEnter"}));
}

}  // namespace

// The frame pacer's schedule and the keyed state machine's routing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/CompositeState.h"
#include "shell/FrameLoop.h"
#include "shell/GameState.h"

namespace {

// Runs the pacer against a fake clock: each pass sleeps as told, then its
// states take work[pass] ms. Returns the clock at which each pass's states ran.
std::vector<int> Simulate(int passes, int startClock, const std::vector<int>& work) {
  FramePacer pacer;
  int now = startClock;
  std::vector<int> starts;
  for (int pass = 0; pass < passes; ++pass) {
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

// The field inside the game level: the situation screen's 3300 enters it in
// the sub-state that fieldEntryKey names, and the end of a viewing answered
// two levels down travels up to the game, which shows the situation screen.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/ProgramState.h"
#include "framework/ScreenFade.h"
#include "framework/SectionRecord.h"
#include "framework/StateBase.h"
#include "shell/GameState.h"
#include "shell/SituationState.h"
#include "support/FieldFlowWorld.h"

namespace {

// Stands in for the situation screen: answers 3300 once asked to start an
// episode, as the real screen does after its fade-out.
class SituationStub : public StateBase {
 public:
  void Update() override {}
  void Draw() override {}
  void PostDraw() override {}
  int NextState() override {
    if (!start) return statekey::SelectSituation;
    start = false;
    fieldEntryKey = statekey::FieldLoad;
    return statekey::Field;
  }
  void EndFrame() override {}
  void OnEnter() override { ++entered; }
  bool start = false;
  int entered = 0;
};

class Idle : public StateBase {
 public:
  explicit Idle(int key) : key_(key) {}
  void Update() override {}
  void Draw() override {}
  void PostDraw() override {}
  int NextState() override { return key_; }
  void EndFrame() override {}
  void OnEnter() override {}

 private:
  int key_;
};

}  // namespace

TEST(FieldInGame, AnEpisodeFromTheSituationScreenToItsEndAndBack) {
  qvtest::FieldWorld w;  // the scenario, the platform and the windows
  sectionNodes[1].requirements = {1};
  fieldManager.startSection = 1;

  SubStateList subs;
  auto situationState = std::make_unique<SituationStub>();
  SituationStub* situation = situationState.get();
  subs.emplace_back(statekey::SelectScenario, std::make_unique<Idle>(statekey::SelectSituation));
  subs.emplace_back(statekey::SelectSituation, std::move(situationState));
  subs.emplace_back(statekey::Field, std::make_unique<gStateField>(MakeFieldPauseState));
  subs.emplace_back(statekey::Gallery, std::make_unique<Idle>(statekey::Gallery));
  mStateGame game(std::move(subs));
  auto* field = static_cast<gStateField*>(game.Table().Find(statekey::Field));

  EXPECT_EQ(qvtest::RunFrame(game), statekey::Game);  // carousel -> situation
  EXPECT_EQ(game.CurrentSubState(), situation);
  situation->start = true;
  EXPECT_EQ(qvtest::RunFrame(game), statekey::Game);
  ASSERT_EQ(game.CurrentSubState(), field);
  EXPECT_EQ(field->CurrentSubState(), field->Table().Find(statekey::FieldLoad));
  EXPECT_FALSE(fieldManager.objects.empty());

  for (int i = 0; i < 20 && field->CurrentSubState() != field->Table().Find(statekey::FieldFree); ++i)
    EXPECT_EQ(qvtest::RunFrame(game), statekey::Game);
  ASSERT_EQ(field->CurrentSubState(), field->Table().Find(statekey::FieldFree));

  // Escape, "閲覧中断", "はい".
  qvtest::Press({key::Escape});
  EXPECT_EQ(qvtest::RunFrame(game), statekey::Game);
  qvtest::Press({key::Down});
  qvtest::RunFrame(game);
  qvtest::Press({key::Return});
  qvtest::RunFrame(game);
  const int enteredBefore = situation->entered;
  qvtest::Press({key::Return});
  EXPECT_EQ(qvtest::RunFrame(game), statekey::Game);
  EXPECT_EQ(game.CurrentSubState(), situation);
  EXPECT_EQ(situation->entered, enteredBefore + 1);
  EXPECT_EQ(screenFade.brightness, 0);  // the situation screen fades in from black
  EXPECT_EQ(field->CurrentSubState(), field->Table().Find(statekey::FieldPause));

  // The next episode enters anew in the sub-state fieldEntryKey names.
  situation->start = true;
  qvtest::ReleaseKeys();
  qvtest::RunFrame(game);
  EXPECT_EQ(game.CurrentSubState(), field);
  EXPECT_EQ(field->CurrentSubState(), field->Table().Find(statekey::FieldLoad));
  EXPECT_TRUE(fieldManager.reachedSections.empty());
}

// The status commands: which lines build which command, the kind rule (a
// command of the other gauge kind does nothing), and their effects on the
// panel and gauge when a compiled script runs.
#include <gtest/gtest.h>

#include <typeinfo>

#include "field/FieldManager.h"
#include "field/ObjectBase.h"
#include "field/StatusCommands.h"
#include "framework/TextData.h"
#include "script/Command.h"
#include "script/Sequence.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

// The commands the factory tables build from one line, by class name.
std::vector<std::string> Build(const std::string& line) {
  std::vector<std::shared_ptr<CommandBase>> out;
  OfferLineToFactories(SplitByComma(line), 7, out);
  std::vector<std::string> names;
  for (auto& c : out) {
    CommandBase& ref = *c;
    std::string n = typeid(ref).name();
    // Itanium names: digits then the class name.
    std::size_t i = 0;
    while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i]))) ++i;
    names.push_back(n.substr(i));
  }
  return names;
}

class StatusCommands : public ScriptFixture {
 protected:
  // A panel of the given kind as the episode start makes it, and an owner for
  // the scripts.
  void MakePanel(bool urine) { fieldManager.statusWindow = CreateStatusWindow(urine, "Data/ScenarioData/None"); }
  StatusWindow& Panel() { return *fieldManager.statusWindow; }
  HaisetsuyokuStatusManager& Gauge() { return *fieldManager.statusWindow->gaugeManager; }

  // Runs the script once as a "dontcare" sequence: one runner step, which
  // takes every non-blocking command of the block in the same frame.
  void Run(const std::vector<std::string>& script) {
    Sequence s = CompileScript(script);
    PrepareSequence(s, &owner_);
    bool serial = false;
    RunSequenceStep(s, serial);
  }

  CharaManage owner_;
};

}  // namespace

TEST_F(StatusCommands, LinesBuildTheirCommandOnlyWithTheExactFieldCount) {
  const struct {
    const char* line;
    std::vector<std::string> built;
  } cases[] = {
      {"<nyost_draw>,true", {"NyouiStatusIsDrawCommand"}},
      {"<nyost_draw>", {}},
      {"<nyost_nyoui>,70,true", {"NyouiStatusNyouiCommand"}},
      {"<nyost_nyoui>,70", {}},
      {"<nyost_anist>,2,3,5", {"NyouiStatusNyoAnimetionCommand"}},
      {"<nyost_info>,a,b,c", {"NyouiStatusInformationCommand"}},
      {"<nyost_info>,a,b", {}},
      {"<nyost_info>,a,b,", {}},  // the empty last field is lost in the split
      {"<nyost_info>,a,,c", {"NyouiStatusInformationCommand"}},
      {"<nyost_time>,12,5", {"NyouiStatusTimeCommand"}},
      {"<benst_draw>,false", {"BenniStatusIsDrawCommand"}},
      {"<benst_benni>,40,no", {"BenniStatusBenniCommand"}},
      {"<benst_anist>,-1,0,0", {"BenniStatusUnchiAnimetionCommand"}},
      {"<benst_info>,x,y,z", {"BenniStatusInformationCommand"}},
      {"<benst_time>,-1,30", {"BenniStatusTimeCommand"}},
      {"<benst_benvol>,3", {"BenniStatusUnchiVolumeCommand"}},
      {"<benst_benvol>,3,4", {}},
      {"  <nyost_time>  ,1,2", {"NyouiStatusTimeCommand"}},  // the tag anywhere in field 0
      {"<NYOST_TIME>,1,2", {}},                              // case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Build(c.line), c.built);
  }
}

TEST_F(StatusCommands, FieldsAreReadLenientlyAndFlagsByTheWordTrue) {
  std::vector<std::shared_ptr<CommandBase>> out;
  OfferLineToFactories(SplitByComma("<nyost_nyoui>,  85kg,untrue"), 0, out);
  OfferLineToFactories(SplitByComma("<nyost_draw>,TRUE"), 0, out);
  OfferLineToFactories(SplitByComma("<benst_anist>,x,-1,7"), 0, out);
  ASSERT_EQ(out.size(), 3u);
  auto* value = dynamic_cast<NyouiStatusNyouiCommand*>(out[0].get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->value, 85);
  EXPECT_TRUE(value->pop);  // "untrue" contains "true"
  EXPECT_FALSE(value->blocking);
  auto* draw = dynamic_cast<NyouiStatusIsDrawCommand*>(out[1].get());
  ASSERT_NE(draw, nullptr);
  EXPECT_FALSE(draw->shown);
  auto* anim = dynamic_cast<BenniStatusUnchiAnimetionCommand*>(out[2].get());
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->animationId, 0);
  EXPECT_EQ(anim->loops, -1);
  EXPECT_EQ(anim->frameTime, 7);
}

TEST_F(StatusCommands, UrineCommandsActOnTheUrineGaugeInOneFrame) {
  MakePanel(true);
  Run({"<nyost_draw>,true", "<nyost_nyoui>,70,true", "<nyost_info>,一,,三", "<nyost_time>,12,5",
       "<nyost_anist>,2,3,5"});
  EXPECT_TRUE(Panel().visible);
  EXPECT_EQ(Gauge().value, 70);
  EXPECT_EQ(Gauge().imageKey, 70);
  EXPECT_TRUE(Gauge().popRequested);
  EXPECT_EQ(Panel().infoLine1, "一");
  EXPECT_EQ(Panel().infoLine2, "");
  EXPECT_EQ(Panel().infoLine3, "三");
  EXPECT_EQ(Panel().hour, 12);
  EXPECT_EQ(Panel().minute, 5);
  ASSERT_EQ(Gauge().animationQueue.size(), 1u);
  EXPECT_EQ(Gauge().animationQueue.front().frameTime, 5);
  EXPECT_EQ(Gauge().animationQueue.front().loopLimit, 3);

  // The stool set does nothing on a urine gauge.
  Run({"<benst_draw>,false", "<benst_benni>,10,false", "<benst_benvol>,3", "<benst_info>,x,y,z", "<benst_time>,1,1",
       "<benst_anist>,-1,0,0"});
  EXPECT_TRUE(Panel().visible);
  EXPECT_EQ(Gauge().value, 70);
  EXPECT_EQ(Gauge().imageKey, 70);
  EXPECT_EQ(Panel().infoLine1, "一");
  EXPECT_EQ(Panel().hour, 12);
  EXPECT_EQ(Gauge().animationQueue.size(), 1u);
}

TEST_F(StatusCommands, StoolCommandsActOnTheStoolGaugeOnly) {
  MakePanel(false);
  Run({"<nyost_draw>,true", "<nyost_nyoui>,70,true", "<nyost_time>,9,9"});
  EXPECT_FALSE(Panel().visible);
  EXPECT_EQ(Gauge().value, 0);
  EXPECT_FALSE(Gauge().popRequested);
  EXPECT_EQ(Panel().hour, 0);

  // The picture follows "<benst_benvol>" alone; the number stays.
  Run({"<benst_draw>,true", "<benst_benni>,40,false", "<benst_benvol>,3"});
  EXPECT_TRUE(Panel().visible);
  EXPECT_EQ(Gauge().value, 40);
  EXPECT_EQ(Gauge().imageKey, 3);
  EXPECT_FALSE(Gauge().popRequested);
}

TEST_F(StatusCommands, MinusOneKeepsThatPartOfTheClock) {
  MakePanel(false);
  Run({"<benst_time>,12,5"});
  Run({"<benst_time>,-1,30"});
  EXPECT_EQ(Panel().hour, 12);
  EXPECT_EQ(Panel().minute, 30);
  Run({"<benst_time>,250,-1"});  // stored without a range check
  EXPECT_EQ(Panel().hour, 250);
  EXPECT_EQ(Panel().minute, 30);
}

TEST_F(StatusCommands, AnimationRequestMinusOneEmptiesTheQueue) {
  MakePanel(true);
  Run({"<nyost_anist>,2,-1,4", "<nyost_anist>,3,1,4"});
  EXPECT_EQ(Gauge().animationQueue.size(), 2u);
  EXPECT_EQ(Gauge().animationQueue.front().limited, 0);
  Run({"<nyost_anist>,-1,0,0"});
  EXPECT_TRUE(Gauge().animationQueue.empty());
}

TEST_F(StatusCommands, WithoutAPanelEveryCommandFinishesAndDoesNothing) {
  ASSERT_EQ(fieldManager.statusWindow, nullptr);
  for (const char* line : {"<nyost_draw>,true", "<nyost_nyoui>,1,true", "<nyost_anist>,1,1,1", "<nyost_info>,a,b,c",
                           "<nyost_time>,1,1", "<benst_benvol>,1"}) {
    SCOPED_TRACE(line);
    std::vector<std::shared_ptr<CommandBase>> out;
    OfferLineToFactories(SplitByComma(line), 0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0]->Update());
    EXPECT_EQ(out[0]->NextBlock(), 0);
  }
}

// The script choice on the headless platform: its window, its keys, the jump
// to the case decided, and what the decision records.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "shell/SectionGraph.h"
#include "support/Keys.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

class Choice : public ScriptFixture {
 protected:
  Choice() {
    ResetInput();
    ResetFieldManager();
    PrepareFieldManager();
    fieldManager.statusWindow = std::make_unique<StatusWindow>();
    fieldManager.statusWindow->gaugeManager = std::make_unique<NyouiStatusManager>("NoScenario");
  }
  ~Choice() override {
    ResetFieldManager();
    ResetInput();
  }

  Sequence CompileFor(const std::vector<std::string>& script) {
    Sequence s = CompileScript(script);
    PrepareSequence(s, &owner);
    return s;
  }
  // One frame with the given key held (0: none).
  void Frame(Sequence& s, int key = 0) {
    for (int k : {key::Up, key::Down, key::Return}) qvtest::SetKeyState(k, k == key);
    RunSequenceStep(s, fieldManager.serialSequenceRunning);
    for (int k : {key::Up, key::Down, key::Return}) qvtest::SetKeyState(k, false);
  }
  // A press: one frame down, then one frame up (the shared latch needs both).
  void Press(Sequence& s, int key) {
    Frame(s, key);
    Frame(s);
  }
  bool GaugeActive() const { return fieldManager.statusWindow->gaugeManager->active; }
  int Blink() const { return fieldManager.charaMessageWindow->window->blinkRunning; }

  CharaManage owner;
};

const std::vector<std::string> kThreeOptions = {
    "<sel>,Yes,No,Maybe,{1}", "<case>",   "<var>,var1=1", "<case>", "<var>,var1=2", "<case>",
    "<var>,var1=3",           "<endsel>", "<var>,var2=9"};

TEST_F(Choice, OpensTheWindowAndPausesTheFieldAnimations) {
  Sequence s = CompileFor(kThreeOptions);
  Frame(s);
  ASSERT_TRUE(fieldManager.selectWindow);
  const SelectWindow& w = *fieldManager.selectWindow;
  EXPECT_EQ(w.items, (std::vector<std::string>{"Yes", "No", "Maybe"}));
  EXPECT_EQ(w.enabled, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(w.x, 140);
  EXPECT_EQ(w.y, 160);
  EXPECT_EQ(w.cursor, 0);
  EXPECT_EQ(w.visible, 1);
  EXPECT_EQ(w.decided, 0);
  EXPECT_FALSE(GaugeActive());
  EXPECT_EQ(Blink(), 0);
  EXPECT_TRUE(fieldManager.serialSequenceRunning);
}

TEST_F(Choice, UpMovesUpDownMovesDownSkippingDisabledOptions) {
  Sequence s = CompileFor(kThreeOptions);
  Frame(s);
  SelectWindow& w = *fieldManager.selectWindow;
  Press(s, key::Down);
  EXPECT_EQ(w.cursor, 2);  // past the disabled "No"
  Press(s, key::Up);
  EXPECT_EQ(w.cursor, 0);
  Press(s, key::Up);
  EXPECT_EQ(w.cursor, 2);  // wraps to the last
  // Held keys act once per press.
  Frame(s, key::Down);
  Frame(s, key::Down);
  Frame(s, key::Down);
  EXPECT_EQ(w.cursor, 0);
}

TEST_F(Choice, ReturnDecidesAndTheRunnerJumpsToThatCase) {
  Sequence s = CompileFor(kThreeOptions);
  Frame(s);
  Press(s, key::Down);
  Frame(s, key::Return);  // decided in this frame
  const SelectWindow& w = *fieldManager.selectWindow;
  EXPECT_EQ(w.decided, 1);
  EXPECT_EQ(w.visible, 0);
  EXPECT_TRUE(GaugeActive());
  EXPECT_EQ(Blink(), 1);
  EXPECT_EQ(fieldManager.decisionIndex, 1);
  EXPECT_EQ(s.currentBlock, 3);
  Frame(s);  // the case body and its EndSelectWindowCommand
  EXPECT_EQ(scriptVariables[1], 3);
  Frame(s);  // the block after "<endsel>"
  EXPECT_EQ(scriptVariables[2], 9);
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(fieldManager.serialSequenceRunning);
}

TEST_F(Choice, ADisabledFirstOptionCanStillBeDecidedAtOnce) {
  Sequence s = CompileFor({"<sel>,A,B,{0}", "<case>", "<var>,var1=1", "<case>", "<var>,var1=2", "<endsel>"});
  Frame(s);
  EXPECT_EQ(fieldManager.selectWindow->cursor, 0);
  Frame(s, key::Return);
  Frame(s);
  EXPECT_EQ(scriptVariables[1], 1);
}

TEST_F(Choice, EveryOptionDisabledNeitherHangsNorCrashes) {
  Sequence s = CompileFor({"<sel>,A,B,{0},{1}", "<case>", "<var>,var1=1", "<case>", "<var>,var1=2", "<endsel>"});
  Frame(s);
  Press(s, key::Up);
  Press(s, key::Down);
  EXPECT_EQ(fieldManager.selectWindow->cursor, 0);
  Frame(s, key::Return);
  Frame(s);
  EXPECT_EQ(scriptVariables[1], 1);
}

TEST_F(Choice, OutOfRangeDisabledIndicesAreIgnored) {
  Sequence s = CompileFor({"<sel>,A,B,{5},{-1}", "<case>", "<case>", "<endsel>"});
  Frame(s);
  EXPECT_EQ(fieldManager.selectWindow->enabled, (std::vector<bool>{true, true}));
}

TEST_F(Choice, AChoiceReachedAgainRepeatsTheAnswerWithoutAWindow) {
  // A dontcare sequence: after its run it fires again and reaches the choice
  // once more, whose command behaves as already started.
  Sequence s = CompileFor({"<sel>,A,B", "<case>", "<var>,var1+=1", "<case>", "<var>,var1+=10", "<endsel>"});
  Frame(s);
  Press(s, key::Down);
  Frame(s, key::Return);
  SelectWindow* window = fieldManager.selectWindow.get();
  Frame(s);  // case B, then its jump into the empty block after "<endsel>": the run ends
  EXPECT_EQ(scriptVariables[1], 10);
  EXPECT_FALSE(s.running);
  // The sequence would start over in that empty block each time it fires;
  // put it back at block 0 to reach the choice again.
  PrepareSequence(s, &owner);
  Frame(s);
  EXPECT_EQ(fieldManager.selectWindow.get(), window);  // no new window
  EXPECT_EQ(fieldManager.decisionIndex, 2);            // recorded again
  Frame(s);
  EXPECT_EQ(scriptVariables[1], 20);
  // After a reset (episode start) the choice opens anew.
  for (auto& [id, commands] : s.blocks)
    for (auto& c : commands) c->Reset();
  PrepareSequence(s, &owner);
  Frame(s);
  EXPECT_EQ(fieldManager.selectWindow->decided, 0);
  EXPECT_EQ(fieldManager.selectWindow->visible, 1);
}

TEST_F(Choice, ACaseListShorterThanTheOptionsEndsTheRunInsteadOfReadingPastIt) {
  // A one-option "<sel>" inside an open choice changes the option count but
  // not the options: the choice is built with two options and one case.
  Sequence s = CompileFor({"<sel>,a,b", "<case>", "<sel>,x", "<endsel>", "<var>,var1=1"});
  EXPECT_EQ(DescribeBlocks(s), (std::vector<std::string>{"0: sel(a|b;1;)!", "1: endsel>2!", "2: var0"}));
  Frame(s);
  Press(s, key::Down);
  Frame(s, key::Return);
  EXPECT_FALSE(s.running);  // no block for option 1: the run ends past the choice
  EXPECT_EQ(s.currentBlock, 0);
  EXPECT_EQ(scriptVariables[1], 0);
}

TEST_F(Choice, ACursorBeyondTheCasesNamesNoBlock) {
  SelectWindowCommand two({"A", "B"}, {1, 2}, {});
  fieldManager.selectWindow =
      std::make_unique<SelectWindow>(std::vector<std::string>{"x", "y", "z"}, kChoiceWindowImage, 0, 0);
  fieldManager.selectWindow->cursor = 2;
  EXPECT_EQ(two.NextBlock(), 0);
  fieldManager.selectWindow->cursor = 1;
  EXPECT_EQ(two.NextBlock(), 2);
  // A case list shorter than the options (built by hand) never reads past its end.
  SelectWindowCommand shortList({"A", "B", "C"}, {1}, {});
  fieldManager.selectWindow->cursor = 2;
  EXPECT_EQ(shortList.NextBlock(), 0);
  fieldManager.selectWindow.reset();
  EXPECT_EQ(shortList.NextBlock(), 0);
}

TEST_F(Choice, TheDecisionExcludesTheSectionsItRulesOut) {
  sectionNodes.clear();
  sectionNodes[1].requirements = {-1, 0};
  sectionNodes[2].requirements = {0, 1};
  sectionNodes[3].requirements = {1, 1};
  sectionNodes[4].requirements = {2};  // option 2 only
  sectionNodes[5].requirements = {};   // no entry for this choice: does not depend on it
  fieldManager.decisionIndex = 0;
  Sequence s = CompileFor({"<sel>,A,B,C", "<case>", "<case>", "<case>", "<endsel>"});
  Frame(s);
  Press(s, key::Down);
  Frame(s, key::Return);  // option 1
  EXPECT_EQ(fieldManager.excludedSections, (std::vector<int>{2, 4}));
  EXPECT_EQ(fieldManager.decisionIndex, 1);
  sectionNodes.clear();
}

}  // namespace

// The sequence runner: triggers, the fetch up to the first blocking command,
// the update pass, block jumps and the serial flag.
#include <gtest/gtest.h>

#include "field/ObjectBase.h"
#include "script/Compiler.h"
#include "script/ScriptState.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

using Log = std::vector<std::string>;

class Runner : public ::testing::Test {
 protected:
  Runner() {
    ResetScriptState();
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
  }
  ~Runner() override { ResetScriptState(); }

  Sequence Make(std::map<int, CommandList> blocks, int trigger = kTriggerDontCare, int parallel = 0) {
    Sequence s;
    s.blocks = std::move(blocks);
    s.trigger = trigger;
    s.parallel = parallel;
    PrepareSequence(s, &owner);
    return s;
  }
  Sequence CompileFor(const std::vector<std::string>& script) {
    Sequence s = CompileScript(script);
    PrepareSequence(s, &owner);
    return s;
  }
  // One frame: the log of the updates made in it.
  Log Frame(Sequence& s) {
    log.clear();
    RunSequenceStep(s, serial);
    return log;
  }

  Log log;
  bool serial = false;
  CharaManage owner;
};

TEST_F(Runner, FetchesUpToTheFirstBlockingCommandAndUpdatesInFetchOrder) {
  Sequence s = Make(
      {{0,
        {Stub("a", 3, false, &log), Stub("b", 1, false, &log), Stub("M", 2, true, &log), Stub("c", 1, false, &log)}}});
  EXPECT_EQ(Frame(s), (Log{"a", "b", "M"}));
  EXPECT_TRUE(s.running);
  EXPECT_TRUE(serial);
  // M finishes: the runner moves past it, fetching "c" only on the next frame;
  // "a" goes on being updated without holding anything back.
  EXPECT_EQ(Frame(s), (Log{"a", "M"}));
  EXPECT_TRUE(s.fetchPending);
  // "c" ends the block: the run ends in the frame it is fetched.
  EXPECT_EQ(Frame(s), (Log{"a", "c"}));
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(serial);
  // "c" finished in the same frame, after the run had ended: the runner
  // advanced once more from the block's start, where the next run begins.
  EXPECT_EQ(s.current, 1u);
}

TEST_F(Runner, TheBlockingMessageExample) {
  // A serial action sequence: message (blocking), "<var>", closing message.
  auto first = Stub("msg", 3, true, &log);
  auto var = MakeVariableCommand({"<var>", "var5=1"}, 0);
  auto close = Stub("close", 2, true, &log);
  Sequence s = Make({{0, {first, var, close}}}, kTriggerAction);

  EXPECT_EQ(Frame(s), Log{});  // no action: nothing
  owner.actionTriggered = true;
  EXPECT_EQ(Frame(s), Log{"msg"});  // f0: consumed, the flag taken, the message started
  EXPECT_FALSE(owner.actionTriggered);
  EXPECT_TRUE(serial);
  EXPECT_EQ(Frame(s), Log{"msg"});
  EXPECT_EQ(Frame(s), Log{"msg"});  // fN: finished
  EXPECT_EQ(scriptVariables[5], 0);
  EXPECT_EQ(Frame(s), Log{"close"});  // fN+1: "<var>" ran, the closing message started
  EXPECT_EQ(scriptVariables[5], 1);
  EXPECT_EQ(Frame(s), Log{"close"});  // fM: the block ends, the flag is released
  EXPECT_FALSE(s.running);
  EXPECT_FALSE(serial);
  EXPECT_EQ(Frame(s), Log{});  // waits for the next action
}

TEST_F(Runner, ARunEndingOnNonBlockingCommandsResumesAtTheSecondCommand) {
  auto slow = Stub("slow", 3, false, &log);
  Sequence s = Make({{0, {Stub("a", 1, false, &log), slow}}}, kTriggerAction);
  owner.actionTriggered = true;
  EXPECT_EQ(Frame(s), (Log{"a", "slow"}));
  EXPECT_FALSE(s.running);  // the fetch reached the end of the block
  // Idle: the command in progress is frozen until the sequence fires again.
  EXPECT_EQ(Frame(s), Log{});
  owner.actionTriggered = true;
  EXPECT_EQ(Frame(s), Log{"slow"});
  owner.actionTriggered = true;
  EXPECT_EQ(Frame(s), Log{"slow"});  // finished: advances once more from the start
  EXPECT_EQ(s.current, 1u);
  EXPECT_TRUE(s.running);
  // The run goes on from the block's second command and ends there.
  EXPECT_EQ(Frame(s), Log{"slow"});
  EXPECT_FALSE(s.running);
}

TEST_F(Runner, SerialSequencesExcludeEachOther) {
  Sequence first = Make({{0, {Stub("one", 2, true, &log)}}});
  Sequence second = Make({{0, {Stub("two", 3, true, &log)}}});
  auto frame = [&] {
    log.clear();
    RunSequenceStep(first, serial);
    RunSequenceStep(second, serial);
    return log;
  };
  EXPECT_EQ(frame(), Log{"one"});           // the second fires and waits
  EXPECT_EQ(frame(), (Log{"one", "two"}));  // the first ends, the second starts in the same frame
  EXPECT_TRUE(serial);
  EXPECT_EQ(frame(), Log{"two"});  // the first is idle again and fires, but waits
  EXPECT_EQ(frame(), Log{"two"});
  EXPECT_FALSE(serial);
  // Reached again, the commands behave as already started and finish at once.
  EXPECT_EQ(frame(), (Log{"one", "two"}));
}

TEST_F(Runner, AnActionTriggerMetByATakenFlagIsLost) {
  CharaManage other;
  Sequence holder = Make({{0, {Stub("hold", 5, true, &log)}}});
  Sequence action = Make({{0, {Stub("act", 1, true, &log)}}}, kTriggerAction);
  action.owner = &other;
  other.actionTriggered = true;
  RunSequenceStep(holder, serial);
  RunSequenceStep(action, serial);
  EXPECT_FALSE(other.actionTriggered);  // consumed
  EXPECT_FALSE(action.running);
  for (int i = 0; i < 10; ++i) RunSequenceStep(action, serial);
  EXPECT_FALSE(action.running);  // lost: nothing raises it again
}

TEST_F(Runner, AParallelSequenceReleasesTheSerialFlagWhenItsRunEnds) {
  Sequence serialSeq = Make({{0, {Stub("s", 10, true, &log)}}});
  Sequence parallel = Make({{0, {Stub("p", 1, true, &log)}}}, kTriggerDontCare, 1);
  RunSequenceStep(serialSeq, serial);
  EXPECT_TRUE(serial);
  RunSequenceStep(parallel, serial);  // runs beside it and ends in this frame
  EXPECT_FALSE(serial);
  EXPECT_TRUE(serialSeq.running);
}

TEST_F(Runner, ConditionTriggers) {
  Sequence s = Make({{0, {Stub("x", 1, true, &log)}}}, kTriggerConditions);
  s.conditions = {ParseCondition("var1==1").condition, ParseCondition("var2>0").condition};
  EXPECT_EQ(Frame(s), Log{});
  scriptVariables[1] = 1;
  EXPECT_EQ(Frame(s), Log{});
  scriptVariables[2] = 1;
  EXPECT_EQ(Frame(s), Log{"x"});

  // An entry without a condition never holds; an empty list always fires.
  Sequence withEmpty = Make({{0, {Stub("y", 1, true, &log)}}}, kTriggerConditions);
  withEmpty.conditions = {nullptr};
  EXPECT_EQ(Frame(withEmpty), Log{});
  Sequence none = Make({{0, {Stub("z", 1, true, &log)}}}, kTriggerConditions);
  EXPECT_EQ(Frame(none), Log{"z"});

  // Contact is consumed like action.
  Sequence contact = Make({{0, {Stub("c", 1, true, &log)}}}, kTriggerContact);
  owner.contactTriggered = true;
  EXPECT_EQ(Frame(contact), Log{"c"});
  EXPECT_FALSE(owner.contactTriggered);
}

TEST_F(Runner, EachBlockCommandCostsAFrame) {
  Sequence s = CompileFor({"<if>,var1==0", "<var>,var2=5", "<endif>", "<var>,var3=7"});
  RunSequenceStep(s, serial);  // the IfCommand: finished, jumps to block 1
  EXPECT_EQ(s.currentBlock, 1);
  EXPECT_EQ(scriptVariables[2], 0);
  RunSequenceStep(s, serial);  // block 1: "<var>" and the EndIfCommand
  EXPECT_EQ(scriptVariables[2], 5);
  EXPECT_EQ(s.currentBlock, 2);
  EXPECT_EQ(scriptVariables[3], 0);
  RunSequenceStep(s, serial);  // block 2: "<var>", then the end of the run
  EXPECT_EQ(scriptVariables[3], 7);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.currentBlock, 2);  // the next run starts in block 2
}

TEST_F(Runner, IfBranchesAndAVarJustBeforeThem) {
  struct Case {
    int var1;
    int expected;
  } cases[] = {{1, 10}, {2, 20}, {3, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.var1);
    ResetScriptState();
    // The "<var>" fetched with the IfCommand is updated before the branch is chosen.
    Sequence s = CompileFor({"<var>,var1=" + std::to_string(c.var1), "<if>,var1==1", "<var>,var9=10", "<elsif>,var1==2",
                             "<var>,var9=20", "<els>", "<var>,var9=30", "<endif>"});
    for (int i = 0; i < 5 && (i == 0 || s.running); ++i) RunSequenceStep(s, serial);
    EXPECT_EQ(scriptVariables[9], c.expected);
  }
  // Without "<els>" a failing condition goes straight past "<endif>".
  ResetScriptState();
  Sequence s = CompileFor({"<if>,var1==1", "<var>,var9=10", "<endif>", "<var>,var8=1"});
  RunSequenceStep(s, serial);
  EXPECT_EQ(s.currentBlock, 2);
  RunSequenceStep(s, serial);
  EXPECT_EQ(scriptVariables[9], 0);
  EXPECT_EQ(scriptVariables[8], 1);
  // An unresolved condition is empty and never taken.
  ResetScriptState();
  Sequence empty = CompileFor({"<if>,var100==0", "<var>,var9=10", "<endif>"});
  RunSequenceStep(empty, serial);
  EXPECT_EQ(empty.currentBlock, 2);
}

TEST_F(Runner, EmptyBlocksAreNeverReadPast) {
  // A file with no command: block 0 is empty. Each firing ends at once and
  // gives the flag back, so the player is never frozen.
  Sequence empty = CompileFor({});
  for (int i = 0; i < 3; ++i) {
    RunSequenceStep(empty, serial);
    EXPECT_FALSE(empty.running);
    EXPECT_FALSE(serial);
    EXPECT_TRUE(empty.fetchPending);
  }
  // The empty block after "<endif>" at the end of a file, once reached.
  Sequence tail = CompileFor({"<if>,var1==0", "<endif>"});
  for (int i = 0; i < 6; ++i) RunSequenceStep(tail, serial);
  EXPECT_EQ(tail.currentBlock, 2);
  EXPECT_FALSE(serial);
  // A sequence prepared without any block gets an empty block 0.
  Sequence bare;
  PrepareSequence(bare, nullptr);
  RunSequenceStep(bare, serial);
  EXPECT_FALSE(bare.running);
}

TEST_F(Runner, AJumpToAMissingBlockRepeatsOncePerFrame) {
  auto jump = Stub("jump", 1, true, &log, 42);
  Sequence s = Make({{0, {jump, Stub("never", 1, true, &log)}}});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Frame(s), Log{"jump"});
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.current, 0u);
  // Also when the jumping command does not block: one fetch per frame, not an endless loop.
  auto loose = Stub("loose", 1, false, &log, 42);
  Sequence t = Make({{0, {loose}}}, kTriggerDontCare, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(t), Log{"loose"});
}

TEST_F(Runner, ResetToInitialResetsEveryCommandOnly) {
  CharaManage object;
  object.initialMapId = 2;
  object.initialX = 5;
  object.initialY = 6;
  auto wait = std::make_shared<WaitCommand>(3);
  auto stub = Stub("s", 2, true, &log);
  Sequence s;
  s.blocks = {{0, {wait}}, {1, {stub}}};
  object.sequences = {s};
  wait->Update();
  stub->Update();
  object.ResetToInitial();
  EXPECT_FALSE(wait->started);
  EXPECT_EQ(stub->updates, 0);
  EXPECT_EQ(object.mapId, 2);
  EXPECT_EQ(object.positions[2], (CellPos{5, 6}));
  // A map id outside 0..2 is ignored: the object stays on its map and cell.
  object.initialMapId = 7;
  object.ResetToInitial();
  EXPECT_EQ(object.mapId, 2);
  EXPECT_EQ(object.positions[2], (CellPos{5, 6}));
}

}  // namespace

// How the block keywords cut a script into blocks, and the wait record.
#include <gtest/gtest.h>

#include "script/Compiler.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;
using Blocks = std::vector<std::string>;

using BlockLayout = ScriptFixture;

TEST_F(BlockLayout, IfElsifElseEndif) {
  Sequence s = CompileScript({"<var>,var9=1", "<if>,var1==1", "<var>,var2=1", "<elsif>,var1==2", "<var>,var2=2",
                              "<els>", "<var>,var2+=3", "<endif>", "<var>,var2=4"});
  EXPECT_EQ(DescribeBlocks(s), (Blocks{
                                   "0: var0 if(c>1,c>2,T>3)!",
                                   "1: var0 endif>4!",
                                   "2: var0 endif>4!",
                                   "3: var1 endif>4!",
                                   "4: var0",
                               }));
}

TEST_F(BlockLayout, IfWithoutElseAsFirstAndLastLines) {
  Sequence s = CompileScript({"<if>,var1==1", "<wt>,5", "<endif>"});
  EXPECT_EQ(DescribeBlocks(s), (Blocks{"0: if(c>1,T>2)!", "1: wt(5)! endif>2!", "2:"}));
}

TEST_F(BlockLayout, SelectWithCases) {
  Sequence s = CompileScript({"<var>,var1=0", "<sel>,P,Q,R", "<var>,var1=1", "<case>", "<var>,var1+=1", "<case>",
                              "<var>,var2=2", "<case>", "<var>,var3=3", "<endsel>", "<wt>,1"});
  // Lines between "<sel>" and the first "<case>" belong to option 0.
  EXPECT_EQ(DescribeBlocks(s), (Blocks{
                                   "0: var0 sel(P|Q|R;1,2,3;)!",
                                   "1: var0 var1 endsel>4!",
                                   "2: var0 endsel>4!",
                                   "3: var0 endsel>4!",
                                   "4: wt(1)!",
                               }));
}

TEST_F(BlockLayout, SelectOptionsAndBraceGroups) {
  struct Case {
    const char* line;
    const char* sel;
  } cases[] = {
      {"<sel>,Yes,No,{1}", "sel(Yes|No;1,2;1)!"},
      {"<sel>,a,b,c,{0,2}", "sel(a|b|c;1,2,3;0,2)!"},
      {"<sel>,a,b,{5}", "sel(a|b;1,2;5)!"},    // out of range: ignored when shown
      {"<sel>,{1},a,b", "sel({1}|a;1,2;1)!"},  // a group before the options is an option
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int options = std::string(c.sel).find("a|b|c") != std::string::npos ? 3 : 2;
    Lines script = {c.line, "<case>"};
    for (int i = 1; i < options; ++i) script.push_back("<case>");
    script.push_back("<endsel>");
    Sequence s = CompileScript(script);
    ASSERT_FALSE(s.blocks.at(0).empty());
    EXPECT_EQ(DescribeCommand(*s.blocks.at(0).back()), c.sel);
  }
}

TEST_F(BlockLayout, ChoicesThatNeverClose) {
  // One option opens nothing, and "<case>"/"<endsel>" outside a choice are dropped.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<sel>,only", "<case>", "<var>,var1=1", "<endsel>"})), (Blocks{"0: var0"}));
  // Fewer closings than options: the choice is never built; the blocks stay.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<sel>,a,b,c", "<case>", "<var>,var1=1", "<case>", "<endsel>"})),
            (Blocks{"0:", "1: var0", "2:"}));
  // A failed "<endsel>" stays counted: a second one closes the same block twice.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<sel>,a,b", "<case>", "<var>,var1=1", "<endsel>", "<endsel>"})),
            (Blocks{"0: sel(a|b;1,1;)!", "1: var0 endsel>2! endsel>2!", "2:"}));
}

TEST_F(BlockLayout, ConstructsDoNotNest) {
  // An "<if>" inside an open "<if>" replaces it: the outer IfCommand is never built.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<if>,var1==1", "<var>,var1=1", "<if>,var2==2", "<var>,var2=2", "<endif>"})),
            (Blocks{"0:", "1: var0 if(c>2,T>3)!", "2: var0 endif>3!", "3:"}));
  // A "<sel>" inside an "<if>" branch drops the branch ends recorded so far.
  EXPECT_EQ(
      DescribeBlocks(CompileScript({"<if>,var1==1", "<var>,var1=1", "<elsif>,var1==2", "<var>,var1=2", "<sel>,p,q",
                                    "<case>", "<var>,var1=3", "<case>", "<var>,var1=4", "<endsel>", "<endif>"})),
      (Blocks{
          "0: if(c>1,c>2,T>6)!",
          "1: var0",
          "2: var0 sel(p|q;3,4;)!",
          "3: var0 endsel>5!",
          "4: var0 endsel>5!",
          "5: endif>6!",
          "6:",
      }));
  // An "<if>" inside the first case loses no case, but option 0 jumps past the inner "<endif>".
  EXPECT_EQ(DescribeBlocks(CompileScript({"<sel>,p,q", "<case>", "<if>,var1==1", "<var>,var1=1", "<endif>", "<case>",
                                          "<var>,var1=2", "<endsel>"})),
            (Blocks{
                "0: sel(p|q;3,4;)!",
                "1: if(c>2,T>3)!",
                "2: var0 endif>3!",
                "3: endsel>5!",
                "4: var0 endsel>5!",
                "5:",
            }));
}

TEST_F(BlockLayout, MalformedKeywordLinesAreConsumedOrDropped) {
  EXPECT_EQ(DescribeBlocks(CompileScript({"<if>", "<if>,nothing", "<if>,var1==1,x", "<var>,var1=1"})),
            (Blocks{"0: var0"}));
  // Inside an "<if>": wrong counts change nothing.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<if>,var1==1", "<els>,x", "<endif>,x", "<elsif>", "<endif>"})),
            (Blocks{"0: if(c>1,T>2)!", "1: endif>2!", "2:"}));
  // Outside their constructs these words are no keywords and nobody takes them.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<elsif>,var1==1", "<els>", "<endif>", "<case>", "<endsel>"})),
            (Blocks{"0:"}));
  // An operand that does not resolve leaves a branch without a condition.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<if>,var100==1", "<endif>"})),
            (Blocks{"0: if(->1,T>2)!", "1: endif>2!", "2:"}));
}

TEST_F(BlockLayout, WaitLines) {
  EXPECT_EQ(DescribeBlocks(CompileScript({"<wt>,cmd", "<var>,var1=1", "<wt>,cmd", "<wt>,60", "<wt>", "<wt>,1,2",
                                          "<wt>,abc", "<wt>,xcmdx", "<wt>,-5"})),
            (Blocks{"0: var0! wt(60)! wt(0)! wt(-5)!"}));
  // Right after a keyword closed a block nothing is pending: "cmd" changes nothing.
  EXPECT_EQ(DescribeBlocks(CompileScript({"<var>,var1=1", "<if>,var1==1", "<wt>,cmd", "<endif>"})),
            (Blocks{"0: var0 if(c>1,T>2)!", "1: endif>2!", "2:"}));
}

// ---------------------------------------------------------------------------
// Waits

class Waits : public ScriptFixture {};

int UpdatesUntilDone(WaitCommand& wait, int limit = 1000) {
  for (int n = 1; n <= limit; ++n)
    if (wait.Update()) return n;
  return -1;
}

TEST_F(Waits, FinishAfterTheirLengthAtTheSharedSpeed) {
  struct Case {
    int length, speed, updates;
  } cases[] = {
      {0, 1, 1}, {-3, 1, 1}, {1, 1, 2}, {60, 1, 61}, {60, 8, 9}, {7, 8, 2}, {60, 255, 2}, {2147483647, 255, 8421506},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " at " << c.speed);
    waitState = WaitState{};
    waitState.speed = c.speed;
    WaitCommand wait(c.length);
    EXPECT_EQ(UpdatesUntilDone(wait, 10000000), c.updates);
    EXPECT_TRUE(waitState.done);
  }
}

TEST_F(Waits, ShareOneRecord) {
  WaitCommand a(10), b(4);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(a.Update());
  EXPECT_EQ(waitState.counter, 5);
  // A wait that starts restarts the count for both.
  EXPECT_FALSE(b.Update());
  EXPECT_EQ(waitState.length, 4);
  EXPECT_EQ(waitState.counter, 1);
  EXPECT_FALSE(a.Update());  // both add the speed
  EXPECT_FALSE(b.Update());
  EXPECT_FALSE(a.Update());
  EXPECT_TRUE(b.Update());
  EXPECT_TRUE(a.Update());

  // Reached again without a reset: finished at once, the record being done.
  EXPECT_TRUE(b.Update());
  b.Reset();
  EXPECT_FALSE(b.Update());
}

}  // namespace

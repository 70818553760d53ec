// Script variables, the condition grammar and the "<var>" command.
#include <gtest/gtest.h>

#include <typeinfo>

#include "script/Condition.h"
#include "script/ScriptState.h"

namespace {

// Resets the script state on construction and destruction, so no test sees variables another test
// left behind.
class Conditions : public ::testing::Test {
 protected:
  Conditions() { ResetScriptState(); }
  ~Conditions() override { ResetScriptState(); }
};

// Names the exact dynamic type of a parsed condition through typeid, giving "none" for a null
// condition and "?" for any type not listed, including subclasses of the listed ones.
const char* KindOf(const Condition& c) {
  if (!c) return "none";
  const BinaryOperatorBase& b = *c;
  if (typeid(b) == typeid(Equal)) return "Equal";
  if (typeid(b) == typeid(NotEqual)) return "NotEqual";
  if (typeid(b) == typeid(GreaterEqual)) return "GreaterEqual";
  if (typeid(b) == typeid(GreaterThan)) return "GreaterThan";
  if (typeid(b) == typeid(LessEqual)) return "LessEqual";
  if (typeid(b) == typeid(LessThan)) return "LessThan";
  if (typeid(b) == typeid(BitSet)) return "BitSet";
  if (typeid(b) == typeid(AlwaysTrue)) return "AlwaysTrue";
  return "?";
}

// Two results are checked apart: ok says whether the text has the shape of a condition, while
// condition stays null when an operand fails to resolve, so "var100==1" is ok yet has no
// condition. ">=" and "<=" must yield their own kinds rather than ">" or "<".
TEST_F(Conditions, ParseChoosesTheKindByTheFirstMatchingOperator) {
  struct Case {
    const char* text;
    bool ok;
    const char* kind;
  } cases[] = {
      {"var1>=1", true, "GreaterEqual"},
      {"var1>1", true, "GreaterThan"},
      {"var2<=0", true, "LessEqual"},
      {"var2<0", true, "LessThan"},
      {"var1!=0", true, "NotEqual"},
      {"var5==var5", true, "Equal"},
      {"5==5", true, "Equal"},
      {"var3 BIT 4", true, "BitSet"},
      {"var1 == 3", true, "Equal"},
      {"var100==1", true, "none"},  // the shape of a condition, an operand that does not resolve
      {"var1x2==1", true, "none"},  // two integers in one operand
      {"var1==x", true, "none"},    // no digit: invalid
      {"==1", false, "none"},
      {"var1==", false, "none"},
      {"var1==var2==3", false, "none"},  // three pieces
      {"var1", false, "none"},
      {"var1=1", false, "none"},
      {"var1\r==1", false, "none"},  // "." spans no CR
      {"dontcare", false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedCondition parsed = ParseCondition(c.text);
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_STREQ(KindOf(parsed.condition), c.kind);
  }
}

// The operands point into scriptVariables instead of holding copies, so a condition reads each
// variable's value at the moment it is evaluated.
TEST_F(Conditions, OperandsReadTheVariablesWhenEvaluated) {
  ParsedCondition same = ParseCondition("var5==var5");
  ASSERT_TRUE(same.condition);
  // Both sides of "var5==var5" point at the same slot of the table.
  EXPECT_EQ(same.condition->lhs.get(), &scriptVariables[5]);
  EXPECT_EQ(same.condition->rhs.get(), &scriptVariables[5]);

  Condition ge = ParseCondition("var1>=3").condition;
  ASSERT_TRUE(ge);
  // var1 is below 3 here, so the condition fails until var1 is set to 3.
  EXPECT_FALSE(ge->Evaluate());
  scriptVariables[1] = 3;
  EXPECT_TRUE(ge->Evaluate());

  // Constants read leniently: blanks first, a sign, "x5" reads 0, "VAR1" is a constant 0.
  struct Case {
    const char* text;
    bool holds;
  } cases[] = {
      {"-3< 12", true}, {"x5==0", true},   {"VAR1==0", true}, {" 7 ==7", true},
      {"2>=3", false},  {"5 BIT 4", true}, {"5BIT2", false},  {"var3BIT0", true},
  };
  // "5BIT2" fails because 5 & 2 is 0, while "var3BIT0" holds because any value ANDed with 0 equals
  // 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Condition condition = ParseCondition(c.text).condition;
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->Evaluate(), c.holds);
  }
}

// BitSet holds only when every bit of the right operand is set in the left, that is (lhs & rhs) ==
// rhs; for example 12 & 4 is 4 and holds, while 3 & 4 is 0 and fails.
TEST_F(Conditions, BitSetTestsEveryBitOfTheRightOperand) {
  Condition bit = ParseCondition("var3 BIT 4").condition;
  ASSERT_TRUE(bit);
  for (int value : {0, 3, 4, 5, 12, -1, 8}) {
    SCOPED_TRACE(value);
    scriptVariables[3] = value;
    EXPECT_EQ(bit->Evaluate(), (value & 4) == 4);
  }
  scriptVariables[3] = 0;
  // A right operand of INT_MIN has only the sign bit set, so 0 fails and -1, which has every bit
  // set, holds.
  scriptVariables[4] = -2147483647 - 1;
  Condition sign = ParseCondition("var3 BIT var4").condition;
  EXPECT_FALSE(sign->Evaluate());
  scriptVariables[3] = -1;
  EXPECT_TRUE(sign->Evaluate());
}

// ConditionHolds treats a null condition as false, so a sequence entry whose operand did not
// resolve never fires.
TEST_F(Conditions, AnEmptyConditionNeverHolds) {
  EXPECT_FALSE(ConditionHolds(nullptr));
  EXPECT_TRUE(ConditionHolds(std::make_shared<AlwaysTrue>()));
}

TEST_F(Conditions, VariableNumbersOutsideTheTableNeverResolve) {
  // Each of these would name memory outside the 100 variables if read naively.
  for (const char* text : {"var100", "var4294967295", "var2147483648", "var99999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ResolveOperands(text, "1").valid);
    EXPECT_EQ(MakeVariableCommand({"<var>", std::string(text) + "=1"}, 0), nullptr);
  }
  // var99 and var0 are the two ends of the table, and both still resolve.
  ResolvedOperands edge = ResolveOperands("var99", "var0");
  ASSERT_TRUE(edge.valid);
  EXPECT_EQ(edge.lhs.get(), &scriptVariables[99]);
  EXPECT_EQ(edge.rhs.get(), &scriptVariables[0]);
}

TEST_F(Conditions, VarCommandsAssignAndAdd) {
  // Each "<var>" command must be non-blocking, keep block 0 as its next block and finish on its
  // first Update.
  auto run = [](const std::string& assignment) {
    auto command = MakeVariableCommand({"<var>", assignment}, 0);
    EXPECT_TRUE(command) << assignment;
    if (!command) return;
    EXPECT_FALSE(command->blocking);
    EXPECT_EQ(command->NextBlock(), 0);
    EXPECT_TRUE(command->Update());  // finished on its first update
  };
  run("var7=12");
  EXPECT_EQ(scriptVariables[7], 12);
  run("var7+=-2");
  EXPECT_EQ(scriptVariables[7], 10);
  scriptVariables[8] = 33;
  run("var7=var8");
  EXPECT_EQ(scriptVariables[7], 33);
  // Blanks around the operands and around "+=" are accepted.
  run(" var7 += var8 ");
  EXPECT_EQ(scriptVariables[7], 66);

  // A constant target is a copy of its own: running changes no variable.
  auto constant = MakeVariableCommand({"<var>", "3=var1"}, 0);
  ASSERT_TRUE(constant);
  scriptVariables[1] = 5;
  // The whole table is compared, so a write to any slot would show.
  std::array<int, kScriptVariableCount> before = scriptVariables;
  constant->Update();
  EXPECT_EQ(scriptVariables, before);
}

// Rejected forms include a comparison, an arithmetic expression, a missing side, a chained "+="
// and a target or source that is neither a variable nor a number.
TEST_F(Conditions, VarLinesThatDoNotReadYieldNothing) {
  for (const char* assignment :
       {"var1==2", "var1=var1+1", "var1", "=1", "var1=", "var1+=", "var1+=2+=3", "var1=x", "x=var1"}) {
    SCOPED_TRACE(assignment);
    EXPECT_EQ(MakeVariableCommand({"<var>", assignment}, 0), nullptr);
  }
  // The line must have exactly two fields: an extra one, even after a valid assignment, makes the
  // factory return nothing, and so does a missing one.
  EXPECT_EQ(MakeVariableCommand({"<var>", "var1=2", "extra"}, 0), nullptr);
  EXPECT_EQ(MakeVariableCommand({"<var>"}, 0), nullptr);
}

// Addition wraps in two's complement: INT_MAX plus 1 gives INT_MIN, and adding -1 to that gives
// INT_MAX again.
TEST_F(Conditions, AdditionWrapsAround) {
  scriptVariables[0] = 2147483647;
  auto add = MakeVariableCommand({"<var>", "var0+=1"}, 0);
  ASSERT_TRUE(add);
  add->Update();
  EXPECT_EQ(scriptVariables[0], -2147483647 - 1);
  auto sub = MakeVariableCommand({"<var>", "var0+=-1"}, 0);
  sub->Update();
  EXPECT_EQ(scriptVariables[0], 2147483647);
}

}  // namespace

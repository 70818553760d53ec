// Script variables and the two-operand conditions that test them.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "script/Command.h"

// The 100 ints that scripts name var0 to var99; cleared each time the field
// is entered, never saved.
inline constexpr int kScriptVariableCount = 100;
extern std::array<int, kScriptVariableCount> scriptVariables;

// A shared reference to one int: an entry of scriptVariables (not owned) or
// a constant of its own. Read each time a condition or command runs.
using Operand = std::shared_ptr<int>;

class BinaryOperatorBase {
 public:
  BinaryOperatorBase(Operand left, Operand right) : lhs(std::move(left)), rhs(std::move(right)) {}
  virtual bool Evaluate() const = 0;

  Operand lhs;
  Operand rhs;

 protected:
  ~BinaryOperatorBase() = default;  // always held by shared owners of the concrete kind
};

using Condition = std::shared_ptr<BinaryOperatorBase>;

class Equal final : public BinaryOperatorBase {
 public:
  using BinaryOperatorBase::BinaryOperatorBase;
  bool Evaluate() const override { return *lhs == *rhs; }
};
class NotEqual final : public BinaryOperatorBase {
 public:
  using BinaryOperatorBase::BinaryOperatorBase;
  bool Evaluate() const override { return *lhs != *rhs; }
};
class GreaterEqual final : public BinaryOperatorBase {
 public:
  using BinaryOperatorBase::BinaryOperatorBase;
  bool Evaluate() const override { return *lhs >= *rhs; }
};
class GreaterThan final : public BinaryOperatorBase {
 public:
  using BinaryOperatorBase::BinaryOperatorBase;
  bool Evaluate() const override { return *lhs > *rhs; }
};
class LessEqual final : public BinaryOperatorBase {
 public:
  using BinaryOperatorBase::BinaryOperatorBase;
  bool Evaluate() const override { return *lhs <= *rhs; }
};
class LessThan final : public BinaryOperatorBase {
 public:
  using BinaryOperatorBase::BinaryOperatorBase;
  bool Evaluate() const override { return *lhs < *rhs; }
};
// Every bit of the right operand is set in the left one (a right operand of 0
// always holds).
class BitSet final : public BinaryOperatorBase {
 public:
  using BinaryOperatorBase::BinaryOperatorBase;
  bool Evaluate() const override {
    unsigned l = static_cast<unsigned>(*lhs), r = static_cast<unsigned>(*rhs);
    return (l & r) == r;
  }
};
// The "else" branch of an If: holds always; its operands are empty and never read.
class AlwaysTrue final : public BinaryOperatorBase {
 public:
  AlwaysTrue() : BinaryOperatorBase(nullptr, nullptr) {}
  bool Evaluate() const override { return true; }
};

// An entry that may be empty (an operand that did not resolve) never holds.
inline bool ConditionHolds(const Condition& condition) { return condition && condition->Evaluate(); }

struct ParsedCondition {
  bool ok = false;      // the text has the shape of a condition
  Condition condition;  // empty when an operand did not resolve
};
// operand, operator, operand, for example "var3==1" or "var3 BIT 4".
ParsedCondition ParseCondition(const std::string& text);

struct ResolvedOperands {
  bool valid = false;
  Operand lhs;
  Operand rhs;
};
// A text naming varN (exactly one integer in it, 0 <= N < 100) is that
// variable; another text holding a digit is a constant read leniently;
// anything else is invalid.
ResolvedOperands ResolveOperands(const std::string& leftText, const std::string& rightText);

// The "<var>" command: assigns (mode 0) or adds (mode 1, wrapping) the source
// to the target; finishes on its first update.
class OperationVariableCommand final : public CommandBase {
 public:
  OperationVariableCommand(int mode, Operand target, Operand source);
  bool Update() override;
  int NextBlock() override { return 0; }

  int mode;
  Operand target;
  Operand source;
};

// "<var>", 2 fields: "target=source" or "target+=source".
std::shared_ptr<CommandBase> MakeVariableCommand(const std::vector<std::string>& fields, int objectId);

/*
 * Turns script text into conditions and variable commands over the shared table scriptVariables.
 * ParseCondition finds the first operator in kOperators that occurs in the text, splits the text
 * there and passes both sides to ResolveOperands. MakeVariableCommand does the same with "+=" or
 * "=". A resolved operand is either a pointer into scriptVariables with no owner or a newly
 * allocated constant, so a built condition or command reads the table's value at the time it runs,
 * not at the time it was parsed.
 */
#include "script/Condition.h"

#include <cstdint>

#include "framework/TextData.h"
#include "script/ScriptText.h"

std::array<int, kScriptVariableCount> scriptVariables{};

namespace {

struct OperatorForm {
  const char* separator;
  Condition (*make)(Operand, Operand);
};

template <class Kind>
Condition Make(Operand l, Operand r) {
  return std::make_shared<Kind>(std::move(l), std::move(r));
}

// Tested in this order; the first whose shape matches decides, so "!=" is
// found before ">" and "<", and ">=" before ">".
const OperatorForm kOperators[] = {
    {"==", &Make<Equal>},     {"!=", &Make<NotEqual>}, {">=", &Make<GreaterEqual>}, {">", &Make<GreaterThan>},
    {"<=", &Make<LessEqual>}, {"<", &Make<LessThan>},  {"BIT", &Make<BitSet>},
};

bool ResolveOne(const std::string& text, Operand& out) {
  if (scripttext::NamesVariable(text)) {
    std::vector<int> numbers = scripttext::ExtractIntegers(text);
    // A name holding two numbers, such as "var1x2", is rejected rather than read as either one.
    if (numbers.size() != 1) return false;
    int index = numbers[0];
    // Only var0..var99 name memory; anything else is no operand at all.
    if (index < 0 || index >= kScriptVariableCount) return false;
    // Refers to the table entry without owning it.
    out = Operand(std::shared_ptr<void>(), &scriptVariables[static_cast<std::size_t>(index)]);
    return true;
  }
  if (scripttext::HoldsDigit(text)) {
    // Any other text with a digit in it becomes a constant of its own, e.g. "5" or "-3".
    out = std::make_shared<int>(ParseLenientInt(text));
    return true;
  }
  return false;
}

}  // namespace

ResolvedOperands ResolveOperands(const std::string& leftText, const std::string& rightText) {
  ResolvedOperands result;
  bool leftValid = ResolveOne(leftText, result.lhs);
  bool rightValid = ResolveOne(rightText, result.rhs);
  result.valid = leftValid && rightValid;
  // Both sides are dropped together, so a caller never gets one resolved operand beside an empty
  // one.
  if (!result.valid) result.lhs = result.rhs = nullptr;
  return result;
}

ParsedCondition ParseCondition(const std::string& text) {
  ParsedCondition result;
  for (const OperatorForm& form : kOperators) {
    if (!scripttext::HasInfix(text, form.separator)) continue;
    std::vector<std::string> pieces = scripttext::SplitAt(text, form.separator);
    // "var1==2==3" splits into three pieces; the text then is no condition, and the later
    // operators are not tried.
    if (pieces.size() != 2) return result;
    // The shape alone sets ok: with an operand that does not resolve, the condition stays empty
    // and ConditionHolds treats it as false.
    result.ok = true;
    ResolvedOperands operands = ResolveOperands(pieces[0], pieces[1]);
    if (operands.valid) result.condition = form.make(operands.lhs, operands.rhs);
    return result;
  }
  return result;
}

OperationVariableCommand::OperationVariableCommand(int m, Operand t, Operand s)
    : mode(m), target(std::move(t)), source(std::move(s)) {
  blocking = false;
}

bool OperationVariableCommand::Update() {
  // Any mode other than 0 or 1 also changes nothing and finishes.
  if (!target || !source) return true;
  if (mode == 0) {
    *target = *source;
  } else if (mode == 1) {
    // Two's-complement wrap-around, without the undefined signed overflow.
    *target = static_cast<int>(static_cast<std::uint32_t>(*target) + static_cast<std::uint32_t>(*source));
  }
  return true;
}

std::shared_ptr<CommandBase> MakeVariableCommand(const std::vector<std::string>& fields, int) {
  if (!commandfields::HasTag(fields, "<var>") || fields.size() != 2) return nullptr;
  const std::string& assignment = fields[1];
  int mode;
  const char* separator;
  // "+=" is tested first because "var1+=2" also contains "=" and would otherwise be split there.
  if (scripttext::HasInfix(assignment, "+=")) {
    mode = 1;
    separator = "+=";
  } else if (scripttext::HasInfix(assignment, "=")) {
    mode = 0;
    separator = "=";
  } else {
    return nullptr;
  }
  std::vector<std::string> pieces = scripttext::SplitAt(assignment, separator);
  if (pieces.size() != 2) return nullptr;
  ResolvedOperands operands = ResolveOperands(pieces[0], pieces[1]);
  if (!operands.valid) return nullptr;
  // The target may be a constant, as in "5=var1"; the command then writes only its own int and no
  // variable changes.
  return std::make_shared<OperationVariableCommand>(mode, operands.lhs, operands.rhs);
}

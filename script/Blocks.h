// The structural commands that the block keywords build: If branches, the
// script choice, and waits. All of them block the runner.
#pragma once

#include <string>
#include <vector>

#include "script/Command.h"
#include "script/Condition.h"

struct IfBranch {
  Condition condition;  // may be empty: then the branch does not hold
  int targetBlock = 0;
};

// Jumps to the block of the first branch that holds.
class IfCommand final : public CommandBase {
 public:
  explicit IfCommand(std::vector<IfBranch> b) : branches(std::move(b)) { blocking = true; }
  bool Update() override { return true; }
  int NextBlock() override;

  std::vector<IfBranch> branches;
};

// Ends a branch body: jumps to the block after "<endif>".
class EndIfCommand final : public CommandBase {
 public:
  explicit EndIfCommand(int target) : targetBlock(target) { blocking = true; }
  bool Update() override { return true; }
  int NextBlock() override { return targetBlock; }

  int targetBlock;
};

// Ends a case body: jumps to the block after "<endsel>".
class EndSelectWindowCommand final : public CommandBase {
 public:
  explicit EndSelectWindowCommand(int target) : targetBlock(target) { blocking = true; }
  bool Update() override { return true; }
  int NextBlock() override { return targetBlock; }

  int targetBlock;
};

// Offers a choice in the field manager's select window and jumps to the case
// block of the option decided.
class SelectWindowCommand final : public CommandBase {
 public:
  SelectWindowCommand(std::vector<std::string> o, std::vector<int> cases, std::vector<int> disabled)
      : options(std::move(o)), caseBlocks(std::move(cases)), disabledIndices(std::move(disabled)) {
    blocking = true;
  }
  bool Update() override;
  int NextBlock() override;
  void Reset() override { started = false; }

  std::vector<std::string> options;
  std::vector<int> caseBlocks;
  std::vector<int> disabledIndices;
  bool started = false;
};

// The one record shared by every wait; its speed is set by the field's frame
// hooks (1 normally, 8 fast-forwarding, 255 skipping).
struct WaitState {
  int length = 0;
  int counter = 0;
  bool done = false;
  int speed = 1;
};
extern WaitState waitState;

// Waits `length` frames at speed 1, counting in the shared record.
class WaitCommand final : public CommandBase {
 public:
  explicit WaitCommand(int frames) : length(frames) { blocking = true; }
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  int length;
  bool started = false;
};

// Where the choice window stands and what it shows.
inline constexpr const char* kChoiceWindowImage = "Data/SystemFiles/SelectWindow.png";
inline constexpr int kChoiceWindowX = 140;
inline constexpr int kChoiceWindowY = 160;

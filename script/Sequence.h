// One event script of a field object, and the runner that advances it by one
// step per field frame.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/Command.h"
#include "script/Condition.h"

class CharaManage;

using CommandList = std::vector<std::shared_ptr<CommandBase>>;

// Triggers.
inline constexpr int kTriggerDontCare = 0;    // fires whenever the sequence is idle
inline constexpr int kTriggerConditions = 1;  // fires when every condition holds
inline constexpr int kTriggerAction = 2;      // the owner's action trigger
inline constexpr int kTriggerContact = 3;     // the owner's contact trigger

// A plain record, copied by value: a copy shares every command (with its run
// state) and every condition with the record it was copied from.
struct Sequence {
  CharaManage* owner = nullptr;  // set at episode start
  std::string name;
  int trigger = kTriggerDontCare;
  int parallel = 0;                   // 0 serial, 1 parallel
  std::vector<Condition> conditions;  // one entry per condition line; may be empty
  std::map<int, CommandList> blocks;  // block id -> commands in order
  std::size_t current = 0;            // next command to fetch in blocks[currentBlock]
  CommandList inProgress;             // fetched, not finished, oldest first
  bool running = false;
  int currentBlock = 0;
  bool fetchPending = false;
};

// One frame of the sequence: trigger test when idle, fetch up to the first
// blocking command, update every command in progress.
void RunSequenceStep(Sequence& sequence, bool& serialFlag);

// Moves `current` past the command at `current` (or jumps by its NextBlock);
// true when the end of the block was reached and the run ended.
bool AdvanceSequence(Sequence& sequence, bool& serialFlag);

// Puts a sequence at the start of block 0, idle, with nothing in progress
// (what the episode start does for every sequence).
void PrepareSequence(Sequence& sequence, CharaManage* owner);

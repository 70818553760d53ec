// The script engine tests' fixture: the headless platform with the factory
// tables registered, a command that records its updates, and compact texts of
// compiled blocks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "script/Blocks.h"
#include "script/Command.h"
#include "script/Compiler.h"
#include "script/PictureLayers.h"
#include "script/Sequence.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace qvtest {

// Which entries of which factory table take the line: "A1" ... "A17",
// "B1" ... "B15", in table order.
inline std::vector<std::string> Takers(const std::vector<std::string>& fields, int objectId = 0) {
  std::vector<std::string> takers;
  for (std::size_t i = 0; i < commandFactoriesA.size(); ++i)
    if (commandFactoriesA[i](fields, objectId)) takers.push_back("A" + std::to_string(i + 1));
  for (std::size_t i = 0; i < commandFactoriesB.size(); ++i)
    if (commandFactoriesB[i](fields, objectId)) takers.push_back("B" + std::to_string(i + 1));
  return takers;
}

// Finishes on its `frames`-th update; writes "<name>" to the log at every
// update so tests can see the order of updates within and across frames.
class StubCommand final : public CommandBase {
 public:
  StubCommand(std::string n, int f, bool block, std::vector<std::string>* l, int next = 0)
      : name(std::move(n)), frames(f), nextBlock(next), log(l) {
    blocking = block;
  }
  bool Update() override {
    ++updates;
    if (log) log->push_back(name);
    return updates >= frames;
  }
  int NextBlock() override { return nextBlock; }
  void Reset() override { updates = 0; }

  std::string name;
  int frames;
  int nextBlock;
  int updates = 0;
  std::vector<std::string>* log;
};

inline std::shared_ptr<StubCommand> Stub(std::string name, int frames, bool blocking, std::vector<std::string>* log,
                                         int next = 0) {
  return std::make_shared<StubCommand>(std::move(name), frames, blocking, log, next);
}

// The headless platform, a clean program state, and both factory tables
// filled as start-up fills them.
class ScriptFixture : public ::testing::Test {
 protected:
  ScriptFixture() {
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
  }
  qvtest::HeadlessPlatformGuard platform_;
};

// ---------------------------------------------------------------------------
// A compact text of a compiled block, one entry per command:
//   var(0|1)        OperationVariableCommand (assign | add)
//   pct(mode,id,layer,x,y)   str(text,layer,colour,mode,x,y)
//   wt(N)           WaitCommand
//   if(a>1,b>2,T>3) IfCommand: per branch c (a condition), T (AlwaysTrue) or
//                   - (empty), then the target block
//   endif>N  endsel>N
//   sel(P|Q|R;1,2,3;disabled)  SelectWindowCommand
// A trailing "!" marks a command that blocks.
inline std::string DescribeCommand(CommandBase& c) {
  std::ostringstream out;
  auto join = [](const auto& list, const char* sep) {
    std::ostringstream s;
    for (std::size_t i = 0; i < list.size(); ++i) s << (i ? sep : "") << list[i];
    return s.str();
  };
  if (auto* v = dynamic_cast<OperationVariableCommand*>(&c)) {
    out << "var" << v->mode;
  } else if (auto* p = dynamic_cast<PictureCommand*>(&c)) {
    out << "pct(" << p->mode << "," << p->pictureId << "," << p->layer << "," << p->x << "," << p->y << ")";
  } else if (auto* s = dynamic_cast<StringCommand*>(&c)) {
    out << "str(" << s->text << "," << s->layer << "," << std::hex << s->colour << std::dec << "," << s->mode << ","
        << s->x << "," << s->y << ")";
  } else if (auto* w = dynamic_cast<WaitCommand*>(&c)) {
    out << "wt(" << w->length << ")";
  } else if (auto* i = dynamic_cast<IfCommand*>(&c)) {
    out << "if(";
    for (std::size_t k = 0; k < i->branches.size(); ++k) {
      const Condition& cond = i->branches[k].condition;
      const char* kind = !cond ? "-" : (typeid(*cond) == typeid(AlwaysTrue) ? "T" : "c");
      out << (k ? "," : "") << kind << ">" << i->branches[k].targetBlock;
    }
    out << ")";
  } else if (auto* e = dynamic_cast<EndIfCommand*>(&c)) {
    out << "endif>" << e->targetBlock;
  } else if (auto* es = dynamic_cast<EndSelectWindowCommand*>(&c)) {
    out << "endsel>" << es->targetBlock;
  } else if (auto* sel = dynamic_cast<SelectWindowCommand*>(&c)) {
    out << "sel(" << join(sel->options, "|") << ";" << join(sel->caseBlocks, ",") << ";"
        << join(sel->disabledIndices, ",") << ")";
  } else if (auto* stub = dynamic_cast<StubCommand*>(&c)) {
    out << stub->name;
  } else {
    out << "?";
  }
  if (c.blocking) out << "!";
  return out.str();
}

// Every block of the sequence, in block order: "id: cmd cmd ...".
inline std::vector<std::string> DescribeBlocks(const Sequence& sequence) {
  std::vector<std::string> blocks;
  for (const auto& [id, commands] : sequence.blocks) {
    std::string line = std::to_string(id) + ":";
    for (const auto& command : commands) line += " " + DescribeCommand(*command);
    blocks.push_back(line);
  }
  return blocks;
}

// Compiles the lines as the "[Processing]" section of one sequence file, with
// a compiler of its own, and returns the sequence.
inline Sequence CompileScript(const std::vector<std::string>& script) {
  ObjectCompiler compiler;
  compiler.BeginGroup();
  compiler.BeginFile();
  for (const char* line : {"[DataType]", "SeqData", "[Processing]"}) compiler.CompileLine(line, "Scn");
  for (const std::string& line : script) compiler.CompileLine(line, "Scn");
  compiler.EndFile();
  return compiler.objectPrototype.sequences.back();
}

}  // namespace qvtest

// The object and sequence compiler: file kinds, sections, groups, the
// persisting prototype, and the lines that reach the factories.
#include <gtest/gtest.h>

#include <typeinfo>

#include "field/FieldManager.h"
#include "script/Compiler.h"
#include "script/PictureLayers.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

class Compiler : public ScriptFixture {
 protected:
  // Compiles one group of files (written now) with the test's own compiler.
  void Compile(const std::vector<std::pair<std::string, Lines>>& files) {
    std::vector<std::string> paths;
    for (const auto& [name, lines] : files) paths.push_back(folder.Write(name, lines));
    compiler.CompileObjectGroup(paths, "Scn", objects);
  }
  qvtest::Scratch folder;
  ObjectCompiler compiler;
  ObjectTable objects;
};

const Lines kObjectFile = {
    "// a comment",
    "[DataType]",
    "ObjectData",
    "[ObjectID]",
    "5",
    "[ObjectName]",
    "Mika, the guide",
    "[NameColor]",
    "ff8000",
    "[InitPos]",
    "1,12,7",
    "[VisibleGraphic]",
    "true",
    "[Collision]",
    "false",
    "[ExpandRange]",
    "0,1,-1,0",
    "[CharaChipList]",
    "0,Chara/mika.png",
    "1,Chara/mika2.png,",
    "2",
    "[FaceGraphicList]",
    "0,Face/smile.png",
    "3,Face/angry.png",
};

const Lines kSequenceFile = {
    "[DataType]",
    "SeqData",
    "[SeqName]",
    "Greeting, first",
    "[Attribute]",
    "parallel",
    "[ActivateCondition]",
    "var1==2",
    "var2>0",
    "[Processing]",
    "<var>,var1=3",
    "<pct>,GEN,7,2,10,20",
    "<str>,Hello,4,ffffff,GEN,5,6",
    "<unknown>,1",
    "<wt>,30",
};

TEST_F(Compiler, FillsTheObjectAndItsSequenceFromTheFiles) {
  Compile({{"obj.txt", kObjectFile}, {"seq.txt", kSequenceFile}});
  ASSERT_EQ(objects.size(), 1u);
  ASSERT_EQ(objects.count(5), 1u);
  const CharaManage& o = objects.at(5);
  EXPECT_EQ(o.objectId, 5);
  EXPECT_EQ(o.name, "Mika, the guide");  // the whole line, comma included
  EXPECT_EQ(o.nameColor, 0xFF8000);
  EXPECT_EQ(o.initialMapId, 1);
  EXPECT_EQ(o.initialX, 12);
  EXPECT_EQ(o.initialY, 7);
  EXPECT_TRUE(o.visible);
  EXPECT_FALSE(o.solid);
  EXPECT_EQ(o.rangeLeft, 0);
  EXPECT_EQ(o.rangeRight, 1);
  EXPECT_EQ(o.rangeTop, -1);
  EXPECT_EQ(o.rangeBottom, 0);
  // A trailing comma produces no empty field; a line of one field is dropped.
  EXPECT_EQ(o.charaChipList, (std::vector<GraphicListEntry>{{0, "Scn/Chara/mika.png"}, {1, "Scn/Chara/mika2.png"}}));
  EXPECT_EQ(o.faceGraphicList, (std::vector<GraphicListEntry>{{0, "Scn/Face/smile.png"}, {3, "Scn/Face/angry.png"}}));

  ASSERT_EQ(o.sequences.size(), 1u);
  const Sequence& s = o.sequences[0];
  EXPECT_EQ(s.name, "Greeting, first");
  EXPECT_EQ(s.parallel, 1);
  EXPECT_EQ(s.trigger, kTriggerConditions);
  ASSERT_EQ(s.conditions.size(), 2u);
  EXPECT_TRUE(s.conditions[0] && s.conditions[1]);
  ASSERT_EQ(s.blocks.size(), 1u);
  const CommandList& block = s.blocks.at(0);
  ASSERT_EQ(block.size(), 4u);  // the unknown line is dropped
  EXPECT_EQ(typeid(*block[0]), typeid(OperationVariableCommand));
  EXPECT_EQ(typeid(*block[1]), typeid(PictureCommand));
  EXPECT_EQ(typeid(*block[2]), typeid(StringCommand));
  EXPECT_EQ(typeid(*block[3]), typeid(WaitCommand));
  EXPECT_EQ(static_cast<WaitCommand&>(*block[3]).length, 30);

  // The stored object shares its commands with the compiler's prototype.
  EXPECT_EQ(compiler.objectPrototype.sequences[0].blocks.at(0)[0], block[0]);
}

TEST_F(Compiler, AGroupWhoseFileDoesNotOpenStoresNothing) {
  objects[5].name = "kept";
  std::string obj = folder.Write("obj.txt", kObjectFile);
  compiler.CompileObjectGroup({obj, folder / "missing.txt"}, "Scn", objects);
  EXPECT_EQ(objects.at(5).name, "kept");
  EXPECT_EQ(objects.size(), 1u);
  // What was read stays in the prototype until the next group's reset.
  EXPECT_EQ(compiler.objectPrototype.name, "Mika, the guide");
}

// A script that compiles more than the bound (the story of a generator gone
// wrong) ends its group as a file that does not open, and lets go of what it
// compiled; the next group compiles as usual. A file at the bound compiles.
TEST_F(Compiler, AScriptOverTheCommandBoundEndsItsGroupAsAFileThatDoesNotOpen) {
  auto script = [](std::size_t commands) {
    Lines lines = {"[DataType]", "SeqData", "[Processing]"};
    for (std::size_t i = 0; i < commands; ++i) lines.push_back("<var>,var70=0");
    return lines;
  };
  objects[5].name = "kept";
  std::string obj = folder.Write("obj.txt", kObjectFile);
  std::string over = folder.Write("over.txt", script(kMaxCompiledItemsPerFile + 1));
  std::string after = folder.Write("after.txt", {"[DataType]", "ObjectData", "[ObjectID]", "6"});
  compiler.CompileObjectGroup({obj, over, after}, "Scn", objects);
  EXPECT_EQ(objects.at(5).name, "kept");
  EXPECT_EQ(objects.size(), 1u);
  EXPECT_TRUE(compiler.pendingCommands.empty());
  EXPECT_TRUE(compiler.sequenceUnderConstruction.blocks.empty());
  compiler.CompileObjectGroup({after}, "Scn", objects);
  EXPECT_EQ(objects.count(6), 1u);

  std::string at = folder.Write("at.txt", script(kMaxCompiledItemsPerFile));
  compiler.CompileObjectGroup({obj, at}, "Scn", objects);
  ASSERT_EQ(objects.at(5).sequences.size(), 1u);
  EXPECT_EQ(objects.at(5).sequences[0].blocks.at(0).size(), kMaxCompiledItemsPerFile);
}

// Everything a file adds to its object counts towards the bound, whatever
// makes it: commands, waits, the blocks and commands of choices and ifs,
// conditions, and image list entries. Each file adds one item more than the
// limit, or exactly the limit.
TEST_F(Compiler, EveryKindOfItemCountsTowardsTheBound) {
  constexpr std::size_t kLimit = 56;
  auto repeat = [](Lines head, const Lines& unit, std::size_t times, const Lines& tail = {}) {
    for (std::size_t i = 0; i < times; ++i) head.insert(head.end(), unit.begin(), unit.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const Lines seq = {"[DataType]", "SeqData", "[Processing]"};
  const Lines obj = {"[DataType]", "ObjectData", "[ObjectID]", "7"};
  // A choice of two options and a command after it: the block before the
  // choice, the second case's and the end's blocks, the choice command, two
  // ends and the command: 7 items.
  const Lines choice = {"<sel>,a,b", "<case>", "<case>", "<endsel>", "<var>,var1=1"};
  // An if with an else: the block before it and its first branch, the else's
  // block and branch, the end's block, the if command and two ends: 8 items.
  const Lines ifElse = {"<if>,var1==1", "<els>", "<endif>"};
  struct Case {
    const char* what;
    Lines at, over;
  } cases[] = {
      {"commands", repeat(seq, {"<pct>,GEN,1,1,0,0"}, kLimit), repeat(seq, {"<pct>,GEN,1,1,0,0"}, kLimit + 1)},
      {"waits", repeat(seq, {"<wt>,5"}, kLimit), repeat(seq, {"<wt>,5"}, kLimit + 1)},
      {"choices", repeat(seq, choice, kLimit / 7), repeat(seq, choice, kLimit / 7, {"<wt>,1"})},
      {"ifs", repeat(seq, ifElse, kLimit / 8), repeat(seq, ifElse, kLimit / 8, {"<wt>,1"})},
      {"blocks of an open choice", repeat(seq, {"<sel>,a,b", "<case>"}, 1, repeat({}, {"<case>"}, kLimit - 1)),
       repeat(seq, {"<sel>,a,b", "<case>"}, 1, repeat({}, {"<case>"}, kLimit))},
      {"conditions", repeat({"[DataType]", "SeqData", "[ActivateCondition]"}, {"var1==2"}, kLimit),
       repeat({"[DataType]", "SeqData", "[ActivateCondition]"}, {"action"}, kLimit + 1)},
      {"image list entries", repeat(repeat(obj, {"[CharaChipList]"}, 1), {"1,c.png"}, kLimit),
       repeat(repeat(obj, {"[FaceGraphicList]"}, 1), {"1,f.png"}, kLimit + 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool over : {false, true}) {
      objects.clear();
      compiler.itemLimit = kLimit;
      compiler.CompileObjectGroup({folder.Write("f.txt", over ? c.over : c.at)}, "Scn", objects);
      EXPECT_EQ(objects.size(), over ? 0u : 1u) << (over ? "over the limit" : "at the limit");
    }
  }
}

TEST_F(Compiler, AnEmptyGroupStoresTheResetPrototypeAsObjectZeroWithInheritedPlace) {
  Compile({{"obj.txt", kObjectFile}, {"seq.txt", kSequenceFile}});
  compiler.CompileObjectGroup({}, "Scn", objects);
  ASSERT_EQ(objects.count(0), 1u);
  const CharaManage& o = objects.at(0);
  EXPECT_EQ(o.objectId, 0);
  EXPECT_EQ(o.name, "");
  EXPECT_EQ(o.nameColor, 0xFFFFFF);
  EXPECT_FALSE(o.visible);
  EXPECT_TRUE(o.charaChipList.empty());
  EXPECT_TRUE(o.sequences.empty());
  // The initial position and range are those of the group before.
  EXPECT_EQ(o.initialMapId, 1);
  EXPECT_EQ(o.initialX, 12);
  EXPECT_EQ(o.initialY, 7);
  EXPECT_EQ(o.rangeRight, 1);
  EXPECT_EQ(o.rangeTop, -1);
}

TEST_F(Compiler, ThisResolvesToTheObjectIdReadSoFarInTheGroup) {
  // Remember which object id the factories were handed, per line.
  std::vector<int> ids;
  commandFactoriesB.push_back([&ids](const std::vector<std::string>& f, int id) -> std::shared_ptr<CommandBase> {
    if (commandfields::HasTag(f, "<probe>")) ids.push_back(commandfields::Object(f[1], id));
    return nullptr;
  });
  Lines seq = {"[DataType]", "SeqData", "[Processing]", "<probe>,this"};
  Compile({{"s1.txt", seq}, {"obj.txt", kObjectFile}, {"s2.txt", seq}});
  EXPECT_EQ(ids, (std::vector<int>{0, 5}));
  // Both sequences belong to object 5, in file order.
  EXPECT_EQ(objects.at(5).sequences.size(), 2u);
}

TEST_F(Compiler, TwoObjectFilesMergeLaterValuesWinning) {
  Lines second = {"[DataType]", "ObjectData", "[ObjectName]", "Second", "[FaceGraphicList]", "9,f.png"};
  Compile({{"a.txt", kObjectFile}, {"b.txt", second}});
  const CharaManage& o = objects.at(5);
  EXPECT_EQ(o.name, "Second");
  EXPECT_EQ(o.faceGraphicList.size(), 3u);
  EXPECT_EQ(o.faceGraphicList.back(), (GraphicListEntry{9, "Scn/f.png"}));
}

TEST_F(Compiler, ObjectValuesTheReaderRefuses) {
  Lines obj = {"[DataType]",    "ObjectData",  "[ObjectID]",       " 8x",       "[NameColor]",
               "0x00ff00",      "[NameColor]", "nothing hex",      "[InitPos]", "1,2",
               "[ExpandRange]", "1,2,3",       "[VisibleGraphic]", "TRUE"};
  Compile({{"o.txt", obj}});
  const CharaManage& o = objects.at(8);
  EXPECT_EQ(o.nameColor, 0x00FF00);  // a colour line without a hex number keeps the colour
  EXPECT_FALSE(o.visible);
  EXPECT_EQ(o.initialX, 0);  // wrong field counts: dropped
  EXPECT_EQ(o.rangeBottom, 0);
}

TEST(NameColor, ReadsAsTheStandardBase16Conversion) {
  struct Case {
    const char* line;
    bool ok;
    int value;
  } cases[] = {
      {"ffffff", true, 0xFFFFFF},
      {"0xFF00FF", true, 0xFF00FF},
      {"  00ff00", true, 0x00FF00},
      {"-1", true, -1},
      {"7fffffff", true, 0x7FFFFFFF},
      {"80000000", false, 0},
      {"ff zz", true, 0xFF},
      {"0x", true, 0},
      {"0xg", true, 0},
      {"zz", false, 0},
      {"", false, 0},
      {"-80000000", true, -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int colour = 12345;
    EXPECT_EQ(ReadNameColor(c.line, colour), c.ok);
    EXPECT_EQ(colour, c.ok ? c.value : 12345);
  }
}

TEST_F(Compiler, KindAndSectionRules) {
  Lines noKind = {"[Processing]", "<var>,var1=1"};
  Lines kindInProcessing = {"[DataType]",    "SeqData",     "[Processing]", "<var>,var1=1",
                            "xx SeqData xx", "ObjectData?", "<var>,var2=2"};
  Compile({{"none.txt", noKind}, {"seq.txt", kindInProcessing}});
  // The file without a kind yields nothing; kind lines in the script are not
  // commands. The second ("ObjectData") makes the file an object file too,
  // whose part sees every line first but opens no section for script lines.
  const CharaManage& o = objects.at(0);
  ASSERT_EQ(o.sequences.size(), 1u);
  EXPECT_EQ(o.sequences[0].blocks.at(0).size(), 2u);
}

TEST_F(Compiler, ASequenceWithoutSectionsIsASerialDontCareWithAnEmptyBlock) {
  Compile({{"s.txt", {"[DataType]", "SeqData"}}});
  const Sequence& s = objects.at(0).sequences.at(0);
  EXPECT_EQ(s.trigger, kTriggerDontCare);
  EXPECT_EQ(s.parallel, 0);
  ASSERT_EQ(s.blocks.size(), 1u);
  EXPECT_TRUE(s.blocks.at(0).empty());
}

TEST_F(Compiler, ActivateConditionLinesDecideTheTriggerByTheLastLine) {
  struct Case {
    Lines lines;
    int trigger;
    std::vector<bool> entries;  // which entries hold a condition
  } cases[] = {
      {{"action", "contact"}, kTriggerContact, {false, false}},
      {{"not a condition"}, kTriggerDontCare, {false}},
      {{"var1==1", "action"}, kTriggerAction, {true, false}},
      {{"action", "var1==1"}, kTriggerConditions, {false, true}},
      {{"var100==1"}, kTriggerConditions, {false}},  // an operand that does not resolve
      {{"dontcare action"}, kTriggerDontCare, {false}},
      {{"reaction==1"}, kTriggerAction, {false}},  // "action" anywhere is the keyword
  };
  for (const Case& c : cases) {
    Lines seq = {"[DataType]", "SeqData", "[ActivateCondition]"};
    seq.insert(seq.end(), c.lines.begin(), c.lines.end());
    objects.clear();
    Compile({{"s.txt", seq}});
    const Sequence& s = objects.at(0).sequences.at(0);
    SCOPED_TRACE(c.lines.back());
    EXPECT_EQ(s.trigger, c.trigger);
    ASSERT_EQ(s.conditions.size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(s.conditions[i] != nullptr, c.entries[i]);
  }
}

TEST_F(Compiler, AnUnknownSectionClosesProcessingUntilTheNextOne) {
  Lines seq = {"[DataType]", "SeqData",      "[Processing]", "<var>,var1=1",
               "[Other]",    "<var>,var2=2", "[Processing]", "<var>,var3=3"};
  Compile({{"s.txt", seq}});
  EXPECT_EQ(objects.at(0).sequences.at(0).blocks.at(0).size(), 2u);
}

TEST_F(Compiler, LongLinesArriveAsSeveralLines) {
  // 2047 bytes make one line; the rest of the text starts a second script line.
  std::string longLine = "<var>,var1=1" + std::string(2047 - 12, ' ') + "<var>,var2=2";
  Compile({{"s.txt", {"[DataType]", "SeqData", "[Processing]", longLine}}});
  const CommandList& block = objects.at(0).sequences.at(0).blocks.at(0);
  ASSERT_EQ(block.size(), 2u);  // var1=1 followed by blanks still resolves
  block[0]->Update();
  block[1]->Update();
  EXPECT_EQ(scriptVariables[1], 1);
  EXPECT_EQ(scriptVariables[2], 2);
}

TEST_F(Compiler, BraceNumbersAreReadFromTheWholeLine) {
  struct Case {
    const char* line;
    std::vector<int> numbers;
  } cases[] = {
      {"<sel>,a,b,{1,3}", {1, 3}}, {"<sel>,a,b,{-1}", {-1}}, {"<sel>,a,b,{--2}", {0}},
      {"{1},x,{2 5}", {1, 2, 5}},  {"<sel>,{},{x}", {}},     {"<sel>,a,b", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    compiler.disabledOptionIndices = {42};  // appended to, not emptied
    compiler.ExtractBraceNumbers(c.line);
    std::vector<int> expected = {42};
    expected.insert(expected.end(), c.numbers.begin(), c.numbers.end());
    EXPECT_EQ(compiler.disabledOptionIndices, expected);
  }
}

TEST_F(Compiler, TheProgramCompilerFillsTheFieldManagersTable) {
  ResetFieldManager();
  std::string obj = folder.Write("obj.txt", kObjectFile);
  CompileObjectGroup({obj}, "Scn");
  EXPECT_EQ(fieldManager.objects.count(5), 1u);
  EXPECT_EQ(objectPrototype.objectId, 5);
  ResetFieldManager();
}

}  // namespace

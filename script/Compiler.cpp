/*
 * Compiles a group of scenario text files into one prototype object and copies it into the object
 * table. CompileObjectGroup resets per-file state with BeginFile, passes each line to CompileLine
 * and finishes with EndFile, and the byte and item bounds can end the group early. CompileLine
 * sends lines to object-section or sequence-section handlers by the data type read after
 * "[DataType]". Script lines either commit pendingCommands into numbered blocks through the block
 * keywords or go to the command factories.
 */
#include "script/Compiler.h"

#include <cctype>
#include <climits>

#include "field/FieldManager.h"
#include "fileaccess/FileAccess.h"
#include "framework/TextData.h"
#include "script/ScriptText.h"

ObjectCompiler scriptCompiler;
// Inside ObjectCompiler's own methods the name objectPrototype means the member of the running
// compiler, by member lookup; this reference is the one compiler's member.
CharaManage& objectPrototype = scriptCompiler.objectPrototype;

namespace {

// Key i stands for section i of ObjectSectionIndex, because MatchObjectSection sets flag i on an
// exact match and CompileObjectLine switches on that index, so the two orders must agree.
const char* const kObjectSectionKeys[9] = {
    "[ObjectID]",  "[ObjectName]",  "[NameColor]",     "[InitPos]",         "[VisibleGraphic]",
    "[Collision]", "[ExpandRange]", "[CharaChipList]", "[FaceGraphicList]",
};
const char* const kSequenceSectionKeys[4] = {
    "[SeqName]",
    "[Attribute]",
    "[ActivateCondition]",
    "[Processing]",
};

// The Match functions set at most one flag, so the first set flag is the open section; -1 means
// none and lands in the callers' default case.
int OpenSection(const std::array<bool, 9>& flags) {
  for (int i = 0; i < 9; ++i)
    if (flags[static_cast<std::size_t>(i)]) return i;
  return -1;
}
int OpenSection(const std::array<bool, 4>& flags) {
  for (int i = 0; i < 4; ++i)
    if (flags[static_cast<std::size_t>(i)]) return i;
  return -1;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Example: "  -0x1A" skips the blanks, takes the sign, skips "0x" because '1' follows it, reads
// 0x1A = 26 and stores -26. A bare "0x" reads its '0' as a digit and stores 0, and characters
// after the last digit are ignored, so "FFzz" gives 255.
bool ReadNameColor(const std::string& line, int& colour) {
  std::size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    negative = line[i] == '-';
    ++i;
  }
  // "0x" is a prefix only when a hexadecimal digit follows it.
  if (i + 2 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
      HexDigitValue(line[i + 2]) >= 0)
    i += 2;
  long long value = 0;
  std::size_t digits = 0;
  for (; i < line.size() && HexDigitValue(line[i]) >= 0; ++i, ++digits) {
    value = value * 16 + HexDigitValue(line[i]);
    // Stopping just past INT_MAX + 1 keeps the long long from overflowing and still lets
    // "-80000000" reach INT_MIN; "80000000" passes here and is refused by the range test below.
    if (value > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (digits == 0) return false;
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return false;
  colour = static_cast<int>(value);
  return true;
}

// ---------------------------------------------------------------------------
// Groups and files

void ObjectCompiler::BeginGroup() {
  currentObjectId = 0;
  objectPrototype.objectId = 0;
  objectPrototype.name.clear();
  objectPrototype.nameColor = 0xFFFFFF;
  objectPrototype.mapId = 0;
  objectPrototype.visible = false;
  objectPrototype.solid = false;
  objectPrototype.occupiedCells.clear();
  objectPrototype.charaChipList.clear();
  objectPrototype.faceGraphicList.clear();
  objectPrototype.sequences.clear();
  // The initial position and the range keep what an earlier group set.
}

// Resets what one file builds, itemsAdded included, but leaves the prototype alone, so sequences
// pushed by earlier files of the group stay in it; also used to drop a file that went over its
// bounds.
void ObjectCompiler::BeginFile() {
  objectSection.fill(false);
  sequenceSection.fill(false);
  insideIf = ifHadElse = insideSelect = skipNextCase = false;
  sequenceUnderConstruction.name.clear();
  sequenceUnderConstruction.trigger = kTriggerDontCare;
  sequenceUnderConstruction.parallel = 0;
  sequenceUnderConstruction.conditions.clear();
  sequenceUnderConstruction.blocks.clear();
  pendingCommands.clear();
  ifBranches.clear();
  closedBlocks.clear();
  selectOptions.clear();
  stepCounter = ifBlock = selectBlock = optionCount = 0;
  itemsAdded = 0;
}

// Without this call before an entry's first group, entryBytes and entryItems keep the totals of
// earlier entries and the bounds are reached sooner.
void ObjectCompiler::BeginEntry() {
  entryBytes = 0;
  entryItems = 0;
}

void ObjectCompiler::EndFile() {
  if (!sequenceDataFile) return;
  // The last block is stored without advancing the counter, also when empty.
  BlockOf(stepCounter) = pendingCommands;
  objectPrototype.sequences.push_back(sequenceUnderConstruction);
}

void ObjectCompiler::StoreObject(ObjectTable& objects) {
  // The object equals the prototype: its copied sequences share their
  // commands and conditions with the prototype's.
  objects[currentObjectId] = objectPrototype;
}

void ObjectCompiler::CompileObjectGroup(const std::vector<std::string>& paths, const std::string& scenarioFolder,
                                        ObjectTable& objects) {
  BeginGroup();
  for (const std::string& path : paths) {
    dataTypeSeen = objectDataFile = sequenceDataFile = false;
    std::int64_t size = 0;
    FileHandle handle = OpenTextFile(path, &size);
    // Returning here skips StoreObject, so the table keeps whatever object had this id, and the
    // prototype holds this group's partial data until the next BeginGroup.
    if (handle == 0) return;  // the group ends here; no object is stored
    // The size is added before the test, so once one file passes the byte bound every later file
    // of the entry fails it too.
    entryBytes += size;
    if (entryBytes > entryByteLimit) {
      CloseFileHandle(handle);
      return;
    }
    BeginFile();
    std::string buffer;
    // The bound is tested after every line, so reading stops as soon as a file passes it.
    while (FileHandleAtEnd(handle) == 0 && !FileOverBound()) {
      if (ReadTextLine(buffer, kTextLineBufferSize, handle) < 0) break;
      CompileLine(std::string(buffer.c_str()), scenarioFolder);
    }
    CloseFileHandle(handle);
    const bool over = FileOverBound();
    entryItems += itemsAdded;
    if (over) {
      // As a file that does not open: the group ends here, and what this
      // file compiled is let go at once.
      BeginFile();
      return;
    }
    EndFile();
  }
  // The object goes under the last id an "[ObjectID]" line gave, or under 0 when none did.
  StoreObject(objects);
}

// ---------------------------------------------------------------------------
// Lines

void ObjectCompiler::CompileLine(const std::string& line, const std::string& scenarioFolder) {
  if (line.empty() || scripttext::IsComment(line)) return;
  if (line == "[DataType]") {
    dataTypeSeen = true;  // not a section line: the open section stays open
    return;
  }
  // dataTypeSeen stays set for the rest of the file, so any later line containing either word
  // counts as a type line, and a file can get both types.
  if (dataTypeSeen) {
    if (scripttext::Contains(line, "ObjectData")) {
      objectDataFile = true;
      return;
    }
    if (scripttext::Contains(line, "SeqData")) {
      sequenceDataFile = true;
      return;
    }
  }
  // In a file of both types the object part goes first. Every bracketed line stays with it, and
  // only data lines with no object section open go on to the sequence part.
  if (objectDataFile && CompileObjectLine(line, scenarioFolder)) return;
  if (sequenceDataFile) CompileSequenceLine(line);
}

bool ObjectCompiler::CompileObjectLine(const std::string& line, const std::string& scenarioFolder) {
  if (MatchObjectSection(line)) return true;
  switch (OpenSection(objectSection)) {
    // The id also goes to currentObjectId, which StoreObject uses as the table key and the
    // factories receive for "this" fields.
    case kSectionObjectId: objectPrototype.objectId = currentObjectId = ParseLenientInt(line); return true;
    case kSectionObjectName: objectPrototype.name = line; return true;
    case kSectionNameColor:
      // A line that is no hexadecimal int keeps the colour as it was.
      ReadNameColor(line, objectPrototype.nameColor);
      return true;
    case kSectionInitPos:
      SplitScriptLine(line);
      // A line with another field count is taken and ignored, so the values from before remain.
      if (lineFields.size() == 3) {
        objectPrototype.initialMapId = ParseLenientInt(lineFields[0]);
        objectPrototype.initialX = ParseLenientInt(lineFields[1]);
        objectPrototype.initialY = ParseLenientInt(lineFields[2]);
      }
      return true;
    case kSectionVisibleGraphic: objectPrototype.visible = scripttext::Contains(line, "true"); return true;
    case kSectionCollision: objectPrototype.solid = scripttext::Contains(line, "true"); return true;
    case kSectionExpandRange:
      SplitScriptLine(line);
      if (lineFields.size() == 4) {
        objectPrototype.rangeLeft = ParseLenientInt(lineFields[0]);
        objectPrototype.rangeRight = ParseLenientInt(lineFields[1]);
        objectPrototype.rangeTop = ParseLenientInt(lineFields[2]);
        objectPrototype.rangeBottom = ParseLenientInt(lineFields[3]);
      }
      return true;
    case kSectionCharaChipList: return ParseCharaChipListLine(line, scenarioFolder);
    case kSectionFaceGraphicList: return ParseFaceGraphicListLine(line, scenarioFolder);
    default: return false;  // no object section open: the sequence part may take it
  }
}

void ObjectCompiler::CompileSequenceLine(const std::string& line) {
  if (MatchSequenceSection(line)) return;
  switch (OpenSection(sequenceSection)) {
    case kSectionSeqName: sequenceUnderConstruction.name = line; break;
    case kSectionAttribute: sequenceUnderConstruction.parallel = scripttext::Contains(line, "parallel") ? 1 : 0; break;
    case kSectionActivateCondition: ParseActivateCondition(line); break;
    case kSectionProcessing: CompileScriptLine(line); break;
    default: break;  // data lines outside a known section are dropped
  }
}

void ObjectCompiler::CompileScriptLine(const std::string& line) {
  SplitScriptLine(line);
  if (lineFields.empty()) return;
  // Closing keywords are tried only inside an if or a choice; elsewhere such lines go on to the
  // factories. A keyword line that fails its own field or condition test is still taken and adds
  // nothing.
  if (insideIf && (CompileElsif() || CompileEls() || CompileEndif())) return;
  if (CompileIf()) return;
  if (insideSelect && (CompileCase() || CompileEndsel())) return;
  if (CompileSel(line)) return;
  const std::size_t before = pendingCommands.size();
  OfferLineToFactories(lineFields, currentObjectId, pendingCommands);
  itemsAdded += pendingCommands.size() - before;
  // CompileWait runs after the factories, so "<wt>,cmd" marks the last pending command. That
  // command comes from an earlier line of the block unless a factory also took this one.
  CompileWait();
}

void ObjectCompiler::SplitScriptLine(const std::string& line) { lineFields = SplitByComma(line); }

bool ObjectCompiler::MatchObjectSection(const std::string& line) {
  if (!scripttext::IsBracketed(line)) return false;
  // An unknown bracketed key still closes the open section, so the lines after it reach no object
  // section.
  objectSection.fill(false);
  for (std::size_t i = 0; i < objectSection.size(); ++i) {
    if (line == kObjectSectionKeys[i]) {
      objectSection[i] = true;
      break;
    }
  }
  return true;
}

bool ObjectCompiler::MatchSequenceSection(const std::string& line) {
  if (!scripttext::IsBracketed(line)) return false;
  sequenceSection.fill(false);
  for (std::size_t i = 0; i < sequenceSection.size(); ++i) {
    if (line == kSequenceSectionKeys[i]) {
      sequenceSection[i] = true;
      break;
    }
  }
  return true;
}

bool ObjectCompiler::ParseCharaChipListLine(const std::string& line, const std::string& scenarioFolder) {
  SplitScriptLine(line);
  // The path is the scenario folder plus the second field, and a line with another field count is
  // taken and ignored.
  if (lineFields.size() == 2) {
    objectPrototype.charaChipList.push_back(
        {ParseLenientInt(lineFields[0]), AppendSlash(scenarioFolder) + lineFields[1]});
    ++itemsAdded;
  }
  return true;
}

bool ObjectCompiler::ParseFaceGraphicListLine(const std::string& line, const std::string& scenarioFolder) {
  SplitScriptLine(line);
  if (lineFields.size() == 2) {
    objectPrototype.faceGraphicList.push_back(
        {ParseLenientInt(lineFields[0]), AppendSlash(scenarioFolder) + lineFields[1]});
    ++itemsAdded;
  }
  return true;
}

// The keywords are tested as substrings in this order, so a line holding both "dontcare" and
// "action" reads as dontcare. A condition that does not parse gives dontcare and still appends a
// default Condition.
bool ObjectCompiler::ParseActivateCondition(const std::string& line) {
  int kind;
  Condition condition;
  if (scripttext::Contains(line, "dontcare")) {
    kind = kTriggerDontCare;
  } else if (scripttext::Contains(line, "action")) {
    kind = kTriggerAction;
  } else if (scripttext::Contains(line, "contact")) {
    kind = kTriggerContact;
  } else {
    ParsedCondition parsed = ParseCondition(line);
    kind = parsed.ok ? kTriggerConditions : kTriggerDontCare;
    condition = parsed.condition;
  }
  // The last line of the section decides the trigger; every line adds an entry.
  sequenceUnderConstruction.trigger = kind;
  sequenceUnderConstruction.conditions.push_back(condition);
  ++itemsAdded;
  return true;
}

void ObjectCompiler::ExtractBraceNumbers(const std::string& line) {
  for (const std::string& group : scripttext::BraceGroups(line))
    for (int value : scripttext::ExtractIntegers(group)) disabledOptionIndices.push_back(value);
}

void ObjectCompiler::CommitBlock() {
  ++itemsAdded;
  BlockOf(stepCounter) = pendingCommands;
  stepCounter += 1;
  pendingCommands.clear();
}

// ---------------------------------------------------------------------------
// Block keywords

namespace {
bool Field0Has(const std::vector<std::string>& fields, const char* keyword) {
  return !fields.empty() && scripttext::Contains(fields[0], keyword);
}
}  // namespace

// Example: commands A, "<if>,c1", B, "<elsif>,c2", C, "<endif>" give block 0 = [A, If], block 1 =
// [B, EndIf(3)] and block 2 = [C, EndIf(3)]. The branches are c1 to block 1, c2 to block 2 and
// always-true to block 3, and later lines fill block 3.
bool ObjectCompiler::CompileIf() {
  if (!Field0Has(lineFields, "<if>")) return false;
  // A wrong field count or an unparsable condition takes the line and opens nothing.
  if (lineFields.size() != 2) return true;
  ParsedCondition parsed = ParseCondition(lineFields[1]);
  if (!parsed.ok) return true;
  itemsAdded += 2;  // the block closed here and the first branch
  BlockOf(stepCounter) = pendingCommands;
  closedBlocks.clear();
  ifBlock = stepCounter;
  stepCounter += 1;
  pendingCommands.clear();
  ifBranches.clear();
  ifBranches.push_back({parsed.condition, stepCounter});
  insideIf = true;
  return true;
}

bool ObjectCompiler::CompileElsif() {
  if (!Field0Has(lineFields, "<elsif>")) return false;
  if (lineFields.size() != 2) return true;
  ParsedCondition parsed = ParseCondition(lineFields[1]);
  if (!parsed.ok) return true;
  closedBlocks.push_back(stepCounter);
  CommitBlock();
  ifBranches.push_back({parsed.condition, stepCounter});
  ++itemsAdded;
  return true;
}

bool ObjectCompiler::CompileEls() {
  if (!Field0Has(lineFields, "<els>")) return false;
  if (lineFields.size() != 1) return true;
  closedBlocks.push_back(stepCounter);
  CommitBlock();
  ifBranches.push_back({std::make_shared<AlwaysTrue>(), stepCounter});
  ++itemsAdded;
  ifHadElse = true;
  return true;
}

bool ObjectCompiler::CompileEndif() {
  if (!Field0Has(lineFields, "<endif>")) return false;
  if (lineFields.size() != 1) return true;
  closedBlocks.push_back(stepCounter);
  CommitBlock();
  const int after = stepCounter;
  if (!ifHadElse) ifBranches.push_back({std::make_shared<AlwaysTrue>(), after});
  BlockOf(ifBlock).push_back(std::make_shared<IfCommand>(ifBranches));
  for (int block : closedBlocks) BlockOf(block).push_back(std::make_shared<EndIfCommand>(after));
  itemsAdded += (ifHadElse ? 1 : 2) + closedBlocks.size();  // the closing branch, the if and its ends
  closedBlocks.clear();
  insideIf = false;
  ifHadElse = false;
  return true;
}

bool ObjectCompiler::CompileCase() {
  if (!Field0Has(lineFields, "<case>")) return false;
  if (skipNextCase) {
    skipNextCase = false;  // the first "<case>" opens option 0 and closes nothing
    return true;
  }
  closedBlocks.push_back(stepCounter);
  CommitBlock();
  return true;
}

bool ObjectCompiler::CompileSel(const std::string& rawLine) {
  if (!Field0Has(lineFields, "<sel>")) return false;
  disabledOptionIndices.clear();
  ExtractBraceNumbers(rawLine);
  // Example: "<sel>,Go,Stay,{1}" has 4 fields and one number in braces, so optionCount = 4 - 1 - 1
  // = 2, the options are Go and Stay, and index 1 is passed as disabled.
  optionCount = static_cast<int>(lineFields.size()) - static_cast<int>(disabledOptionIndices.size()) - 1;
  // With fewer than two options the line is taken but no choice opens; the disabled list has
  // already been replaced.
  if (optionCount < 2) return true;
  closedBlocks.clear();
  selectOptions.assign(lineFields.begin() + 1, lineFields.begin() + 1 + optionCount);
  selectBlock = stepCounter;
  // The block before the choice closes here, so option i's commands fill block selectBlock + 1 +
  // i.
  CommitBlock();
  skipNextCase = true;
  insideSelect = true;
  return true;
}

// Example: for two options opened after block 0, the second "<case>" closes block 1 and "<endsel>"
// closes block 2. Block 0 then gets the SelectWindowCommand with case blocks [1, 2], and blocks 1
// and 2 each get EndSelectWindowCommand(3).
bool ObjectCompiler::CompileEndsel() {
  if (!Field0Has(lineFields, "<endsel>")) return false;
  if (lineFields.size() != 1) return true;
  closedBlocks.push_back(stepCounter);
  // Until as many cases have closed as there are options, the choice stays open.
  if (static_cast<int>(closedBlocks.size()) != optionCount) return true;
  CommitBlock();
  const int after = stepCounter;
  BlockOf(selectBlock)
      .push_back(std::make_shared<SelectWindowCommand>(selectOptions, closedBlocks, disabledOptionIndices));
  for (int block : closedBlocks) BlockOf(block).push_back(std::make_shared<EndSelectWindowCommand>(after));
  itemsAdded += 1 + closedBlocks.size();
  closedBlocks.clear();
  insideSelect = false;
  return true;
}

bool ObjectCompiler::CompileWait() {
  if (!Field0Has(lineFields, "<wt>")) return false;
  // A "<wt>" line with another field count returns false, which CompileScriptLine ignores, so the
  // line adds nothing here.
  if (lineFields.size() != 2) return false;
  if (scripttext::Contains(lineFields[1], "cmd")) {
    // With nothing compiled before it in this block there is nothing to wait for.
    if (!pendingCommands.empty()) pendingCommands.back()->blocking = true;
  } else {
    pendingCommands.push_back(std::make_shared<WaitCommand>(ParseLenientInt(lineFields[1])));
    ++itemsAdded;
  }
  return true;
}

void CompileObjectGroup(std::vector<std::string> paths, std::string scenarioFolder) {
  scriptCompiler.CompileObjectGroup(paths, scenarioFolder, fieldManager.objects);
}

// The compiler of a scenario's object and sequence files.
//
// A group of files (one object data file and its sequence data files, as
// "SequenceFileList.txt" lists them) fills one prototype object; each sequence
// data file becomes one Sequence whose script lines become commands in
// numbered blocks; at the end of the group the prototype is copied into the
// object table under the group's object id.
//
// All compiler state lives in one ObjectCompiler. The program has exactly one
// (scriptCompiler), whose state persists from group to group and from one
// field entry to the next, as scenarios rely on: a group without "[InitPos]"
// or "[ExpandRange]" inherits the values of the group compiled before it.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "field/ObjectBase.h"
#include "script/Blocks.h"
#include "script/Sequence.h"

using ObjectTable = std::unordered_map<int, CharaManage>;

// The most that one object or sequence file may add to its object: commands,
// blocks, activation conditions and image list entries, counted together. A
// hand-written story file makes a few hundred, a long one a few thousand; a
// file that makes more is taken for a generator gone wrong and handled as a
// file that does not open (its group yields no object), rather than holding
// a hundred bytes and more for each until the episode ends.
constexpr std::size_t kMaxCompiledItemsPerFile = 200000;

// The compiles of one field entry together, so that many files each near the
// bounds cost no more than a few: at most this many bytes of files and this
// many items. A file that would pass either is handled as a file that does
// not open, and so is every file after it. A hand-written scenario has some
// hundred files of a few kilobytes each.
constexpr std::int64_t kMaxScriptBytesPerEntry = 8 << 20;
constexpr std::size_t kMaxCompiledItemsPerEntry = 500000;

class ObjectCompiler {
 public:
  // Compiles the group's files in order and stores the object in `objects`
  // (replacing an object of the same id whole). A file that does not open
  // ends the group there: no object is stored or changed.
  void CompileObjectGroup(const std::vector<std::string>& paths, const std::string& scenarioFolder,
                          ObjectTable& objects);

  // The steps of one file, usable on lines that come from elsewhere.
  void BeginGroup();
  void BeginFile();
  void CompileLine(const std::string& line, const std::string& scenarioFolder);
  void EndFile();
  void StoreObject(ObjectTable& objects);
  // True once the file being compiled has added more than itemLimit items,
  // or the entry's compiles more than entryItemLimit.
  bool FileOverBound() const { return itemsAdded > itemLimit || entryItems + itemsAdded > entryItemLimit; }
  // Starts the bounds of one field entry's compiles (see kMaxScriptBytesPerEntry).
  void BeginEntry();

  // One comma-separated line into lineFields (no trimming; no empty field
  // after a final comma; an empty line gives none).
  void SplitScriptLine(const std::string& line);
  // Section-line tests: false for a line that is not bracketed; otherwise the
  // open section becomes the one whose key the line is (none for another key).
  bool MatchObjectSection(const std::string& line);
  bool MatchSequenceSection(const std::string& line);
  bool ParseCharaChipListLine(const std::string& line, const std::string& scenarioFolder);
  bool ParseFaceGraphicListLine(const std::string& line, const std::string& scenarioFolder);
  bool ParseActivateCondition(const std::string& line);
  // Appends the integers inside every brace group of the line.
  void ExtractBraceNumbers(const std::string& line);

  // Closes the block being built: blocks[stepCounter] := pendingCommands.
  void CommitBlock();

  // Block keywords; each returns true when it has taken the line.
  bool CompileIf();
  bool CompileElsif();
  bool CompileEls();
  bool CompileEndif();
  bool CompileCase();
  bool CompileSel(const std::string& rawLine);
  bool CompileEndsel();
  bool CompileWait();

  // The state, named as the scripts' authors think of it.
  int currentObjectId = 0;
  CharaManage objectPrototype;
  Sequence sequenceUnderConstruction;
  CommandList pendingCommands;
  int stepCounter = 0;
  std::vector<std::string> lineFields;
  bool dataTypeSeen = false;
  bool objectDataFile = false;
  bool sequenceDataFile = false;
  std::array<bool, 9> objectSection{};
  std::array<bool, 4> sequenceSection{};
  bool insideIf = false;
  bool ifHadElse = false;
  int ifBlock = 0;
  std::vector<IfBranch> ifBranches;
  bool insideSelect = false;
  bool skipNextCase = false;
  int selectBlock = 0;
  int optionCount = 0;
  std::vector<std::string> selectOptions;
  std::vector<int> closedBlocks;
  std::vector<int> disabledOptionIndices;
  // What the file being compiled has added to the object: commands, blocks,
  // conditions and image list entries; 0 at the start of each file.
  std::size_t itemsAdded = 0;
  std::size_t itemLimit = kMaxCompiledItemsPerFile;
  // What the compiles since BeginEntry have read and added.
  std::int64_t entryBytes = 0;
  std::size_t entryItems = 0;
  std::int64_t entryByteLimit = kMaxScriptBytesPerEntry;
  std::size_t entryItemLimit = kMaxCompiledItemsPerEntry;

 private:
  bool CompileObjectLine(const std::string& line, const std::string& scenarioFolder);
  void CompileSequenceLine(const std::string& line);
  void CompileScriptLine(const std::string& line);
  CommandList& BlockOf(int id) { return sequenceUnderConstruction.blocks[id]; }
};

// Object sections, in the order their keys are tested.
enum ObjectSectionIndex {
  kSectionObjectId,
  kSectionObjectName,
  kSectionNameColor,
  kSectionInitPos,
  kSectionVisibleGraphic,
  kSectionCollision,
  kSectionExpandRange,
  kSectionCharaChipList,
  kSectionFaceGraphicList,
};
enum SequenceSectionIndex {
  kSectionSeqName,
  kSectionAttribute,
  kSectionActivateCondition,
  kSectionProcessing,
};

// The program's one compiler and the prototype it fills.
extern ObjectCompiler scriptCompiler;
extern CharaManage& objectPrototype;

// "[NameColor]": the line read as base-16 int the way the standard string to
// int conversion reads it (white space, sign, optional 0x). False when the
// line holds no hexadecimal digit or the value does not fit an int.
bool ReadNameColor(const std::string& line, int& colour);

// Compiles one group with the program's compiler into the field manager's
// object table (each time the field is entered, once per group).
void CompileObjectGroup(std::vector<std::string> paths, std::string scenarioFolder);

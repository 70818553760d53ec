// Fuzz target of the script compiler and runner: any object and sequence
// files compile without crashing, and the compiled sequences run a number of
// frames without crashing or hanging.
//
// Input: files separated by NUL bytes, compiled as one group. Each file is cut
// into lines as the text reader cuts them (at CR LF, and every 2047 bytes).
#include "script/Compiler.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <stdlib.h>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/PictureLayers.h"
#include "script/ScriptState.h"
#include "support/Keys.h"

namespace {

std::vector<std::string> LinesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
      continue;
    }
    line += file[i];
    if (line.size() == 2047) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Run in an empty folder: the choice window's images then fail to load at
  // once instead of being decoded and kept for every choice of every input.
  char folder[] = "/tmp/qv_fuzz_compiler_XXXXXX";
  if (mkdtemp(folder) && chdir(folder) == 0) rmdir(folder);
  headless::Enable(true);
  InitPlatform();
  PrepareFieldManager();
  RegisterCommandFactoriesA();
  RegisterCommandFactoriesB();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetScriptState();
  fieldManager.selectWindow.reset();
  fieldManager.serialSequenceRunning = false;
  fieldManager.decisionIndex = 0;
  fieldManager.excludedSections.clear();

  std::string input(reinterpret_cast<const char*>(data), size);
  ObjectCompiler compiler;
  ObjectTable objects;
  compiler.BeginGroup();
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    compiler.dataTypeSeen = compiler.objectDataFile = compiler.sequenceDataFile = false;
    compiler.BeginFile();
    for (const std::string& line : LinesOf(input.substr(start, end - start))) compiler.CompileLine(line, "F");
    compiler.EndFile();
    start = end + 1;
  }
  compiler.StoreObject(objects);

  // Run every sequence: triggers raised now and then, Return and the arrows
  // pressed in turn so that choices get answered.
  const int keys[] = {0, key::Return, 0, key::Down, 0, key::Up};
  for (int frame = 0; frame < 240; ++frame) {
    for (int k : {key::Return, key::Up, key::Down}) qvtest::SetKeyState(k, false);
    if (int k = keys[frame % 6]) qvtest::SetKeyState(k, true);
    for (auto& [id, object] : objects) {
      if (frame % 7 == 0) object.actionTriggered = true;
      if (frame % 11 == 0) object.contactTriggered = true;
      for (Sequence& s : object.sequences) {
        if (frame == 0) PrepareSequence(s, &object);
        RunSequenceStep(s, fieldManager.serialSequenceRunning);
      }
    }
    DrawPictureLayers();
  }
  return 0;
}

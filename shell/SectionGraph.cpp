#include "shell/SectionGraph.h"

#include <cstdlib>
#include <map>
#include <regex>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "framework/SaveData.h"
#include "framework/TextData.h"
#include "framework/UiSounds.h"
#include "script/TextReplace.h"

std::vector<int> ParseRequirements(const std::string& line) {
  static const std::regex group("\\{[^\\{\\}]*\\}");
  static const std::regex number("-*[0-9]+");
  std::vector<int> values;
  for (std::sregex_iterator g(line.begin(), line.end(), group), end; g != end; ++g) {
    const std::string inner = g->str().substr(1, g->length() - 2);
    for (std::sregex_iterator n(inner.begin(), inner.end(), number); n != end; ++n)
      values.push_back(ParseLenientInt(n->str()));
  }
  return values;
}

void LoadNodeData() {
  ClearSectionNodes();
  const std::string folder = AppendSlash(fieldManager.scenarioFolder);
  // A negative depth is malformed data; taken as no branch point, so a line
  // can never be short of the fields read below.
  const long long depth = fieldManager.branchDepth < 0 ? 0 : fieldManager.branchDepth;
  const long long fieldCount = depth + 8;
  // A later line for an id replaces the node, so only the last line's capture
  // is loaded, once the file is read: a file repeating a line cannot decode
  // a picture per line.
  std::map<int, std::string> capturePaths;
  ForEachTextLine(folder + "ScenarioData/NodeData.txt", [&](const std::string& line) {
    if (IsSkippedLine(line)) return;
    auto fields = SplitByComma(line);
    if (static_cast<long long>(fields.size()) != fieldCount) return;
    const int id = ParseLenientInt(fields[0]);
    // A section outside the 32 bits of the persistent table could never be
    // recorded as reached.
    if (id < kSectionIdMin || id > kSectionIdMax) return;
    const std::size_t n = fields.size();
    SectionNode node;
    node.x = ParseLenientInt(fields[1]);
    node.y = ParseLenientInt(fields[2]);
    node.title = ReplaceBackslashN(fields[n - 5]);
    node.requirements = ParseRequirements(line);
    capturePaths[id] = folder + "ScenarioData/Capture" + "/" + fields[n - 4];
    node.hour = ParseLenientInt(fields[n - 3]);
    node.minute = ParseLenientInt(fields[n - 2]);
    node.percent = ParseLenientInt(fields[n - 1]);
    sectionNodes[id] = std::move(node);
  });
  for (const auto& [id, path] : capturePaths) sectionNodes[id].captureImage = LoadImageFile(path.c_str(), 0);
}

bool IsSectionReached(int section) {
  const int s = fieldManager.scenarioId;
  if (s < 0 || s >= kScenarioSlots) return false;
  return (static_cast<unsigned>(persistentValues[4 * s]) >> (section & 31)) & 1u;
}

namespace {
unsigned int White() { return MakeColor(255, 255, 255); }
unsigned int Hex(unsigned int rgb) { return MakeColor((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }
}  // namespace

unsigned int SectionPercentColour(int percent) {
  if (percent >= 100) return Hex(0xFF0000);
  if (percent >= 80) return Hex(0xFF7F50);
  if (percent >= 65) return Hex(0xFFA500);
  if (percent >= 50) return Hex(0xFFD700);
  return Hex(0x3CB371);
}

void DrawSectionDetails(const SectionNode& node, bool reached, FontHandle font, ImageHandle noCaptureImage) {
  if (reached) {
    // A title comes from data: drawn as a format with no values.
    DrawFormattedText(75, 365, White(), font, node.title.c_str());
    DrawImage(466, 358, node.captureImage, 1);
    DrawFormattedText(415, 370, White(), font, "%02d:%02d", node.hour, node.minute);
    DrawFormattedText(415, 395, SectionPercentColour(node.percent), font, "%d%%", node.percent);
  } else {
    DrawFormattedText(75, 365, White(), font, "?????");
    DrawImage(466, 358, noCaptureImage, 1);
  }
}

int StepSectionCursor(int sectionCursor) {
  int pressed = 0;
  if (KeyTriggered(key::Up)) {
    pressed = key::Up;
  } else if (KeyTriggered(key::Down)) {
    pressed = key::Down;
  } else if (KeyTriggered(key::Left)) {
    pressed = key::Left;
  } else if (KeyTriggered(key::Right)) {
    pressed = key::Right;
  }
  if (pressed == 0) return sectionCursor;

  // A cursor on a section the graph lacks moves from an empty node at (0, 0).
  const SectionNode* here = FindSectionNode(sectionCursor);
  const long long cx = here ? here->x : 0;
  const long long cy = here ? here->y : 0;
  long long bestDx = 640, bestDy = 480, bestLine = 0;
  int result = sectionCursor;

  for (const auto& [id, node] : sectionNodes) {
    const long long nx = node.x, ny = node.y;
    if (pressed == key::Up || pressed == key::Down) {
      // The nearest row in that direction, then the node of it closest
      // horizontally; bestDx carries over from row to row.
      if (pressed == key::Up ? !(ny < cy) : !(ny > cy)) continue;
      const long long dy = std::llabs(ny - cy);
      if (dy < bestDy) {
        bestDy = dy;
        bestLine = ny;
      } else if (ny != bestLine) {
        continue;
      }
      const long long dx = std::llabs(nx - cx);
      if (dx <= bestDx) {
        bestDx = dx;
        result = id;
      }
    } else {
      // Left and Right stay within the cursor's row.
      if (ny != cy || (pressed == key::Left ? !(nx < cx) : !(nx > cx))) continue;
      const long long dx = std::llabs(nx - cx);
      if (dx < bestDx) {
        bestDx = dx;
        bestLine = nx;
        result = id;
      } else if (nx == bestLine) {
        result = id;
      }
    }
  }
  if (result != sectionCursor) PlayButtonSound(buttonCursorSound);
  return result;
}

// The script choice: the select window shown by "<sel>" blocks, its keys, and
// what a decision records for the section graph.
#include "field/FieldManager.h"
#include "framework/Input.h"
#include "framework/SectionRecord.h"
#include "framework/SelectWindow.h"
#include "script/Blocks.h"

namespace {

// The gauge's pulse and the message window's next marker stand still while a
// choice is shown.
void PauseFieldAnimations(bool paused) {
  if (fieldManager.statusWindow && fieldManager.statusWindow->gaugeManager)
    fieldManager.statusWindow->gaugeManager->active = !paused;
  if (fieldManager.charaMessageWindow && fieldManager.charaMessageWindow->window)
    fieldManager.charaMessageWindow->window->blinkRunning = paused ? 0 : 1;
}

// Every section whose requirement for this choice is another option can no
// longer be reached in this run. A node with no entry for this choice does not
// depend on it.
void RecordDecision(int option) {
  for (int id : SectionsExcludedBy(fieldManager.decisionIndex, option)) fieldManager.excludedSections.push_back(id);
  fieldManager.decisionIndex += 1;
}

}  // namespace

bool SelectWindowCommand::Update() {
  // A command reached again in the same episode keeps its started state and
  // reads the window the field manager holds now; with no window there is
  // nothing to read, so the choice opens again.
  if (!started || !fieldManager.selectWindow) {
    auto window = std::make_unique<SelectWindow>(options, kChoiceWindowImage, kChoiceWindowX, kChoiceWindowY);
    for (int index : disabledIndices)
      if (index >= 0 && index < static_cast<int>(window->enabled.size()))
        window->enabled[static_cast<std::size_t>(index)] = false;
    window->decided = 0;
    window->visible = 1;
    fieldManager.selectWindow = std::move(window);
    PauseFieldAnimations(true);
    started = true;
  }

  SelectWindow& window = *fieldManager.selectWindow;
  // Up moves the cursor up the list, Down down. With every option disabled the
  // cursor stays where it is.
  if (KeyTriggered(key::Up)) window.SelectPrevious();
  if (KeyTriggered(key::Down)) window.SelectNext();
  if (KeyTriggered(key::Return)) window.decided = 1;
  if (window.decided == 0) return false;

  PauseFieldAnimations(false);
  RecordDecision(window.cursor);
  window.visible = 0;  // the window stays until the next choice or episode start
  return true;
}

int SelectWindowCommand::NextBlock() {
  if (!fieldManager.selectWindow) return 0;
  int cursor = fieldManager.selectWindow->cursor;
  // The window may belong to a later choice with more options than this one:
  // a cursor beyond this choice's cases names no block, and the run goes on
  // past the choice (which ends its block).
  if (cursor < 0 || cursor >= static_cast<int>(caseBlocks.size())) return 0;
  return caseBlocks[static_cast<std::size_t>(cursor)];
}

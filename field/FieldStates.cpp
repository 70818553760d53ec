#include "field/FieldStates.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "field/Episode.h"
#include "field/FieldDrawing.h"
#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ObjectMovement.h"
#include "field/ResourceLoading.h"
#include "framework/Input.h"
#include "framework/ProgramState.h"
#include "framework/ScreenFade.h"
#include "framework/SectionRecord.h"
#include "framework/UiSounds.h"
#include "script/Condition.h"
#include "script/Sequence.h"
#include "script/SoundEffects.h"

// ---------------------------------------------------------------------------
// gStateField

gStateField::gStateField(const std::function<std::unique_ptr<StateBase>()>& makePauseState)
    : CompositeState(statekey::Field) {
  table_.Add(statekey::FieldFree, std::make_unique<fStateFree>());
  table_.Add(statekey::FieldPause, makePauseState());
  table_.Add(statekey::FieldLoad, std::make_unique<fStateLoad>());
  SwitchTo(statekey::FieldFree, false);
}

namespace {
// The images the previous episode's objects loaded: nothing else holds them,
// and each entry into the field loads its own.
void ReleaseObjectImages() {
  for (auto& [id, object] : fieldManager.objects) {
    for (auto& [chipId, cells] : object.chipSetImages)
      for (ImageHandle cell : cells) ReleaseHandle(cell);
    for (auto& [faceId, image] : object.faceImages) ReleaseHandle(image);
  }
}
}  // namespace

void gStateField::OnEnter() {
  // The sub-state first, so its hooks are in place before anything loads.
  SwitchTo(fieldEntryKey, true);
  ReleaseObjectImages();
  fieldManager.objects.clear();
  scriptVariables.fill(0);
  episodeCostumeId = fieldManager.costumeId;
  LoadScenarioResources();
  fieldManager.StartEpisode();
}

// ---------------------------------------------------------------------------
// fStateFree

void fStateFree::Update() {
  StateFieldManager& m = fieldManager;
  const bool up = KeyHeld(key::Up), down = KeyHeld(key::Down), left = KeyHeld(key::Left), right = KeyHeld(key::Right);
  if (!m.serialSequenceRunning) {
    if (CharaManage* main = FindMainObject()) {
      if (up || down || left || right) {
        const int direction = up ? kDirectionUp : down ? kDirectionDown : left ? kDirectionLeft : kDirectionRight;
        main->StartMove(direction, 1);  // refused while a move runs
      }
      main->CheckActionTarget();
      CheckContactTargets();
    }
  }
  m.RunAllSequences();
  UpdateObjects();
  UpdateCamera();
  m.RunFrameHooks();
}

void fStateFree::Draw() { DrawFieldScreen(); }

int fStateFree::NextState() {
  if (KeyTriggered(key::Escape)) {
    if (uiSoundsEnabled) PlayButtonSound(buttonEnterSound);
    fieldManager.pauseReturnKey = statekey::FieldFree;
    // The pause menu resumes these when it is left with Escape.
    std::vector<int> ids;
    for (const auto& [id, sound] : soundEffects) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
      const SoundHandle sound = soundEffects.at(id);
      if (IsSoundPlaying(sound) == 1) {
        HaltSound(sound);
        pausedSoundIds.push_back(id);
      }
    }
    return statekey::FieldPause;
  }
  if (fieldManager.returnRequested) {
    EndEpisode();
    return statekey::SelectSituation;
  }
  return statekey::FieldFree;
}

void fStateFree::OnEnter() {
  fieldManager.currentFieldKey = statekey::FieldFree;
  fieldManager.RegisterFreeRoamHooks();
  if (fieldManager.charaMessageWindow && fieldManager.charaMessageWindow->window)
    fieldManager.charaMessageWindow->window->blinkRunning = 1;
}

// ---------------------------------------------------------------------------
// fStateLoad

fStateLoad::fStateLoad() {
  veilImage = LoadImageFile(kVeilImagePath);
  loadingStrip = std::make_unique<AnimationStrip>(MakeAnimationStrip(kLoadingStripPath, 200, 40, 4, 1, 20, 20, 20));
  loadingStrip->step = 1;
  loadingStrip->limited = 0;
}

bool fStateLoad::AnswerChoice() {
  SelectWindow& window = *fieldManager.selectWindow;
  const int options = static_cast<int>(window.items.size());
  const std::optional<int> required = RequiredOption(fieldManager.startSection, fieldManager.decisionIndex);
  if (!required) return false;
  int answer = *required;
  if (answer == -1) {
    // The start section does not depend on this choice: any enabled option
    // leads on; keep the one under the cursor.
    if (!window.IsEnabled(window.cursor)) {
      answer = -1;
      for (int i = 0; i < options && answer == -1; ++i)
        if (window.IsEnabled(i)) answer = i;
      if (answer == -1) return false;
    } else {
      answer = window.cursor;
    }
  }
  if (answer < 0 || answer >= options) return false;
  window.cursor = answer;
  window.decided = 1;
  return true;
}

namespace {
// What the scripts can change: if a frame of the skip starts and ends with no
// sequence running and none of it changed, no sequence fired or will fire
// (the skip gives no input, and triggers read only these), so the start
// section's marker can never run.
struct ScriptProgress {
  bool running = false;
  std::array<int, kScriptVariableCount> variables{};
  std::size_t marks = 0, photos = 0, excluded = 0;
  bool title = false;
  bool choiceShown = false;
  bool operator==(const ScriptProgress&) const = default;
};
ScriptProgress TakeProgress() {
  ScriptProgress p;
  for (const auto& [id, object] : fieldManager.objects)
    for (const Sequence& sequence : object.sequences) p.running = p.running || sequence.running;
  p.variables = scriptVariables;
  p.marks = fieldManager.reachedSections.size();
  p.photos = fieldManager.unlockedPhotos.size();
  p.excluded = fieldManager.excludedSections.size();
  p.title = fieldManager.returnRequested;
  p.choiceShown = fieldManager.selectWindow && fieldManager.selectWindow->visible;
  return p;
}
}  // namespace

bool fStateLoad::NoteProgress() {
  bool progress = false;
  for (const auto& [id, object] : fieldManager.objects) {
    for (const Sequence& sequence : object.sequences) {
      // The command a running sequence stands on (the one it waits for, or
      // the next to fetch), and those still in progress.
      if (sequence.running) {
        auto block = sequence.blocks.find(sequence.currentBlock);
        if (block != sequence.blocks.end() && sequence.current < block->second.size())
          progress = reachedCommands_.insert(block->second[sequence.current].get()).second || progress;
      }
      for (const auto& command : sequence.inProgress)
        progress = reachedCommands_.insert(command.get()).second || progress;
    }
    // Cells off the collision grid do not count: a walk of billions of steps
    // into the void would otherwise find a new cell every frame.
    if (const CellPos* at = object.Position()) {
      if (at->x >= 0 && at->y >= 0 && at->x < kCollisionGridSize && at->y < kCollisionGridSize)
        progress = visitedCells_.insert({object.objectId, object.mapId, at->x, at->y}).second || progress;
    }
  }
  return progress;
}

void fStateLoad::Update() {
  if (revealing_) {
    StepScreenFade();
    return;
  }
  loadingStrip->Update();
  // A choice shown by the runner last frame is answered before the runner
  // runs again, so the choice command takes the answer in this frame.
  if (!giveUp_ && fieldManager.selectWindow && fieldManager.selectWindow->visible &&
      fieldManager.selectWindow->decided == 0) {
    if (!AnswerChoice()) giveUp_ = true;
  }
  const ScriptProgress before = TakeProgress();
  fieldManager.RunAllSequences();
  // The skip has no key to leave it: one that cannot arrive ends here rather
  // than showing the loading animation for ever.
  if (!before.running && !before.choiceShown && TakeProgress() == before) giveUp_ = true;
  UpdateObjects();
  UpdateCamera();
  fieldManager.RunFrameHooks();
  if (NoteProgress()) {
    stalledFrames_ = 0;
  } else if (++stalledFrames_ >= kSkipStallLimit) {
    giveUp_ = true;
  }
}

void fStateLoad::Draw() {
  DrawFieldScreen();
  if (revealing_) return;  // the field as the story left it, coming back
  SetBlendMode(BlendAlpha, kFieldDimOpacity);
  DrawImage(0, 0, veilImage, 1);
  SetBlendMode(BlendNone, 0);
  loadingStrip->Draw();
}

int fStateLoad::NextState() {
  StateFieldManager& m = fieldManager;
  if (revealing_) {
    if (screenFade.active != 0) return statekey::FieldLoad;
    revealing_ = false;
    fieldEntryKey = statekey::FieldFree;
    return statekey::FieldFree;
  }
  const bool arrived = m.markerReached && m.startSection == m.lastMarker;
  // The story's own end ends the viewing here as it does in free roaming.
  const bool storyEnded = m.returnRequested;
  if (!arrived && !giveUp_ && !storyEnded) return statekey::FieldLoad;
  const bool gaveUp = giveUp_ && !arrived && !storyEnded;
  giveUp_ = false;
  m.lastMarker = -1;
  m.markerReached = false;
  // The speeds are normal again, but fastForwardApplied keeps its value from
  // before the skip: a Left Shift applied then and still held changes nothing
  // until it is released and pressed again.
  RestoreNormalSpeeds();
  fieldEntryKey = statekey::FieldFree;
  if (storyEnded) {
    EndEpisode();
    return statekey::SelectSituation;
  }
  if (gaveUp && screenFade.brightness < 255) {
    // The story stopped before its own fade in (or after a fade out): show
    // the reader where it stopped rather than a black window.
    StartScreenFade(true, kSkipRevealStep);
    revealing_ = true;
    return statekey::FieldLoad;
  }
  return statekey::FieldFree;
}

void fStateLoad::OnEnter() {
  fieldManager.currentFieldKey = statekey::FieldLoad;
  giveUp_ = false;
  revealing_ = false;
  stalledFrames_ = 0;
  reachedCommands_.clear();
  visitedCells_.clear();
  fieldManager.frameHooks = {[] { fieldManager.TickStatusGauge(); }, [] { fieldManager.ApplySkipSpeeds(); }};
}

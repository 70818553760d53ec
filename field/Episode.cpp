// An episode's start, its per-frame run of every sequence, and its end.
#include "field/Episode.h"

#include <vector>

#include "field/FieldManager.h"
#include "framework/Music.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "script/PictureLayers.h"
#include "script/Sequence.h"

namespace {

// The images a panel holds that nothing else does: its background, its gauge
// pictures (already released when the viewing ended; a released handle is a
// no-op) and its animation frames.
void ReleasePanelImages(StatusWindow& panel) {
  ReleaseHandle(panel.image);
  if (!panel.gaugeManager) return;
  panel.gaugeManager->ReleaseVolumeImages();
  for (auto& [id, strip] : panel.gaugeManager->animationTemplates)
    for (ImageHandle frame : strip.frames) ReleaseHandle(frame);
}

// The object's sheets and faces are read here and decoded on the platform's
// image decoders, so that the episode's first frame is not held up by them;
// the first draw of a cell or face that is not decoded yet waits for it.
void PrepareObject(CharaManage& object) {
  for (const GraphicListEntry& entry : object.charaChipList) {
    // A sheet loaded again under the same id replaces the earlier cells.
    auto& cells = object.chipSetImages[entry.id];
    for (ImageHandle& cell : cells) ReleaseHandle(cell);
    cells.fill(-1);
    LoadImageCellsInBackground(entry.path.c_str(), 12, 3, 4, 64, 96, cells.data());
  }
  for (auto& [id, image] : object.faceImages) ReleaseHandle(image);
  object.faceImages.clear();
  for (const GraphicListEntry& entry : object.faceGraphicList) {
    ImageHandle image = LoadImageFileInBackground(entry.path.c_str());
    auto [it, inserted] = object.faceImages.emplace(entry.id, image);
    if (!inserted) {
      ReleaseHandle(it->second);
      it->second = image;
    }
  }

  object.stepFrame = 1;
  object.stepsDone = 0;
  object.moveDx = 0;
  object.moveDy = 0;
  object.pattern = 1;
  object.patternStep = 1;
  object.pixelOffsetX = 0;
  object.pixelOffsetY = 0;
  object.idleStep = 1;
  object.moving = false;
  object.canMove = true;
  object.stepCount = 0;
  object.moveDirection = 0;
  object.warpPending = false;
  object.chipSetId = 0;
  object.idleAnimation = false;
  object.walkFrames = 16;
  object.speedDivisor = 1;
  object.framesPerStep = 16;

  object.ResetToInitial();
  for (Sequence& sequence : object.sequences) PrepareSequence(sequence, &object);
}

}  // namespace

void StateFieldManager::StartEpisode() {
  fastForward = false;
  fastForwardApplied = false;
  returnRequested = false;
  markerReached = false;
  lastMarker = -1;
  decisionIndex = 0;
  unlockedPhotos.clear();
  reachedSections.clear();
  excludedSections.clear();
  serialSequenceRunning = false;
  currentMapId = 4;  // no map: the first object update sets the main object's
  mainPixelOffsetX = 0;
  mainPixelOffsetY = 0;
  if (charaMessageWindow) charaMessageWindow->shown = 0;
  if (systemMessageWindow) systemMessageWindow->shown = 0;

  ReleaseHandle(flashImage);  // one overlay image per episode, not one more per entry
  flashImage = LoadImageFileInBackground(kFlashImagePath);

  for (int id : SortedObjectIds(objects)) {
    auto it = objects.find(id);
    if (it != objects.end()) PrepareObject(it->second);
  }

  if (statusWindow) ReleasePanelImages(*statusWindow);
  statusWindow = CreateStatusWindow(urineGauge, scenarioFolder);
  HaisetsuyokuStatusManager& gauge = *statusWindow->gaugeManager;
  gauge.pulseSpeed = 1;
  gauge.pulseOffset = 0;
  gauge.animationStep = 1;

  selectWindow.reset();
}

void StateFieldManager::RunAllSequences() {
  // What the scenes say now replaces what they said at their last run; while
  // they do not run (the pause menu), that still counts.
  BeginImagesSoon();
  // In ascending id over a snapshot: a command that adds an object does not
  // disturb the walk.
  for (int id : SortedObjectIds(objects)) {
    auto it = objects.find(id);
    if (it == objects.end()) continue;
    for (Sequence& sequence : it->second.sequences) {
      RunSequenceStep(sequence, serialSequenceRunning);
      // What a running scene shows further on is decoded before it shows it.
      if (sequence.running) ExpectPicturesAhead(sequence);
    }
  }
}

bool StateFieldManager::UnlockAndSave() {
  // An id outside the table's 62 blocks has no place to record its progress.
  if (scenarioId >= 0 && scenarioId < kScenarioSlots) {
    int& reached = persistentValues[4 * scenarioId];
    int& photos = persistentValues[4 * scenarioId + 2];
    for (int id : reachedSections) reached = static_cast<int>(static_cast<unsigned>(reached) | (1u << (id & 31)));
    for (int id : unlockedPhotos) photos = static_cast<int>(static_cast<unsigned>(photos) | (1u << (id & 31)));
  }
  return SavePersistentValues();
}

void EndEpisode() {
  StopScenarioMusic();
  ClearPictureLayers();
  fieldManager.UnlockAndSave();
  if (fieldManager.statusWindow && fieldManager.statusWindow->gaugeManager)
    fieldManager.statusWindow->gaugeManager->ReleaseVolumeImages();
  screenFade.brightness = 0;
  SetBrightness(0, 0, 0);
}

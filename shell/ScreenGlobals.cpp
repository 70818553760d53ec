/*
 * Gathers the resets: ResetProgramState resets the framework, then the world, then the screens'
 * situation memories, gallery and picture cache.
 */
#include "shell/ScreenGlobals.h"

#include "field/WorldGlobals.h"
#include "framework/FrameworkGlobals.h"
#include "shell/GalleryState.h"
#include "shell/ScenarioImageCache.h"
#include "shell/SituationState.h"

void ResetScreenGlobals() {
  ResetSituationMemories();
  ResetGalleryGlobals();
  ResetScenarioImageCache();
}

void ResetProgramState() {
  ResetFramework();
  ResetWorld();
  ResetScreenGlobals();
}

#include "shell/ScreenGlobals.h"

#include "field/WorldGlobals.h"
#include "framework/FrameworkGlobals.h"
#include "shell/GalleryState.h"
#include "shell/SituationState.h"

void ResetScreenGlobals() {
  ResetSituationMemories();
  ResetGalleryGlobals();
}

void ResetProgramState() {
  ResetFramework();
  ResetWorld();
  ResetScreenGlobals();
}

#include "TestPlatform.h"

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ResourceLoading.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/ScriptState.h"
#include "shell/Fonts.h"
#include "shell/GalleryState.h"
#include "shell/Input.h"
#include "shell/Music.h"
#include "shell/SaveData.h"
#include "shell/ScenarioImageCache.h"
#include "shell/ScreenFade.h"
#include "shell/SectionGraph.h"
#include "shell/SituationState.h"
#include "shell/UiSounds.h"

void ResetProgramState() {
  ResetInput();
  ResetFonts();
  ResetScreenFade();
  ResetUiSounds();
  ResetMusic();
  ResetScenarioImageCache();
  ResetPersistentValues();
  ResetFieldManager();
  ResetFieldMaps();
  ResetResourceLoading();
  ResetScriptState();
  ResetSituationMemories();
  ResetGalleryGlobals();
  sectionNodes.clear();
}

HeadlessPlatformGuard::HeadlessPlatformGuard() {
  headless::Enable(true);
  InitPlatform();
  ResetProgramState();
}

HeadlessPlatformGuard::~HeadlessPlatformGuard() {
  ResetProgramState();
  ShutdownPlatform();
}

/*
 * Brings the engine's shared globals back to their start-up values by overwriting or clearing each
 * in turn.
 */
#include "script/ScriptState.h"

#include "script/Blocks.h"
#include "script/Compiler.h"
#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "script/SoundEffects.h"

void ResetScriptState() {
  scriptVariables.fill(0);
  waitState = WaitState{};
  ClearPictureLayers();
  ResetSoundEffects();
  scriptCompiler = ObjectCompiler{};
}

/*
 * Resets the field manager, the field maps, resource loading and the script state, in that order.
 */
#include "field/WorldGlobals.h"

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ResourceLoading.h"
#include "script/ScriptState.h"

void ResetWorld() {
  ResetFieldManager();
  ResetFieldMaps();
  ResetResourceLoading();
  ResetScriptState();
}

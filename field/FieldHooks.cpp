// The per-frame hooks of the field manager.
#include "field/FieldManager.h"
#include "shell/Input.h"

void StateFieldManager::SampleFastForwardKey() { fastForward = KeyHeld(key::LeftShift); }

// The speed changes of fast-forward and skipping, and the gauge's pulse, come
// with the field states and the status panel; until then these hooks do
// nothing.
void StateFieldManager::TickStatusGauge() {}
void StateFieldManager::ApplyFastForward() {}
void StateFieldManager::ApplySkipSpeeds() {}

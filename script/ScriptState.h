// The script engine's program-wide state as a whole.
#pragma once

// Variables to 0, the shared wait record, the picture and layer tables, the
// sound effects and the program's compiler back to their start-up state. The
// factory tables, filled once at start-up, are left as they are.
void ResetScriptState();

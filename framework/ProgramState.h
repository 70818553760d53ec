// Program-wide flags of the frame loop.
#pragma once

// Set only by the title menu's "終了": the frame loop then saves and ends.
extern unsigned char quitRequested;
// The field sub-state that the field enters first (3310 free roaming, 3350
// skipping to the start section).
extern int fieldEntryKey;

// Both flags to their start-up values: no quit, free roaming.
void ResetProgramFlags();

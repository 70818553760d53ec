// The end of a viewing, the same fixed steps whether the end-viewing dialog of
// the pause menu or a script's "<title>" ends it. (The episode's start, its
// per-frame sequence step and the progress record are members of the field
// manager.)
#pragma once

// Stops the scenario music, empties the pictures and picture layers, folds the
// episode's progress into the save file (UnlockAndSave), releases the gauge
// pictures and sets the draw brightness to 0, in this order. The caller then
// answers 3200, the situation screen, which fades in from black.
void EndEpisode();

// The five interface sounds of menus, dialogs and the carousel.
#pragma once

#include "platform/Platform.h"

// -1 until LoadButtonSounds (a sound that failed to load stays -1 and plays
// nothing).
extern SoundHandle buttonCursorSound;    // a cursor moves
extern SoundHandle buttonEnterSound;     // a choice is confirmed
extern SoundHandle buttonErrorSound;     // a choice is refused
extern SoundHandle buttonBackSound;      // Escape or "いいえ" goes back; a gallery page turns
extern SoundHandle buttonPageTurnSound;  // the carousel slides

// 1 at start; the field's pause key, the pause menu and the end-viewing dialog
// play their sounds only while it is 1. Nothing in the program changes it.
extern unsigned char uiSoundsEnabled;

// Loads the five sounds, 3 play buffers each, in the order cursor, enter,
// error, back, page turn.
void LoadButtonSounds();

// Plays a button sound from the start in its next free buffer, so a sound that
// is still playing is not cut.
void PlayButtonSound(SoundHandle sound);

// Back to the start-up values, without releasing (tests).
void ResetUiSounds();

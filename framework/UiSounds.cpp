/*
 * Holds the five interface sound handles and the sound switch, and loads each sound from its fixed
 * file. PlayButtonSound plays a handle in the background.
 */
#include "framework/UiSounds.h"

SoundHandle buttonCursorSound = -1;
SoundHandle buttonEnterSound = -1;
SoundHandle buttonErrorSound = -1;
SoundHandle buttonBackSound = -1;
SoundHandle buttonPageTurnSound = -1;
// PlayButtonSound does not read this flag; the callers that honour it test it themselves.
unsigned char uiSoundsEnabled = 1;

void LoadButtonSounds() {
  buttonCursorSound = LoadSoundFile("Data/SystemFiles/Sound/ButtonCursol.wav", 3, -1);
  buttonEnterSound = LoadSoundFile("Data/SystemFiles/Sound/ButtonEnter.wav", 3, -1);
  buttonErrorSound = LoadSoundFile("Data/SystemFiles/Sound/ButtonError.wav", 3, -1);
  buttonBackSound = LoadSoundFile("Data/SystemFiles/Sound/ButtonBack.wav", 3, -1);
  buttonPageTurnSound = LoadSoundFile("Data/SystemFiles/Sound/ButtonPageTurn.wav", 3, -1);
}

void PlayButtonSound(SoundHandle sound) { StartSound(sound, PlayInBackground, 1); }

void ResetUiSounds() {
  buttonCursorSound = buttonEnterSound = buttonErrorSound = buttonBackSound = buttonPageTurnSound = -1;
  uiSoundsEnabled = 1;
}

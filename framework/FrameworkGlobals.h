// The framework's program-wide objects, each declared in its own header:
//   keyState, keyLatch                       framework/Input.h
//   fontHandles                              framework/Fonts.h
//   screenFade                               framework/ScreenFade.h
//   button sounds, uiSoundsEnabled           framework/UiSounds.h
//   systemBgm, scenarioBgm                   framework/Music.h
//   persistentValues and the save state      framework/SaveData.h
//   sectionNodes                             framework/SectionRecord.h
//   quitRequested, fieldEntryKey             framework/ProgramState.h
#pragma once

// Every one of them back to its start-up value. Handles are forgotten, not
// released: the platform that made them is restarted or shut down around it.
void ResetFramework();

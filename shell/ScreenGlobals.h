// The screens' program-wide objects, each declared in its own header:
//   situation memories                       shell/SituationState.h
//   gallery images, page and cursor          shell/GalleryState.h
//   the carousel's cached pictures           shell/ScenarioImageCache.h
// and the one list of everything the program resets.
#pragma once

// The screens' objects back to their start-up values.
void ResetScreenGlobals();

// Every program-wide object of every layer back to its start-up value: the
// framework's (framework/FrameworkGlobals.h), the world's
// (field/WorldGlobals.h) and the screens'. Start-up calls it once the platform
// runs; the tests call it around each test.
void ResetProgramState();

/*
 * Puts every framework global back to its start-up value in one call, using each module's own
 * reset and clearing the section nodes directly.
 */
#include "framework/FrameworkGlobals.h"

#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/SectionRecord.h"
#include "framework/UiSounds.h"

void ResetFramework() {
  ResetInput();
  ResetFonts();
  ResetScreenFade();
  ResetUiSounds();
  ResetMusic();
  ResetPersistentValues();
  sectionNodes.clear();
  ResetProgramFlags();
}

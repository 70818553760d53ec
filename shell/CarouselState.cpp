/*
 * Shows the installed scenarios as a strip driven by a four-phase machine. OnEnter rebuilds the
 * catalogue and starts a fade-in; Update steps the fade, reads keys while choosing, slides the
 * strip and runs the fade-out; NextState turns the decided or cancelled flag into the next key.
 * The slot indexes the catalogue's idBySlot map, and slot times 440 shifts every image
 * DrawScenarioCarousel draws.
 */
#include "shell/CarouselState.h"

#include "field/FieldManager.h"
#include "fileaccess/ArchiveAccess.h"
#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/ScreenFade.h"
#include "framework/UiSounds.h"
#include "platform/Keys.h"
#include "shell/SituationState.h"

gStateSelectScenario::gStateSelectScenario() {
  windowImage = LoadImageFile("Data/SystemFiles/SelectScenarioWindow.png");
  folderIconImage = LoadImageFile("Data/SystemFiles/FolderIcon.png");
  leftArrowImage = LoadImageFile("Data/SystemFiles/ActiveLargeLeftCursol.png");
  rightArrowImage = LoadImageFile("Data/SystemFiles/ActiveLargeRightCursol.png");
  leftArrowOffImage = LoadImageFile("Data/SystemFiles/NonActiveLargeLeftCursol.png");
  rightArrowOffImage = LoadImageFile("Data/SystemFiles/NonActiveLargeRightCursol.png");
}

// Max is tested first, so with no scenarios (slotMax -1, slotMin 0) any value from -1 up gives
// slot -1.
void gStateSelectScenario::SetSlotClamped(int value) {
  if (value >= slotMax) {
    slot = slotMax;
  } else if (value <= slotMin) {
    slot = slotMin;
  } else {
    slot = value;
  }
}

void gStateSelectScenario::OnEnter() {
  screenFade.active = 1;
  screenFade.fadeIn = 1;
  screenFade.step = 16;
  phase = kFadingIn;
  catalogue.scenarioCount = 0;
  ForgetArchiveProbes();  // a scenario archive added since the last visit is found
  catalogue.EnumerateScenarios();
  slotMin = 0;
  // With no scenarios this is -1, which Return answers with the error sound.
  slotMax = catalogue.scenarioCount - 1;
  SetSlotClamped(fieldManager.scenarioId);
  decided = 0;
  cancelled = 0;
}

void gStateSelectScenario::Update() {
  switch (phase) {
    case kFadingIn:
      StepScreenFade();
      if (screenFade.active == 0) phase = kChoosing;
      break;
    case kChoosing:
      if (KeyTriggered(key::Left)) {
        // At the first slot the key ends this frame's handling.
        if (slot <= 0) break;
        PlayButtonSound(buttonPageTurnSound);
        // The offset cancels the 440-pixel shift of the new slot, so the strip starts where it was
        // and moves right 16 pixels a frame: after 27 frames it is at -8, and the 28th overshoots
        // to 8 and is clamped to 0.
        slideOffset = -440;
        slideTarget = 0;
        slideStep = 16;
        sliding = 1;
        phase = kSliding;
        SetSlotClamped(slot - 1);
      }
      if (KeyTriggered(key::Right)) {
        // At the last slot this key also ends the frame's handling, so Return and Escape pressed
        // with it are not seen.
        if (slot >= slotMax) break;
        PlayButtonSound(buttonPageTurnSound);
        slideOffset = 440;
        slideTarget = 0;
        slideStep = -16;
        sliding = 1;
        phase = kSliding;
        SetSlotClamped(slot + 1);
      }
      if (KeyTriggered(key::Return)) {
        if (slotMax == -1) {
          PlayButtonSound(buttonErrorSound);
        } else {
          PlayButtonSound(buttonEnterSound);
          exitChoice = kExitDecide;
          screenFade.active = 1;
          screenFade.fadeIn = 0;
          phase = kFadingOut;
        }
      }
      if (KeyTriggered(key::Escape)) {
        PlayButtonSound(buttonBackSound);
        exitChoice = kExitBack;
        screenFade.active = 1;
        screenFade.fadeIn = 0;
        phase = kFadingOut;
      }
      break;
    case kSliding:
      // The first step that passes the target is clamped back onto it.
      slideOffset += slideStep * slideMultiplier;
      if ((slideStep > 0 && slideOffset > slideTarget) || (slideStep < 0 && slideOffset < slideTarget)) {
        slideOffset = slideTarget;
        sliding = 0;
        phase = kChoosing;
      }
      break;
    case kFadingOut:
      StepScreenFade();
      if (screenFade.active == 0) {
        if (exitChoice == kExitBack) {
          cancelled = 1;
        } else {
          decided = 1;
        }
      }
      break;
    default: break;
  }
}

void gStateSelectScenario::DrawScenarioCarousel() const {
  for (const auto& [id, info] : catalogue.infoById)
    DrawImage(info.carouselX + 125 - 440 * slot + slideOffset, 60, info.imageHandle, 1);
}

void gStateSelectScenario::Draw() {
  DrawImage(0, 0, windowImage, 0);
  DrawImage(20, 18, folderIconImage, 1);
  DrawFormattedText(60, 20, MakeColor(255, 255, 255), fontHandles[kFont24], "SelectFile");
  DrawScenarioCarousel();
  DrawImage(20, 240, leftArrowImage, 1);
  DrawImage(560, 240, rightArrowImage, 1);
  // The inactive arrows are drawn over the active ones while sliding and at either end.
  if (phase == kSliding) {
    DrawImage(20, 240, leftArrowOffImage, 1);
    DrawImage(560, 240, rightArrowOffImage, 1);
  }
  if (slot == 0) DrawImage(20, 240, leftArrowOffImage, 1);
  if (slot == slotMax) DrawImage(560, 240, rightArrowOffImage, 1);
}

int gStateSelectScenario::NextState() {
  // Before a decision, only a finished Escape fade leaves, and it goes to the title.
  if (decided == 0) return cancelled == 1 ? statekey::Title : statekey::SelectScenario;

  auto idIt = catalogue.idBySlot.find(slot);
  if (idIt == catalogue.idBySlot.end()) return statekey::SelectScenario;
  // A slot without an id, or a failed publish, keeps the carousel; decided stays 1, so the next
  // frame tries again.
  if (!PublishChosenScenario(catalogue, idIt->second)) return statekey::SelectScenario;
  // The new scenario starts with no costume choices and no remembered section cursor, and the
  // situation screen is told it was entered from here.
  fieldManager.costumeId = 0;
  fieldManager.photoCostumeId = 0;
  fieldManager.sectionCursorMemory = 0;
  situationPhaseMemory = 1;
  situationFromScenarioSelect = 1;
  return statekey::SelectSituation;
}

/*
 * Runs the title screen in three phases. OnEnter starts a fade-in and the title music. Update does
 * each phase's per-frame work, and NextState moves phase on once the shared screenFade goes
 * inactive (phases 0 and 2) or a choice is set (phase 1). After the fade-out, item 0 clears the
 * field manager's start values and switches to the game, and any other item sets quitRequested.
 */
#include "shell/TitleState.h"

#include "field/FieldManager.h"
#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/ScreenFade.h"
#include "framework/UiSounds.h"
#include "platform/Keys.h"

const std::vector<std::string> titleMenuItems = {"閲覧開始", "終了"};

mStateTitle::mStateTitle()
    : titleImage(LoadImageFile("Data/SystemFiles/Title.png")),
      menu(std::make_unique<SelectWindow>(titleMenuItems, "Data/SystemFiles/TitleSelectionWindow.png", 420, 340)) {}

std::unique_ptr<StateBase> CreateTitleState() { return std::make_unique<mStateTitle>(); }

void mStateTitle::OnEnter() {
  phase = 0;
  // From whatever brightness is current: one step after the logo, 32 frames
  // from black after the carousel.
  screenFade.step = 8;
  screenFade.multiplier = 1;
  screenFade.active = 1;
  screenFade.fadeIn = 1;
  if (systemBgm.current != -1) systemBgm.Stop();
  systemBgm.Play(0);
  systemBgm.SetVolume(255);
  // A return to the title starts on the first item with no pending choice.
  menu->cursor = 0;
  choice = -1;
}

void mStateTitle::Update() {
  switch (phase) {
    case 0: StepScreenFade(); break;
    case 1:
      if (KeyTriggered(key::Down)) {
        PlayButtonSound(buttonCursorSound);
        menu->SelectNext();
      }
      if (KeyTriggered(key::Up)) {
        PlayButtonSound(buttonCursorSound);
        menu->SelectPrevious();
      }
      if (KeyTriggered(key::Return)) {
        PlayButtonSound(buttonEnterSound);
        // Only the cursor index is kept. NextState starts the fade-out on the same frame and phase
        // 2 reads no keys, so the choice cannot change afterwards.
        choice = menu->cursor;
      }
      break;
    case 2:
      systemBgm.StepFade();
      StepScreenFade();
      break;
    default: break;
  }
}

int mStateTitle::NextState() {
  switch (phase) {
    case 0:
      if (screenFade.active == 0) phase = 1;
      break;
    case 1:
      if (choice != -1) {
        StartScreenFade(false, 8);
        systemBgm.StartFade(false, 8);
        phase = 2;
      }
      break;
    case 2:
      if (screenFade.active == 0) {
        // The music, faded alongside the screen, is stopped outright once the screen fade ends.
        systemBgm.Stop();
        if (choice == 0) {
          fieldManager.scenarioId = 0;
          fieldManager.costumeId = 0;
          fieldManager.photoCostumeId = 0;
          fieldManager.startSection = 0;
          return statekey::Game;
        }
        // No state switch follows: Title is still returned, and the frame loop acts on
        // quitRequested.
        quitRequested = 1;
      }
      break;
    default: break;
  }
  return statekey::Title;
}

void mStateTitle::Draw() {
  DrawImage(0, 0, titleImage, 0);
  menu->Draw();
  const unsigned int white = MakeColor(255, 255, 255);
  const FontHandle font = fontHandles[kFont14];
  DrawFormattedText(210, 120, white, font, "Game Version   ");
  DrawFormattedText(210, 140, white, font, "Library Version");
  DrawFormattedText(350, 120, white, font, "%d.%d.%d", gameVersion[0], gameVersion[1], gameVersion[2]);
  DrawFormattedText(350, 140, white, font, "%d.%d.%d", libraryVersion[0], libraryVersion[1], libraryVersion[2]);
}

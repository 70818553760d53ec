/*
 * Runs the field's pause menu and its two dialogs. fStatePauseMain draws the dimmed field under a
 * two-item menu; once Return picks an item, NextState makes the matching dialog current, and
 * Update, Draw and NextState then go to it until it returns a key the table lacks. pStateSkip lets
 * the player pick an open section on the section graph and confirm a jump to it. pStateReturnTitle
 * asks whether to end viewing and ends the episode on yes.
 */
#include "shell/PauseStates.h"

#include <algorithm>
#include <cstdlib>

#include "field/Episode.h"
#include "field/FieldDrawing.h"
#include "field/FieldManager.h"
#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/UiSounds.h"
#include "script/SoundEffects.h"
#include "shell/SectionGraph.h"

const std::vector<std::string> pauseMenuItems = {"指定セクションへ移動", "閲覧中断"};
const std::vector<std::string> yesNoItems = {"はい", "いいえ"};

namespace {

// The answers' cursor values follow the order of yesNoItems.
constexpr int kYes = 0;
constexpr int kNo = 1;
// Alpha of the sheet that dims the field behind the menu, about half of 255.
constexpr int kDimOpacity = 122;

// The dialogs' sounds; `when` false plays nothing.
void Play(SoundHandle sound, bool when = true) {
  if (when) PlayButtonSound(sound);
}

}  // namespace

// ---------------------------------------------------------------------------
// fStatePauseMain

fStatePauseMain::fStatePauseMain()
    : menu(std::make_unique<SelectWindow>(pauseMenuItems, kPauseMenuImagePath, 63, 110)) {
  table.Add(statekey::PauseSkip, std::make_unique<pStateSkip>());
  table.Add(statekey::PauseReturnTitle, std::make_unique<pStateReturnTitle>());
}

void fStatePauseMain::OnEnter() {
  fieldManager.currentFieldKey = statekey::FieldPause;
  menu->cursor = 0;
  if (fieldManager.charaMessageWindow && fieldManager.charaMessageWindow->window)
    fieldManager.charaMessageWindow->window->blinkRunning = 0;
  choice = kNoChoice;
  // The menu is always shown at full brightness, also during a fade.
  savedBrightness = screenFade.brightness;
  // The saved value is written back when Escape closes the menu.
  screenFade.brightness = 255;
  SetBrightness(255, 255, 255);
}

void fStatePauseMain::Update() {
  // While a dialog is open, it takes every key, and the menu's cursor stays where it was.
  if (current) {
    current->Update();
    return;
  }
  const bool sounds = uiSoundsEnabled == 1;
  // Up moves the cursor up the list, Down down.
  HandleMenuCursorKeys(*menu, sounds);
  if (KeyTriggered(key::Return)) {
    Play(buttonEnterSound, sounds);
    // This only records the item; NextState opens the dialog in the same frame.
    choice = menu->cursor;
  }
}

void fStatePauseMain::Draw() {
  DrawFieldScreen();
  SetBlendMode(BlendAlpha, kDimOpacity);
  DrawImage(0, 0, fieldManager.dimSheetImage, 1);
  SetBlendMode(BlendNone, 0);
  // The dialog is drawn last so that it lies over the menu.
  menu->Draw();
  if (current) current->Draw();
}

void fStatePauseMain::PostDraw() {
  if (current) current->PostDraw();
}

void fStatePauseMain::EndFrame() {
  if (current) current->EndFrame();
}

int fStatePauseMain::NextState() {
  if (current) {
    const int r = current->NextState();
    // Keys in the table (the two dialogs) switch dialogs while FieldPause is reported upward. A
    // dialog's FieldPause is not in the table, so it closes the dialog and shows the menu again.
    if (StateBase* next = table.Find(r)) {
      if (next != current) {
        current = next;
        current->OnEnter();
      }
      return statekey::FieldPause;
    }
    // A key of the field or above closes the dialog and travels up.
    choice = kNoChoice;
    // choice is cleared along with it, so the menu does not reopen the dialog next frame.
    current = nullptr;
    return r;
  }
  if (KeyTriggered(key::Escape)) {
    Play(buttonBackSound, uiSoundsEnabled == 1);
    // Paused effects restart only while effects are enabled; otherwise their ids stay listed.
    if (soundEffectsEnabled == 1) {
      for (int id : pausedSoundIds) {
        auto it = soundEffects.find(id);
        if (it != soundEffects.end()) StartSound(it->second, PlayInBackground, 0);  // resumes
      }
      pausedSoundIds.clear();
    }
    if (fieldManager.charaMessageWindow && fieldManager.charaMessageWindow->window)
      fieldManager.charaMessageWindow->window->blinkRunning = 1;
    screenFade.brightness = savedBrightness;
    SetBrightness(savedBrightness, savedBrightness, savedBrightness);
    return fieldManager.pauseReturnKey;
  }
  if (choice == kSkipItem || choice == kEndViewingItem) {
    // The dialog is found by key each time, so a later pick of the same item reopens it and runs
    // its OnEnter again.
    current = table.Find(choice == kSkipItem ? statekey::PauseSkip : statekey::PauseReturnTitle);
    if (current) current->OnEnter();
  }
  return statekey::FieldPause;
}

// ---------------------------------------------------------------------------
// pStateSkip

pStateSkip::pStateSkip()
    : answers(std::make_unique<SelectWindow>(yesNoItems, kConfirmWindowImagePath, 350, 230)),
      question(std::make_unique<DialogMessage>(kSkipQuestionImagePath, "指定セクションへスキップしますか？", 155, 200,
                                               15, 15)) {}

pStateSkip::~pStateSkip() = default;

void pStateSkip::ReleaseImages() {
  for (ImageHandle* image :
       {&branchImage, &nodeImage, &graphFrameImage, &nodeOffImage, &nodeCursorImage, &noCaptureImage}) {
    // Each field is set to -1 after release, so it never keeps a released handle.
    ReleaseHandle(*image);
    *image = -1;
  }
}

void pStateSkip::OnEnter() {
  cancelled = 0;
  confirmed = 0;
  phase = kChoosing;
  // Loaded again on every visit (the branch picture belongs to the scenario
  // chosen last); the previous visit's copies are released first.
  ReleaseImages();
  branchImage = LoadImageFile(fieldManager.branchImagePath.c_str());
  nodeImage = LoadImageFile("Data/SystemFiles/Node.png");
  graphFrameImage = LoadImageFile("Data/SystemFiles/WindowScenarioNode.png");
  nodeOffImage = LoadImageFile("Data/SystemFiles/NonActiveNode.png");
  nodeCursorImage = LoadImageFile("Data/SystemFiles/NodeCursol.png");
  noCaptureImage = LoadImageFile("Data/SystemFiles/CaptureNonImage.png");
  // The cursor is kept from the last visit; one left on a section that this
  // scenario's graph lacks starts on its first section.
  if (!FindSectionNode(sectionCursor) && !sectionNodes.empty()) sectionCursor = sectionNodes.begin()->first;
}

bool pStateSkip::SectionReached(int section) { return IsSectionReached(section); }

bool pStateSkip::SectionOpen(int section) {
  const auto& excluded = fieldManager.excludedSections;
  // A section is open when it was reached and is not in the scenario's excluded list; only open
  // sections can be jumped to.
  return SectionReached(section) && std::find(excluded.begin(), excluded.end(), section) == excluded.end();
}

void pStateSkip::MoveSectionCursor() { sectionCursor = StepSectionCursor(sectionCursor); }

void pStateSkip::Update() {
  if (phase == kChoosing) {
    // The section cursor moves on every choosing frame, before the keys are read.
    MoveSectionCursor();
    if (KeyTriggered(key::Escape)) {
      Play(buttonBackSound);
      cancelled = 1;
    }
    if (KeyTriggered(key::Return)) {
      if (SectionOpen(sectionCursor)) {
        chosenSection = sectionCursor;
        Play(buttonEnterSound);
        phase = kAnswering;
      } else {
        Play(buttonErrorSound);
      }
    }
    return;
  }
  // Up moves the answer cursor up, Down down.
  HandleMenuCursorKeys(*answers, true);
  if (KeyTriggered(key::Return)) {
    Play(buttonEnterSound);
    if (answers->cursor == kNo) {
      phase = kChoosing;
    } else if (answers->cursor == kYes) {
      confirmed = 1;
    }
  }
  if (KeyTriggered(key::Escape)) {
    Play(buttonBackSound);
    phase = kChoosing;
  }
}

void pStateSkip::DrawSectionGraph() {
  DrawImage(64, 204, graphFrameImage, 1);
  DrawImage(66, 205, branchImage, 1);
  // Open sections use the active node picture; unreached or excluded ones use the inactive one.
  for (const auto& [id, node] : sectionNodes) DrawImage(node.x, node.y, SectionOpen(id) ? nodeImage : nodeOffImage, 1);
  const SectionNode* node = FindSectionNode(sectionCursor);
  if (!node) return;  // an empty graph: nothing to point at or tell
  // The cursor frame sits 2 pixels up and left of its node.
  DrawImage(node->x - 2, node->y - 2, nodeCursorImage, 1);

  DrawSectionDetails(*node, SectionReached(sectionCursor), FontOfSize(14), noCaptureImage);
}

void pStateSkip::Draw() {
  DrawSectionGraph();
  if (phase == kAnswering) {
    question->Draw();
    answers->Draw();
  }
}

int pStateSkip::NextState() {
  if (confirmed) {
    // The jump goes through the field's load state, whose key is not in the pause table and so
    // travels up from fStatePauseMain.
    fieldManager.startSection = chosenSection;
    fieldEntryKey = statekey::FieldLoad;
    return statekey::FieldLoad;
  }
  // cancelled and confirmed are cleared only in OnEnter, which fStatePauseMain calls each time it
  // opens this dialog.
  return cancelled ? statekey::FieldPause : statekey::PauseSkip;
}

// ---------------------------------------------------------------------------
// pStateReturnTitle

pStateReturnTitle::pStateReturnTitle()
    : question(std::make_unique<DialogMessage>(kEndQuestionImagePath, "閲覧を終了しますか？", 160, 200, 10, 10)),
      answers(std::make_unique<SelectWindow>(yesNoItems, kConfirmWindowImagePath, 250, 230)) {}

void pStateReturnTitle::OnEnter() { answers->cursor = kYes; }

void pStateReturnTitle::Update() {
  // Up moves the answer cursor up, Down down.
  HandleMenuCursorKeys(*answers, uiSoundsEnabled == 1);
}

void pStateReturnTitle::Draw() {
  question->Draw();
  answers->Draw();
}

int pStateReturnTitle::NextState() {
  const bool sounds = uiSoundsEnabled == 1;
  // The answer is read here, after Update has moved the cursor in the same frame.
  if (KeyTriggered(key::Return)) {
    if (answers->cursor == kNo) {
      Play(buttonBackSound, sounds);
      return statekey::FieldPause;
    }
    if (answers->cursor == kYes) {
      Play(buttonEnterSound, sounds);
      // Yes ends the episode before the situation key travels up through fStatePauseMain.
      EndEpisode();
      return statekey::SelectSituation;
    }
  }
  if (KeyTriggered(key::Escape)) {
    Play(buttonBackSound, sounds);
    return statekey::FieldPause;
  }
  return statekey::PauseReturnTitle;
}

// This is the factory that MakeGameSubStates hands to gStateField.
std::unique_ptr<StateBase> MakeFieldPauseState() { return std::make_unique<fStatePauseMain>(); }

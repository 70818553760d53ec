// The pause menu of the field, fStatePauseMain (3330), and its two dialogs:
// the skip to a section already reached, pStateSkip (3331), and the end of the
// viewing, pStateReturnTitle (3332). The field stays frozen under a dimming
// sheet while they run; Escape in the menu resumes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/DialogBox.h"
#include "framework/SelectWindow.h"
#include "framework/StateBase.h"
#include "platform/Platform.h"

constexpr const char* kPauseMenuImagePath = "Data/SystemFiles/PauseWindowMain.png";
constexpr const char* kConfirmWindowImagePath = "Data/SystemFiles/ConfirmWindow.png";
constexpr const char* kSkipQuestionImagePath = "Data/SystemFiles/SkipMessageWindow.png";
constexpr const char* kEndQuestionImagePath = "Data/SystemFiles/RetTitleMessageWindow.png";

// "指定セクションへ移動" (0) opens the skip dialog, "閲覧中断" (1) the end-viewing dialog.
extern const std::vector<std::string> pauseMenuItems;
// "はい" (0), "いいえ" (1).
extern const std::vector<std::string> yesNoItems;

class pStateSkip : public StateBase {
 public:
  pStateSkip();
  ~pStateSkip() override;

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;

  // Moves sectionCursor with the first arrow key that fires.
  void MoveSectionCursor();
  // The graph and the information area of the section under the cursor.
  void DrawSectionGraph();
  // Reached (the save file records it) and not passed or ruled out in this run.
  static bool SectionOpen(int section);
  static bool SectionReached(int section);

  // The values of phase (a plain int, as tests hold it).
  enum Phase : int { kChoosing = 0, kAnswering = 1 };  // on the graph; yes/no

  int phase = kChoosing;
  std::unique_ptr<SelectWindow> answers;
  std::unique_ptr<DialogMessage> question;
  unsigned char cancelled = 0;
  unsigned char confirmed = 0;
  ImageHandle branchImage = -1;
  ImageHandle nodeImage = -1;
  ImageHandle graphFrameImage = -1;
  ImageHandle nodeOffImage = -1;
  ImageHandle nodeCursorImage = -1;
  ImageHandle noCaptureImage = -1;
  int sectionCursor = 0;  // a node id; kept across visits
  int chosenSection = 0;

 private:
  void ReleaseImages();
};

class pStateReturnTitle : public StateBase {
 public:
  pStateReturnTitle();

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;

  std::unique_ptr<DialogMessage> question;
  std::unique_ptr<SelectWindow> answers;
};

class fStatePauseMain : public StateBase {
 public:
  fStatePauseMain();

  void Update() override;
  void Draw() override;
  void PostDraw() override;
  int NextState() override;
  void EndFrame() override;
  void OnEnter() override;

  StateBase* current = nullptr;  // the dialog running, or none while the menu runs
  StateTable table;
  std::unique_ptr<SelectWindow> menu;
  // The values of choice: the menu item decided this visit, or none.
  enum Choice : int { kNoChoice = -1, kSkipItem = 0, kEndViewingItem = 1 };
  int choice = kNoChoice;
  int savedBrightness = 255;
};

// The pause menu as the field screen's sub-state 3330 (gStateField takes it).
std::unique_ptr<StateBase> MakeFieldPauseState();

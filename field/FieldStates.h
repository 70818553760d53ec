// The field screen, gStateField (3300), and two of its sub-states: free
// roaming fStateFree (3310), where the user walks the main character and the
// scripts run, and the skip to the start section fStateLoad (3350), which plays
// the episode at high speed behind a veil until the start section's marker has
// run, answering every script choice as that section requires. The third, the
// pause menu (3330), is a screen of its own with its dialogs
// (shell/PauseStates.h): the game screen hands it in.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <unordered_set>

#include "framework/CompositeState.h"
#include "framework/TextData.h"
#include "platform/Platform.h"

class CommandBase;

// Speeds: 8 for everything while Left Shift is held, except the character
// message window's slide (128); while skipping 16 for walking and the gauge,
// 255 for the rest.
constexpr int kFastForwardSpeed = 8;
constexpr int kFastForwardSlideSpeed = 128;
constexpr int kSkipStepSpeed = 16;
constexpr int kSkipRateSpeed = 255;

constexpr const char* kLoadingStripPath = "Data/SystemFiles/Loading.png";
constexpr const char* kVeilImagePath = "Data/SystemFiles/BlackWindow.png";
// The dimming sheet under the pause menu and the veil of the skip.
constexpr int kFieldDimOpacity = 122;
// How long a skip may go on without progress before it gives up and hands
// the episode to the user: 300 frames, 5 seconds behind the veil. A skip
// makes progress when one of the story's sequences reaches a command it had
// not reached before in this skip (a new line of story, a block entered by a
// branch or a choice, a marker) or an object walks onto a cell it had not
// stood on; a counter that changes every frame, or a script that loops over
// the same commands, is no progress. The window lets real stories through:
// at skip speeds it covers a single wait of over 76,000 frames (21 minutes of
// story), a walk at any speed (every cell is new) and a loop that goes round
// for up to 5 seconds of skip (a round that reaches its commands again costs
// a frame or two); a story of thousands of lines makes progress every few
// frames (a message costs 3) however long it is. A start section whose marker
// a script keeps from running (a wait of years, a block left open, a loop
// that never ends) holds the reader at the veil no longer than this after the
// story's last step.
constexpr int kSkipStallLimit = 300;
// The give-up brings the screen back when the story left it dark: a fade in
// of 32 units a frame, 8 frames from black.
constexpr int kSkipRevealStep = 32;

// Every speed back to normal, sound effects on, and complete message texts
// waiting for Return again (fast-forward off, or the end of a skip).
void RestoreNormalSpeeds();

class fStateFree : public StateBase {
 public:
  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;
};

class fStateLoad : public StateBase {
 public:
  // Loads the veil and the loading animation (4 cells of 200 x 40 at (20, 20),
  // each shown for 21 frames, looping).
  fStateLoad();

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;

  ImageHandle veilImage = -1;
  std::unique_ptr<AnimationStrip> loadingStrip;

 private:
  // Gives a script choice on screen the answer that the start section
  // requires; false when the section graph has no answer for it.
  bool AnswerChoice();
  // Notes what the story's sequences and objects reached in this frame; true
  // when any of it is new in this skip.
  bool NoteProgress();
  // The skip has nothing to go on (a choice it cannot answer, nothing left to
  // run, or no progress for kSkipStallLimit frames): it ends and the user
  // takes over.
  bool giveUp_ = false;
  // After a give-up, the screen fades in before the user takes over.
  bool revealing_ = false;
  // Frames since the skip last made progress.
  int stalledFrames_ = 0;
  // The commands the story's sequences have reached, and the cells (object,
  // map, x, y) its objects have stood on, since the skip began.
  std::unordered_set<const CommandBase*> reachedCommands_;
  std::set<std::array<int, 4>> visitedCells_;
};

class gStateField : public CompositeState {
 public:
  // The table 3310, 3330, 3350 in this order, the pause menu 3330 made by
  // makePauseState between the other two; 3310 current, without OnEnter.
  explicit gStateField(const std::function<std::unique_ptr<StateBase>()>& makePauseState);
  // The sub-state named by fieldEntryKey, then the scenario read afresh and a
  // new episode started.
  void OnEnter() override;
};

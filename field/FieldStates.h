// The field screen, gStateField (3300), and two of its sub-states: free
// roaming fStateFree (3310), where the user walks the main character and the
// scripts run, and the skip to the start section fStateLoad (3350), which plays
// the episode at high speed behind a veil until the start section's marker has
// run, answering every script choice as that section requires. The third, the
// pause menu (3330), is a screen of its own with its dialogs
// (shell/PauseStates.h): the game screen hands it in.
#pragma once

#include <functional>
#include <memory>

#include "framework/CompositeState.h"
#include "framework/TextData.h"
#include "platform/Platform.h"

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
// The longest a skip plays before it gives up and hands the episode to the
// user: 900 frames, 15 seconds behind the veil. At skip speeds that covers
// more than an hour of the story's waits, and the sample episode's skip to its
// sixth section takes under 300 frames. A start section whose marker
// a script keeps from running (a wait of years, a block left open, a counter
// that never stops changing) must not hold the reader at the veil for ever.
constexpr int kSkipFrameLimit = 900;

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
  // The skip has nothing to go on (a choice it cannot answer, nothing left to
  // run, or its time is up): it ends and the user takes over.
  bool giveUp_ = false;
  // Frames played since the skip began.
  int frames_ = 0;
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

// The urge gauge of the status panel: the urine gauge (尿意) or the stool
// gauge (便意), chosen by the scenario's toilet type. Both load the scenario's
// gauge pictures and animations from "StatusFileInfo.txt", keep the value the
// scripts set, pulse the picture, pop the number on request and play queued
// animations over the panel. Nothing but the status commands changes the value.
#pragma once

#include <list>
#include <string>
#include <unordered_map>

#include "framework/TextData.h"
#include "platform/Platform.h"

// One request of "<nyost_anist>" / "<benst_anist>": id -1 empties the queue,
// loops -1 plays for ever.
struct GaugeAnimationRequest {
  int id = 0;
  int loops = 0;
  int frameTime = 0;
};

// Where the gauge's files lie inside a scenario folder.
constexpr const char* kStatusImageFolder = "StatusFile/ImageData";
constexpr const char* kStatusInfoFile = "StatusFileInfo.txt";

// Every animation frame is 160 x 192 pixels, drawn at (480, 160) over the panel.
constexpr int kGaugeAnimationFrameWidth = 160;
constexpr int kGaugeAnimationFrameHeight = 192;
constexpr int kGaugeAnimationX = 480;
constexpr int kGaugeAnimationY = 160;
constexpr int kGaugeAnimationFrameTime = 20;
// A frame count from the file beyond this is taken as this many (no image is
// that wide; the cap keeps a corrupt count from asking for a huge table).
constexpr int kGaugeAnimationMaxFrames = 1024;
// The most "[Volume]" and "[Animation]" lines one gauge description loads
// (together). Each loads a picture, so a file repeating a line for megabytes
// would load it hundreds of thousands of times as the episode starts; a
// hand-written gauge has some twenty levels and a few animations.
constexpr int kMaxStatusInfoEntries = 256;

// A pop of the value lasts this many drawn frames.
constexpr int kGaugePopFrames = 18;

class HaisetsuyokuStatusManager {
 public:
  // Reads the scenario's "StatusFileInfo.txt" (a missing file loads nothing).
  explicit HaisetsuyokuStatusManager(const std::string& scenarioFolder);
  // Frees the tables and the queue; releases no image (ending a viewing does).
  virtual ~HaisetsuyokuStatusManager() = default;
  HaisetsuyokuStatusManager(const HaisetsuyokuStatusManager&) = delete;
  HaisetsuyokuStatusManager& operator=(const HaisetsuyokuStatusManager&) = delete;

  // The picture (pulsing), the label, the value (popping) and the percent sign.
  virtual void DrawGauge() = 0;
  // The first queued animation's current frame.
  virtual void DrawGaugeAnimation();
  virtual bool IsUrineKind() const = 0;

  // Reads one gauge description: "[Volume]" lines "level,image" and
  // "[Animation]" lines "id,image,frames", images relative to imageFolder.
  // Only the first kMaxStatusInfoEntries of those lines are taken; the rest
  // of the file is ignored.
  void LoadStatusFileInfo(const std::string& filePath, const std::string& imageFolder);
  void EnqueueGaugeAnimation(const GaugeAnimationRequest& request);
  // One update of the first queued animation; a finished one leaves the queue.
  void UpdateGaugeAnimation();
  // One field update of the pulse: the count grows by pulseSpeed while active.
  void TickPulse();
  // pulseSpeed, animationStep and the step of every queued animation (the
  // speed of fast-forward and of skipping).
  void SetSpeed(int speed);
  // Releases every picture of volumeImages (when a viewing ends); the entries
  // stay, so later draws of them do nothing.
  void ReleaseVolumeImages();

  // The pulse amplitude (0..4 pixels) for a pulse count.
  static int PulseOffsetFor(int pulseCounter);
  // The colour of the value: red from 100, coral from 80, orange from 65,
  // yellow from 50, green below.
  static unsigned int ValueColour(int value);

  std::unordered_map<int, ImageHandle> volumeImages;
  std::unordered_map<int, AnimationStrip> animationTemplates;
  bool active = true;  // the pulse runs; a script choice stops it while shown
  int value = 0;       // percent, as shown; no range is enforced
  int imageKey = 0;    // key into volumeImages of the picture shown
  bool popRequested = false;
  bool popping = false;
  int popCountdown = 0;
  std::list<AnimationStrip> animationQueue;
  int animationStep = 1;  // 1, 8 fast-forwarding, 16 skipping
  int pulseCounter = 0;
  int pulseSpeed = 1;  // 1, 8 fast-forwarding, 16 skipping
  int pulseOffset = 0;

 protected:
  // The shared drawing of both kinds: the picture about its rectangle at rest
  // (x1, y1)-(x2, y2), then the label, value and percent sign.
  void DrawGaugeIn(int x1, int y1, int x2, int y2, const char* label);
};

// The urine gauge, "尿意 : ".
class NyouiStatusManager final : public HaisetsuyokuStatusManager {
 public:
  explicit NyouiStatusManager(const std::string& scenarioFolder) : HaisetsuyokuStatusManager(scenarioFolder) {}
  void DrawGauge() override;
  bool IsUrineKind() const override { return true; }
};

// The stool gauge, "便意 : ".
class BenniStatusManager final : public HaisetsuyokuStatusManager {
 public:
  explicit BenniStatusManager(const std::string& scenarioFolder) : HaisetsuyokuStatusManager(scenarioFolder) {}
  void DrawGauge() override;
  bool IsUrineKind() const override { return false; }
};

// The screen and music commands: "<trns>" fades the whole screen, "<flsh>"
// fades the flash overlay, "<bgm>" starts or stops the scenario music with a
// volume fade, and "<elp>" plays the time-passing effect (picture 1000
// sliding across the screen with sound effect 15). Each advances its shared
// effect one step per update; none blocks the runner.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/Command.h"

class TransitionCommand final : public CommandBase {
 public:
  TransitionCommand(bool up, int step) : upward(up), stepSize(step) {}
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  bool upward;   // true: brighten towards 255; false: darken towards 0
  int stepSize;  // > 0, before the multiplier
  bool started = false;
};

class FlashEffectCommand final : public CommandBase {
 public:
  FlashEffectCommand(bool up, int step) : upward(up), stepSize(step) {}
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  bool upward;   // true: the overlay towards opacity 255; false: towards 0
  int stepSize;  // > 0, before the speed factor
  bool started = false;
};

inline constexpr int kBgmStart = 0;
inline constexpr int kBgmStop = 1;

class BGMCommand final : public CommandBase {
 public:
  BGMCommand(int id, int m, int volume, int fade) : bgmId(id), mode(m), startVolume(volume), fadeSpeed(fade) {}
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override { started = false; }

  int bgmId;
  int mode;         // kBgmStart or kBgmStop
  int startVolume;  // volume a started track begins at, 0..255
  int fadeSpeed;    // volume change per frame before the multiplier; its sign is the direction
  bool started = false;
};

// The picture and the sound the time-passing effect uses, and where it runs.
inline constexpr int kTimePassingPicture = 1000;
inline constexpr int kTimePassingLayer = 1000;
inline constexpr int kTimePassingSound = 15;
inline constexpr int kTimePassingStartX = 640;
inline constexpr int kTimePassingEndX = -1600;  // the effect ends once x passes below this

class TimeElapsedEffectCommand final : public CommandBase {
 public:
  TimeElapsedEffectCommand() = default;
  bool Update() override;
  int NextBlock() override { return 0; }
  void Reset() override {
    started = false;
    posX = kTimePassingStartX;
  }

  bool started = false;
  int posX = kTimePassingStartX;  // x of the picture's left edge
  int speed = 45;                 // pixels per frame before the factor
  int speedFactor = 1;            // 8 while Left Shift is held or the field skips
};

std::shared_ptr<CommandBase> MakeTransitionCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeFlashEffectCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeBGMCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeTimeElapsedEffectCommand(const std::vector<std::string>& fields, int objectId);

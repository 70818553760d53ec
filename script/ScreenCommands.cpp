#include "script/ScreenCommands.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ScreenFade.h"
#include "script/PictureLayers.h"
#include "script/SoundEffects.h"

namespace {

// |n| without overflow: the most negative int gives the largest one.
int Magnitude(int n) {
  if (n == std::numeric_limits<int>::min()) return std::numeric_limits<int>::max();
  return std::abs(n);
}

// The field's key of the skip to a section.
constexpr int kSkipStateKey = 3350;

}  // namespace

bool TransitionCommand::Update() {
  if (!started) {
    StartScreenFade(upward, stepSize);  // brightness and multiplier keep their values
    started = true;
  }
  StepScreenFade();
  return screenFade.active == 0;
}

bool FlashEffectCommand::Update() {
  FlashState& flash = fieldManager.flash;
  if (!started) {
    flash.rising = upward;
    flash.step = stepSize;
    flash.active = true;
    flash.visible = true;
    started = true;
  }
  bool ended = false;
  flash.alpha = StepLevel(flash.alpha, flash.step, flash.speed, flash.rising, ended);
  if (ended) flash.active = false;
  if (flash.active) return false;
  // A rising flash leaves the screen covered; only a falling one hides it.
  if (!upward) flash.visible = false;
  return true;
}

bool BGMCommand::Update() {
  if (!started) {
    if (mode == kBgmStart && HasBgm(bgmId)) {
      // The track that played before goes on at its last volume, no longer
      // the player's.
      scenarioBgm.Play(bgmId);
      scenarioBgm.SetVolume(std::clamp(startVolume, 0, 255));
    }
    scenarioBgm.StartFade(fadeSpeed >= 0, Magnitude(fadeSpeed));
    started = true;
  }
  StepBgmFade();
  if (scenarioBgm.fading != 0) return false;
  if (mode == kBgmStop) StopBgm();
  return true;
}

bool TimeElapsedEffectCommand::Update() {
  auto found = pictures.find(kTimePassingPicture);
  PictureManage* picture = found == pictures.end() ? nullptr : found->second.get();
  if (!started) {
    // Without picture 1000 nothing is shown, but the effect still takes its
    // time, so a script waiting on it keeps its pace.
    if (picture) {
      picture->x = 0;
      picture->y = 0;
    }
    ShowPictureInLayer(kTimePassingPicture, kTimePassingLayer);
    auto sound = soundEffects.find(kTimePassingSound);
    if (sound != soundEffects.end()) SetSoundVolume(255, sound->second);
    PlaySoundEffect(kTimePassingSound);
    started = true;
  }
  if (picture) {
    picture->x = posX;
    picture->y = 0;
  }
  // The effect's own speed: it does not follow the field's multipliers.
  speedFactor = (KeyHeld(key::LeftShift) || fieldManager.currentFieldKey == kSkipStateKey) ? 8 : 1;
  long long next = static_cast<long long>(posX) - static_cast<long long>(speed) * speedFactor;
  posX = static_cast<int>(std::max<long long>(next, std::numeric_limits<int>::min()));
  if (posX >= kTimePassingEndX) return false;
  EraseLayer(kTimePassingLayer);
  return true;
}

std::shared_ptr<CommandBase> MakeTransitionCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<trns>") || fields.size() != 2) return nullptr;
  int n = Number(fields[1]);
  if (n == 0) return nullptr;
  return std::make_shared<TransitionCommand>(n > 0, Magnitude(n));
}

std::shared_ptr<CommandBase> MakeFlashEffectCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<flsh>") || fields.size() != 2) return nullptr;
  int n = Number(fields[1]);
  if (n == 0) return nullptr;
  return std::make_shared<FlashEffectCommand>(n > 0, Magnitude(n));
}

std::shared_ptr<CommandBase> MakeBGMCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<bgm>") || fields.size() != 5) return nullptr;
  return std::make_shared<BGMCommand>(Number(fields[1]), Flag(fields[2]) ? kBgmStart : kBgmStop, Number(fields[3]),
                                      Number(fields[4]));
}

std::shared_ptr<CommandBase> MakeTimeElapsedEffectCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<elp>") || fields.size() != 1) return nullptr;
  return std::make_shared<TimeElapsedEffectCommand>();
}

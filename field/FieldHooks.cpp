// The per-frame hooks of the field manager: the gauge's tick, fast-forward
// while Left Shift is held, and the speeds of the skip to a section.
#include <vector>

#include "field/FieldManager.h"
#include "field/FieldStates.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ScreenFade.h"
#include "script/Blocks.h"
#include "script/SoundEffects.h"

namespace {

// Every speed consumer of the field: `steps` for walking and the gauge,
// `rate` for the fades, the flash, the waits and the music fade, `slide` for
// the character message window.
void SetFieldSpeeds(int steps, int rate, int slide) {
  for (auto& [id, object] : fieldManager.objects) object.speedDivisor = steps;
  if (fieldManager.statusWindow && fieldManager.statusWindow->gaugeManager)
    fieldManager.statusWindow->gaugeManager->SetSpeed(steps);
  screenFade.multiplier = rate;
  fieldManager.flash.speed = rate;
  waitState.speed = rate;
  scenarioBgm.multiplier = rate;
  if (fieldManager.charaMessageWindow) fieldManager.charaMessageWindow->slideMultiplier = slide;
}

// The text now in the character message window is shown whole, and complete
// texts advance by themselves (on) or wait for Return again (off).
void SetMessageFastForward(bool on) {
  if (CharaMessageWindow* chara = fieldManager.charaMessageWindow.get()) {
    if (chara->window) chara->window->charsShown = 32767;
    chara->fastForward = on ? 1 : 0;
  }
  if (fieldManager.systemMessageWindow) fieldManager.systemMessageWindow->fastForward = on ? 1 : 0;
}

// Halts every sound effect that is playing (its position kept).
void HaltPlayingSoundEffects() {
  for (auto& [id, sound] : soundEffects)
    if (IsSoundPlaying(sound) == 1) HaltSound(sound);
}

}  // namespace

void StateFieldManager::SampleFastForwardKey() { fastForward = KeyHeld(key::LeftShift); }

void StateFieldManager::TickStatusGauge() {
  if (!statusWindow || !statusWindow->gaugeManager) return;
  HaisetsuyokuStatusManager& gauge = *statusWindow->gaugeManager;
  gauge.TickPulse();  // only while active: a shown choice stops the pulse
  gauge.UpdateGaugeAnimation();
}

void StateFieldManager::ApplyFastForward() {
  if (fastForward == fastForwardApplied) return;
  const int v = fastForward ? kFastForwardSpeed : 1;
  SetFieldSpeeds(v, v, fastForward ? kFastForwardSlideSpeed : 1);
  SetSoundEffectsMuted(fastForward);
  SetMessageFastForward(fastForward);
  fastForwardApplied = fastForward;
}

void StateFieldManager::ApplySkipSpeeds() {
  SetFieldSpeeds(kSkipStepSpeed, kSkipRateSpeed, kSkipRateSpeed);
  soundEffectsEnabled = 0;
  HaltPlayingSoundEffects();
  SetMessageFastForward(true);
}

void StateFieldManager::SetSoundEffectsMuted(bool muted) {
  if (muted) {
    soundEffectsEnabled = 0;
    HaltPlayingSoundEffects();
  } else {
    soundEffectsEnabled = 1;  // nothing halted before is restarted
  }
}

void RestoreNormalSpeeds() {
  SetFieldSpeeds(1, 1, 1);
  soundEffectsEnabled = 1;
  SetMessageFastForward(false);
}

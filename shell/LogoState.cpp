#include "shell/LogoState.h"

#include "framework/Input.h"
#include "platform/Keys.h"
#include "platform/services/CodePage.h"

void mStateLogo::Update() {
  // The logo's frames have time to spare: they make the tables that the
  // first text file read without a byte-order mark (a scenario's map grids)
  // would otherwise make in the frame that enters the episode.
  BuildNextEncodingTable();
  const int t = counter;
  if (t <= 63) {
    brightness = 4 * t;
  } else if (t <= 192) {
    brightness = 255;
  } else {
    brightness = 4 * (256 - t);
  }
  counter += 1;
}

void mStateLogo::Draw() {
  SetBrightness(brightness, brightness, brightness);
  DrawImage(200, 200, logoImage, 1);
}

int mStateLogo::NextState() {
  if (counter < 65) return statekey::Logo;
  // Return is tested as held, not through the latch: holding it skips the logo.
  if (counter == 256 || keyState[key::Return] == 1) {
    SetBrightness(255, 255, 255);
    return statekey::Title;
  }
  return statekey::Logo;
}

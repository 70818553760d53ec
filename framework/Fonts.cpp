/*
 * Holds the font size table and the handle array, both in FontIndex order. CreateFonts fills the
 * array, ReleaseFonts empties it, and FontOfSize looks a font up by its proportional size.
 */
#include "framework/Fonts.h"

const FontSpec kFontSpecs[kFontCount] = {
    {kProportionalFace, 12}, {kProportionalFace, 13}, {kProportionalFace, 14}, {kProportionalFace, 15},
    {kProportionalFace, 16}, {kProportionalFace, 18}, {kProportionalFace, 20}, {kProportionalFace, 22},
    {kProportionalFace, 24}, {kProportionalFace, 26}, {kProportionalFace, 27}, {kProportionalFace, 28},
    {kProportionalFace, 29}, {kProportionalFace, 30}, {kProportionalFace, 31}, {kMonospacedFace, 18},
};

FontHandle fontHandles[kFontCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

void CreateFonts() {
  for (int i = 0; i < kFontCount; ++i)
    fontHandles[i] = CreateTextFont(kFontSpecs[i].face, kFontSpecs[i].size, -1, FontAntialiased);
}

void ReleaseFonts() {
  for (int i = 0; i < kFontCount; ++i) {
    ReleaseHandle(fontHandles[i]);
    fontHandles[i] = -1;
  }
}

FontHandle FontOfSize(int pixels) {
  // Stopping before kFontMono18 keeps the monospaced font out of the search, so a request for 18
  // finds the proportional kFont18.
  for (int i = 0; i < kFontMono18; ++i)
    if (kFontSpecs[i].size == pixels) return fontHandles[i];
  return -1;
}

void ResetFonts() {
  for (int i = 0; i < kFontCount; ++i) fontHandles[i] = -1;
}

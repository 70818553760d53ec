// The 16 fonts every screen draws with, made once at start-up on the two
// system faces and addressed by face and size.
#pragma once

#include "platform/Platform.h"

constexpr int kFontCount = 16;

// The proportional system face and the monospaced one.
constexpr const char* kProportionalFace = "M+ 1p medium";
constexpr const char* kMonospacedFace = "M+ 1m medium";

struct FontSpec {
  const char* face;
  int size;  // pixels
};
// Index order of fontHandles.
extern const FontSpec kFontSpecs[kFontCount];

// Indices of fontHandles by size of the proportional face; kFontMono18 is the
// monospaced 18-px font.
enum FontIndex {
  kFont12 = 0,
  kFont13,
  kFont14,
  kFont15,
  kFont16,
  kFont18,
  kFont20,
  kFont22,
  kFont24,
  kFont26,
  kFont27,
  kFont28,
  kFont29,
  kFont30,
  kFont31,
  kFontMono18
};

// -1 in every slot until CreateFonts runs; a font that could not be made stays -1.
extern FontHandle fontHandles[kFontCount];

// Fills fontHandles in index order, every font anti-aliased.
void CreateFonts();
// Releases the 16 handles in index order (at process end) and sets them to -1.
void ReleaseFonts();
// The proportional font of that pixel size, or -1 when the table has none.
FontHandle FontOfSize(int pixels);

// Back to the state before CreateFonts, without releasing (tests).
void ResetFonts();

// The headless platform for tests: no window, no audio device, a virtual
// clock advanced only by Sleep, keyboard snapshots given by the test, the
// composed frame readable, and a record of every draw and sound call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// Must be called before InitPlatform. The program itself never calls it.
void Enable(bool on);
bool Enabled();

// The virtual clock starts at 0 on InitPlatform.
void AdvanceClock(int milliseconds);
void SetClock(int milliseconds);

// The snapshot that the next ReadKeyboardState calls return (all up at start).
void SetKeys(const unsigned char keys[256]);
void SetKey(int scanCode, bool down);
void ReleaseAllKeys();

// Makes the next PumpMessages return -1, as if the window had been closed.
void RequestClose();
// Counts PresentFrame calls.
int PresentCount();

// The composed 640 x 480 frame, 0x00RRGGBB per pixel, row by row.
const std::uint32_t* Pixels();
std::uint32_t PixelAt(int x, int y);
// Writes the composed frame to a PNG file (for looking at a screen).
bool SaveFramePng(const char* path);

struct DrawRecord {
  enum Kind { Image, Stretched, Text, Clear } kind;
  int handle = -1;         // image or font
  int x = 0, y = 0, x2 = 0, y2 = 0;
  bool transparent = false;
  std::string text;        // formatted text
  unsigned int color = 0;
  int brightness[3] = {255, 255, 255};
  int blendMode = 0, blendOpacity = 0;
};
const std::vector<DrawRecord>& Draws();
void ClearDraws();

struct SoundRecord {
  enum Kind { Start, Halt, Volume, Release } kind;
  int handle = -1;
  int value = 0;  // play type for Start, volume for Volume
  bool fromStart = false;
};
const std::vector<SoundRecord>& Sounds();
void ClearSounds();
// Position in milliseconds of the sound's most recent play, on the virtual clock.
int SoundPositionMs(int sound);

// The path a live image, sound or font handle was made from ("" when none).
std::string PathOf(int handle);

// Message boxes shown (text and caption), instead of a dialog.
const std::vector<std::string>& MessageBoxes();

}  // namespace headless

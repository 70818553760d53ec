// The headless platform for tests: no window, no audio device, a virtual
// clock advanced only by Sleep, keyboard snapshots given by the test, the
// composed frame readable, and a record of every draw and sound call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace headless {

// Must be called before InitPlatform. The program itself never calls it.
// InitPlatform in headless mode takes no single-instance lock, opens no window
// and no audio device, and resets the clock, keys and every record below.
void Enable(bool on);
bool Enabled();

// The virtual clock starts at 0 on InitPlatform.
void AdvanceClock(int milliseconds);
void SetClock(int milliseconds);

// The snapshot that the next ReadKeyboardState calls return (all up at start).
void SetKeys(const unsigned char keys[256]);
void SetKey(int scanCode, bool down);
void ReleaseAllKeys();

// Makes the next PumpMessages return -1, as if the window had been closed
// (once: the call after that returns 0 again).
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
  int handle = -1;  // image or font
  int x = 0, y = 0, x2 = 0, y2 = 0;
  bool transparent = false;
  std::string text;  // formatted text
  unsigned int color = 0;
  int brightness[3] = {255, 255, 255};
  int blendMode = 0, blendOpacity = 0;
};
// Every draw since the last ClearDraws (or start), including the draws of
// DrawImage and DrawImageStretched with x2/y2 = the right/bottom edge (exclusive),
// texts with x2/y2 = right edge of the widest line / y + lines x line step, and
// ClearDrawTarget. Calls on invalid handles draw nothing and are not recorded.
// Only the most recent 200000 or more are kept, so a long run cannot exhaust memory.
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
// Position in milliseconds of the sound's most recent play, on the virtual clock
// (0 before any play, the length once a play has ended, -1 for an invalid handle).
int SoundPositionMs(int sound);

// The path a live image, sound or font handle was made from ("" when none);
// for a font, the family name of the installed face it resolved to.
std::string PathOf(int handle);
// The decoded samples of a live sound, in the mixer's format: a streamed
// sound's whole file decoded once, as one round of its play sounds; empty for
// no sound, or a streamed file that breaks on the way.
std::vector<std::uint8_t> DecodedSamples(int sound);
// The next `bytes` of the sound's most recent play, in the mixer's format, as
// the mixer takes them from a streamed play's channel (silence past its end,
// for a play not sounding, or a sound that is not streamed). The virtual clock
// does not move.
std::vector<std::uint8_t> PullSamples(int sound, int bytes);
// Whether a live sound is streamed while it plays (music, or an effect too
// long to decode in full when it loads); a sound loaded for later is read
// first.
bool SoundIsStreamed(int sound);
// How many sound files have been decoded whole (by LoadSoundFile, or for a
// sound from LoadSoundFileLater at its first use or a frame's start), since
// the process started.
int SoundFileDecodes();
// How many image and sound handles are live (loaded and not yet released).
int LiveImageCount();
int LiveSoundCount();

// Images loaded in the background. FinishImageDecodes reads and decodes, as
// the frames would, until everything the budget takes in is decoded. While
// decodes are held, each decoder takes at most one job and does not begin it,
// so a test can release a handle whose decoding is queued or running.
// ImageDecodeStage: 0 queued, 1 running, 2 done (decoded, not drawn since),
// 3 waiting (not read yet, being read, or dropped), -1 when the handle is
// drawn with its pixels, failed, or is not an image loaded in the background.
// MainThreadImageDecodes counts, since the program started, the decodings
// done on the drawing thread, failed ones included: the loads that decode at
// once, and the draws whose own decoding settled the picture (a draw decodes
// on its own thread; one that took a decoder's pixels, which ended first, is
// not counted). DrawDecodingsOvertaken counts the draws whose own decoding
// was begun and then stopped, a decoder's having ended first (or the picture
// having been taken back). While draws give way to decoders, a draw's own
// decoding of a picture that a decoder has begun begins, and at its first ask
// waits for that decoder to end, so that the decoder's pixels are the ones
// used and the draw's decoding loses. While decoder threads are refused, none
// can be started, as on a machine that has no more threads to give: the
// decoders not yet running stay so. ImageDecoderThreads: how many decoder
// threads are running.
void FinishImageDecodes();
void HoldImageDecodes(bool hold);
void DrawsGiveWayToDecoders(bool giveWay);
void RefuseImageDecoderThreads(bool refuse);
int ImageDecodeStage(int image);
int MainThreadImageDecodes();
// The bytes read from picture files by the image loads since the program
// started (the main thread reads them all).
std::size_t ImageFileBytesRead();
int DrawDecodingsOvertaken();
int ImageDecoderThreads();
// The bytes that images loaded in the background may hold decoded (and
// encoded, while they wait for a decoder) besides those on screen; 0 restores
// the default. DecodedImageBytes: the decoded pixels they hold now, in bytes.
void SetImageBudget(std::size_t bytes);
std::size_t DecodedImageBytes();

// The glyph fallback chain: replaces both chains by these font files (path,
// face index in the file), in order, until the platform shuts down. For tests
// of a machine that lacks the system's fallback fonts.
void SetFallbackFaces(const std::vector<std::pair<std::string, int>>& faces);
// The family name of the face that draws the code point in the font: the
// font's own face, or the first face of its fallback chain that has a glyph
// for it; "" when none has one (the font's own face then draws its
// missing-glyph box) or the handle is not a font.
std::string FaceOfChar(int font, unsigned codePoint);

// Message boxes shown instead of a dialog, each as caption + ": " + text
// (e.g. "エラー: フォント読込失敗"); also written to stderr.
const std::vector<std::string>& MessageBoxes();
// How long each message box keeps the program waiting, as if the user took
// that long to dismiss it: the virtual clock moves on by as much while it is
// shown (0 after InitPlatform).
void SetMessageBoxWait(int milliseconds);

}  // namespace headless

// Shared state of the platform layer. Only platform/*.cpp include this file;
// SDL types stay behind it.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Headless.h"
#include "platform/Platform.h"

namespace platform {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

struct ImageDecodeJob;

// A decoded image: straight (not premultiplied) 0xAARRGGBB pixels.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  bool hasAlpha = false;  // some pixel has alpha below 255
  std::string path;
  // An image loaded in the background: its file, read and decoded ahead of
  // its draws and dropped again over the budget (width and height are its
  // header's). `part` is the image's place among the file's results (a cell
  // of a sheet).
  std::shared_ptr<ImageDecodeJob> source;
  int part = 0;
  bool failed = false;  // the decoding failed: the image draws nothing

  Image() = default;
  Image(Image&&) = default;
  Image& operator=(Image&&) = default;
  // A released image is not read or decoded any more; never waits.
  ~Image();
};

// A font file installed from memory. The data must outlive every TTF_Font
// opened from it, so it is shared with the fonts made from it.
struct InstalledFont {
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  int faceIndex = 0;
  std::vector<std::string> familyNames;  // every family / full name of the face
  int fileOrder = 0;                     // 0 for the faces of the first file installed, 1 for the next, ...
};

// A text run rendered once: one coverage byte per pixel. top is the row of
// the coverage's first line relative to the top of the font's line box (a
// character drawn with a taller fallback face may reach above it).
struct RenderedRun {
  int width = 0, height = 0;
  int top = 0;
  std::vector<std::uint8_t> coverage;
};

// A face of the glyph fallback chain: a system font file, opened the first
// time a character needs it and shared by every font at whatever size that
// font draws with (set before each use).
struct FallbackFace {
  std::string path;
  int faceIndex = 0;
  bool tried = false;  // opening was attempted (a missing file stays closed)
  TTF_Font* ttf = nullptr;
  int size = 0;  // the size the face is set to now
};

struct Font {
  TTF_Font* ttf = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  int size = 0;
  bool antialiased = true;
  int lineStep = 0;    // pixels from one line to the next
  int lineHeight = 0;  // pixels of one rendered line
  int topInset = 0;    // pixels from the line box's top down to the em box's top
  std::string face, path;
  bool fixedPitch = false;  // its characters draw with the monospaced fallback chain
  // Rendered runs and measured widths, keyed by the text; least recently used
  // first in lru.
  struct CacheEntry {
    RenderedRun run;
    std::list<std::string>::iterator lruPos;
  };
  std::unordered_map<std::string, CacheEntry> runs;
  std::list<std::string> lru;
  std::size_t cachedBytes = 0;
  std::unordered_map<std::string, int> widths;
};

// A play of a streamed sound: its own decoder over the sound's encoded bytes,
// read by the mixer a piece at a time (platform/Sound.cpp).
class StreamPlay;
// A streamed sound's file: its bytes and what decodes them.
struct EncodedMusic;

// One play buffer of a sound.
struct PlayBuffer {
  enum State { Idle, Playing, Paused } state = Idle;
  int channel = -1;  // mixer channel while Playing or Paused (real audio)
  bool looped = false;
  long long startSerial = 0;  // order of starts, to find the oldest play
  // Headless model on the virtual clock: the position is basePosMs +
  // (clock - startedAt) while playing, basePosMs while paused.
  long long basePosMs = 0;
  long long startedAt = 0;
  // A streamed sound's play (null for a decoded chunk's). The mixer's thread
  // reads it while the channel sounds; it is freed only after the channel
  // has been halted.
  std::shared_ptr<StreamPlay> stream;
};

struct Sound {
  Mix_Chunk* chunk = nullptr;  // a sound decoded in full
  // Loaded with LoadSoundFileLater and not decoded yet: no chunk, no length.
  bool undecoded = false;
  // A streamed sound (music): its file, decoded while it plays.
  std::shared_ptr<EncodedMusic> music;
  int volume = 255;
  int lengthMs = 0;
  int nextBuffer = 0;  // where the search for a free buffer starts
  std::vector<PlayBuffer> buffers;
  int lastBuffer = -1;  // buffer of the most recent start
  std::string path;
};

struct State {
  bool initialized = false;
  bool headless = false;
  bool headlessRequested = false;

  // Configuration recorded before start-up.
  int logEnabled = 1, windowed = 0, runInBackground = 0;
  std::string title = "Quillvarn";

  // Real mode.
  SDL_Window* window = nullptr;
  bool windowShown = false;  // the window appears with the first presented frame
  // Frames go straight to the window's own surface where it has one (cheap
  // everywhere, and with no GPU it avoids a software OpenGL pipeline); the
  // renderer is the fallback.
  SDL_Surface* windowSurface = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool videoStarted = false;
  bool audioOpen = false;
  bool audioHeadless = false;  // the mixer runs on the dummy driver for headless mode
  int audioRate = 44100, audioChannels = 2, audioSampleBytes = 2;
  SDL_AudioFormat audioFormat = AUDIO_S16SYS;
  // Owner of each mixer channel: the sound handle and buffer index, or -1.
  std::vector<std::pair<int, int>> channelOwners;
  bool closed = false;
  int lockFd = -1;

  // The composed frame, 0x00RRGGBB.
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kScreenWidth * kScreenHeight, 0);

  // Sticky draw state.
  int blendMode = BlendNone, blendOpacity = 0;
  int brightness[3] = {255, 255, 255};
  std::uint8_t brightTable[3][256];
  std::uint8_t opacityTable[256];

  // Handles: one counter for images, sounds and fonts, never reset.
  int nextHandle = 1;
  std::unordered_map<int, std::unique_ptr<Image>> images;
  std::unordered_map<int, std::unique_ptr<Sound>> sounds;
  // Sounds loaded to be decoded later, in load order (released ones are
  // skipped when their turn comes).
  std::deque<int> soundsToDecode;
  int soundFileDecodes = 0;  // sound files decoded whole (headless::SoundFileDecodes)
  std::unordered_map<int, std::unique_ptr<Font>> fonts;
  std::vector<InstalledFont> installedFonts;
  int installedFileCount = 0;
  // The fallback chains: indices into fallbackFaces, in the order they are
  // asked, for proportional fonts and for monospaced ones.
  std::vector<FallbackFace> fallbackFaces;
  std::vector<int> proportionalChain, fixedChain;
  bool fallbackChainsReady = false;
  bool ttfStarted = false, imgStarted = false;

  // Headless recording.
  long long clockMs = 0;
  unsigned char keys[256] = {};
  bool closeRequested = false;
  int presentCount = 0;
  std::vector<headless::DrawRecord> draws;
  std::vector<headless::SoundRecord> soundRecords;
  std::vector<std::string> messageBoxes;
  int messageBoxWaitMs = 0;
  long long startSerial = 0;

  State();
};

// Lives for the whole process and is never destroyed, so that handles released
// by static destructors after the program's main returns are still safe.
State& S();

// a + b held inside int (coordinates from data may be anywhere).
inline int SatAdd(long long a, long long b) {
  long long v = a + b;
  return static_cast<int>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : v);
}

// New handle number (never 0, never reused).
int NewHandle();
Image* FindImage(int handle);
// The pixels to draw the image with: an image loaded in the background is
// marked drawn, and read and decoded here when it is not yet (never waiting
// for an image decoder). Null for no image and for a failed decoding.
const Image* ReadyImage(int handle);
Sound* FindSound(int handle);
Font* FindFont(int handle);

// The most ReadWholeFile reads unless told less: the sound and music files,
// the largest the viewer reads whole (no other kind comes near it).
constexpr std::int64_t kMaxWholeFileBytes = 512LL * 1024 * 1024;
// Reads a whole file through the file access. False when it cannot be read,
// and when it is larger than maxBytes: such a file is refused from its size,
// before any of it is read or decoded.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out, std::int64_t maxBytes = kMaxWholeFileBytes);
// Asked by a decoding between rows: true stops it, and it fails.
class DecodeStop {
 public:
  DecodeStop() = default;
  explicit DecodeStop(std::function<bool()> asked) : asked_(std::move(asked)) {}
  bool operator()() const { return asked_ && asked_(); }

 private:
  std::function<bool()> asked_;
};

// Decodes an image file's bytes into straight ARGB. False on failure, or when
// stopped; `out` is then empty. Nothing is printed either way.
bool DecodeImage(const std::vector<std::uint8_t>& bytes, Image& out, const DecodeStop& stop = DecodeStop());

// Recomputes the brightness and opacity tables after a change.
void RebuildDrawTables(State& s);
// Draws coverage (one byte per pixel) in a colour with the current draw state.
void BlitCoverage(int x, int y, const RenderedRun& run, unsigned int color);

// Records a draw (headless only).
void RecordDraw(headless::DrawRecord::Kind kind, int handle, int x, int y, int x2, int y2, bool transparent,
                std::string text, unsigned int color);

// Reads on the files of pictures loaded in the background, a bounded amount,
// hands them to the decoders and drops pixels over the budget (called at the
// start of every frame).
void ReadImageFilesForFrame();
// Decodes the next sound loaded for later, if any (called at the start of
// every frame).
void DecodeSoundsForFrame();

// Reads on in the files of the music playing, a bounded amount (called at
// the start of every frame).
void ReadMusicForFrame();

// Per-subsystem start and stop, called by InitPlatform and ShutdownPlatform.
void ReleaseAllImages();
void StartText();
void StopText();
void ReleaseFont(int handle);
void StartSound();
void StopSound();
void ReleaseSound(int handle);

// True for the video drivers that put a window on a screen someone looks at
// (x11, wayland). Without a display SDL falls back to drivers that draw
// nowhere ("offscreen", "dummy"): the program would run unseen, keep the
// single-instance lock and refuse every later start.
bool IsDisplayDriver(const char* driver);

// Maps SDL's keyboard state to DirectInput scan codes.
void MapKeyboard(const std::uint8_t* sdlState, int sdlCount, unsigned char keys[256]);

}  // namespace platform

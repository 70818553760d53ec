// The headless side of the platform: virtual clock, scripted keyboard, the
// composed frame and the records of draws, sounds and message boxes.
#include <SDL_image.h>

#include <cstring>

#include "platform/Internal.h"

namespace platform {

// Draws are kept for the frames a test looks at, not for a whole long run.
constexpr std::size_t kMaxDrawRecords = 400000;

// Only records in headless mode. At kMaxDrawRecords (400000) the oldest 200000 are erased in one
// step, so the vector shifts once every 200000 draws rather than on each draw. The current
// brightness and blend state are copied in, so each record keeps the state at the time of its
// call.
void RecordDraw(headless::DrawRecord::Kind kind, int handle, int x, int y, int x2, int y2, bool transparent,
                std::string text, unsigned int color) {
  State& s = S();
  if (!s.headless) return;
  if (s.draws.size() >= kMaxDrawRecords) s.draws.erase(s.draws.begin(), s.draws.begin() + kMaxDrawRecords / 2);
  headless::DrawRecord& r = s.draws.emplace_back();
  r.kind = kind;
  r.handle = handle;
  r.x = x;
  r.y = y;
  r.x2 = x2;
  r.y2 = y2;
  r.transparent = transparent;
  r.text = std::move(text);
  r.color = color;
  r.brightness[0] = s.brightness[0];
  r.brightness[1] = s.brightness[1];
  r.brightness[2] = s.brightness[2];
  r.blendMode = s.blendMode;
  r.blendOpacity = s.blendOpacity;
}

}  // namespace platform

using namespace platform;

namespace headless {

void Enable(bool on) {
  State& s = S();
  s.headlessRequested = on;
  // After initialization only the request is stored. The mode in effect does not change.
  if (!s.initialized) s.headless = on;
}
bool Enabled() { return S().headless; }

void AdvanceClock(int milliseconds) {
  // Zero or negative amounts are ignored, so this never moves the clock back; SetClock can.
  if (milliseconds > 0) S().clockMs += milliseconds;
}
void SetClock(int milliseconds) {
  // Plays keep their positions: only the time since their start moves.
  State& s = S();
  long long delta = static_cast<long long>(milliseconds) - s.clockMs;
  // Moving back shifts each buffer's startedAt by the same delta, so clock minus startedAt stays
  // the same. Example: clock 5000, play started at 3000, SetClock(1000) gives delta -4000 and
  // startedAt -1000, and the play is still 2000 ms in.
  if (delta < 0) {
    for (auto& [h, sound] : s.sounds)
      for (PlayBuffer& b : sound->buffers) b.startedAt += delta;
  }
  s.clockMs = milliseconds;
}

void SetKeys(const unsigned char keys[256]) {
  // A null array leaves the keys as they were.
  if (keys) std::memcpy(S().keys, keys, 256);
}
void SetKey(int scanCode, bool down) {
  // Scan codes outside 0..255 are ignored.
  if (scanCode >= 0 && scanCode < 256) S().keys[scanCode] = down ? 1 : 0;
}
void ReleaseAllKeys() { std::memset(S().keys, 0, 256); }

void RequestClose() { S().closeRequested = true; }
int PresentCount() { return S().presentCount; }

const std::uint32_t* Pixels() { return S().frame.data(); }
std::uint32_t PixelAt(int x, int y) {
  // Off-screen coordinates give 0, the same value as a black pixel.
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  return S().frame[static_cast<std::size_t>(y) * kScreenWidth + x];
}

bool SaveFramePng(const char* path) {
  if (!path) return false;
  // The surface uses the frame's memory directly, 4 bytes a pixel, and RGB888 reads the 0x00RRGGBB
  // words.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(S().frame.data(), kScreenWidth, kScreenHeight, 32,
                                                            kScreenWidth * 4, SDL_PIXELFORMAT_RGB888);
  if (!surface) return false;
  bool ok = IMG_SavePNG(surface, path) == 0;
  SDL_FreeSurface(surface);
  return ok;
}

const std::vector<DrawRecord>& Draws() { return S().draws; }
void ClearDraws() { S().draws.clear(); }

const std::vector<SoundRecord>& Sounds() { return S().soundRecords; }
void ClearSounds() { S().soundRecords.clear(); }

std::string PathOf(int handle) {
  // Handles are looked up as image, then sound, then font. The first match gives the path.
  if (Image* i = FindImage(handle)) return i->path;
  if (Sound* s = FindSound(handle)) return s->path;
  if (Font* f = FindFont(handle)) return f->path;
  return "";
}

int LiveImageCount() { return static_cast<int>(S().images.size()); }
int LiveSoundCount() { return static_cast<int>(S().sounds.size()); }

const std::vector<std::string>& MessageBoxes() { return S().messageBoxes; }
// Negative waits become 0.
void SetMessageBoxWait(int milliseconds) { S().messageBoxWaitMs = milliseconds > 0 ? milliseconds : 0; }

}  // namespace headless

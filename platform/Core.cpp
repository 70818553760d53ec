// Start-up and shutdown, the window and frame, keyboard, clock, handles and
// message boxes.
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <string>

#include "fileaccess/FileAccess.h"
#include "platform/ImageHeader.h"
#include "platform/InstanceLock.h"
#include "platform/Internal.h"

namespace platform {

State::State() { RebuildDrawTables(*this); }

State& S() {
  static State* state = new State();  // never destroyed, see Internal.h
  return *state;
}

int NewHandle() {
  State& s = S();
  if (s.nextHandle >= 0x7FFFFFFF) return -1;  // two billion loads: give up, never wrap
  return s.nextHandle++;
}

Image* FindImage(int handle) {
  auto& m = S().images;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}
Sound* FindSound(int handle) {
  auto& m = S().sounds;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}
Font* FindFont(int handle) {
  auto& m = S().fonts;
  auto it = m.find(handle);
  return it == m.end() ? nullptr : it->second.get();
}

bool IsDisplayDriver(const char* driver) {
  return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

bool ReadWholeFile(const char* path, std::vector<std::uint8_t>& out, std::int64_t maxBytes) {
  out.clear();
  if (!path || !*path) return false;
  // Data files name any size. The size query answers without decoding an
  // archived file, so one too large is refused before it costs anything.
  std::int64_t size = QueryFileSize(path);
  if (size > maxBytes) return false;
  FileHandle fh = OpenFileHandle(path, 0);
  if (fh == 0) return false;
  if (size > 0) out.reserve(static_cast<std::size_t>(size));
  std::uint8_t chunk[64 * 1024];
  bool ok = true;
  for (;;) {
    int n = ReadFileBytes(chunk, sizeof chunk, fh);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (out.size() + n > static_cast<std::size_t>(maxBytes)) {
      ok = false;
      break;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  CloseFileHandle(fh);
  if (!ok) out.clear();
  return ok && !out.empty();
}

namespace {

void ResetFrameState(State& s) {
  std::fill(s.frame.begin(), s.frame.end(), 0u);
  s.blendMode = BlendNone;
  s.blendOpacity = 0;
  s.brightness[0] = s.brightness[1] = s.brightness[2] = 255;
  RebuildDrawTables(s);
}

void ResetHeadlessRecords(State& s) {
  s.clockMs = 0;
  std::memset(s.keys, 0, sizeof s.keys);
  s.closeRequested = false;
  s.presentCount = 0;
  s.draws.clear();
  s.soundRecords.clear();
  s.messageBoxes.clear();
  s.messageBoxWaitMs = 0;
}

// Starts SDL's video on a display driver. Left to choose, SDL falls back to
// its off-screen driver when no display answers, and the viewer would run
// unseen; so the display drivers are asked for by name (a driver the user
// names in SDL_VIDEODRIVER still wins), and what each one said is kept for
// the message.
// A display that is named but refuses the connection is given a few more
// tries: an X server that is busy (its queue of new connections full) refuses
// at once rather than making the client wait.
bool StartDisplayVideo(std::string& why) {
  for (const char* driver : {"x11", "wayland"}) {
    const char* displayVariable = std::strcmp(driver, "x11") == 0 ? "DISPLAY" : "WAYLAND_DISPLAY";
    const char* display = SDL_getenv(displayVariable);
    const int tries = display && *display ? 10 : 1;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    for (int attempt = 0; attempt < tries; ++attempt) {
      if (attempt > 0) SDL_Delay(200);
      if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    }
    why += std::string(why.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
  }
  return false;
}

bool StartVideo(State& s) {
  std::string why;
  if (!StartDisplayVideo(why)) {
    std::fprintf(stderr,
                 "Quillvarn: cannot open its window: no X11 or Wayland display was found (%s). Start "
                 "Quillvarn inside a desktop session.\n",
                 why.c_str());
    return false;
  }
  s.videoStarted = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!IsDisplayDriver(driver)) {
    std::fprintf(stderr,
                 "Quillvarn: cannot open its window: no X11 or Wayland display was found (SDL offered "
                 "only its \"%s\" video driver). Start Quillvarn inside a desktop session.\n",
                 driver ? driver : "none");
    return false;
  }
  // Hidden until the first frame is presented: start-up may first show a
  // message box, or end, and an empty black window would only stand behind it.
  s.window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth,
                              kScreenHeight, SDL_WINDOW_HIDDEN);
  if (!s.window) {
    std::fprintf(stderr, "Quillvarn: cannot open its window: %s\n", SDL_GetError());
    return false;
  }
  // The viewer is driven by keys alone; an input method would swallow them.
  SDL_StopTextInput();
  // The plain X11/Wayland framebuffer, not one emulated through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  s.windowSurface = SDL_GetWindowSurface(s.window);
  if (s.windowSurface && s.windowSurface->format->BytesPerPixel == 4 && s.windowSurface->w == kScreenWidth &&
      s.windowSurface->h == kScreenHeight)
    return true;
  s.windowSurface = nullptr;
  s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_PRESENTVSYNC);
  // Without a renderer that waits for the retrace the frame pacing still holds 60 fps.
  if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, 0);
  if (!s.renderer) {
    std::fprintf(stderr, "Quillvarn: cannot draw into its window: %s\n", SDL_GetError());
    return false;
  }
  SDL_RenderSetLogicalSize(s.renderer, kScreenWidth, kScreenHeight);
  s.texture =
      SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  if (!s.texture) {
    std::fprintf(stderr, "Quillvarn: cannot draw into its window: %s\n", SDL_GetError());
    return false;
  }
  return true;
}

void StopVideo(State& s) {
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  s.texture = nullptr;
  s.windowSurface = nullptr;
  s.renderer = nullptr;
  s.window = nullptr;
  s.windowShown = false;
  if (s.videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  s.videoStarted = false;
}

}  // namespace
}  // namespace platform

using namespace platform;

int SetLogEnabled(int enabled) {
  S().logEnabled = enabled;
  return 0;
}
int SetWindowedMode(int windowed) {
  S().windowed = windowed;
  return 0;
}
int SetRunInBackground(int enabled) {
  S().runInBackground = enabled;
  return 0;
}

int InitPlatform() {
  State& s = S();
  if (s.initialized) return 0;
  // Pixels and files of pictures come and go by the megabyte, on the image
  // decoders' threads too: blocks that large are mapped for themselves and
  // given back when freed. Left to itself the C library raises that limit to
  // the largest block freed so far and keeps such blocks in its arenas, so
  // memory stayed at its highest long after the pictures were dropped. The
  // smaller blocks' heap is still kept for reuse up to a few megabytes free:
  // giving back every free stretch at once made an entry's many small
  // allocations fault their pages in again and again.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
  s.headless = s.headlessRequested;
  s.closed = false;
  ResetFrameState(s);
  ResetHeadlessRecords(s);

  if (!s.headless) {
    // Tests start several headless platforms at once, so only the real
    // program takes the single-instance lock.
    int fd = AcquireInstanceLock(InstanceLockPath());
    if (fd == kLockHeld) return -1;
    s.lockFd = fd;
  }
  if (!s.imgStarted) {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_TIF);
    s.imgStarted = true;
  }
  if (!s.headless && !StartVideo(s)) {
    StopVideo(s);
    ReleaseInstanceLock(s.lockFd);
    s.lockFd = -1;
    return -1;
  }
  StartText();
  StartSound();
  if (StartFileAccess() != 0) {
    StopSound();
    StopText();
    StopVideo(s);
    ReleaseInstanceLock(s.lockFd);
    s.lockFd = -1;
    return -1;
  }
  s.initialized = true;
  return 0;
}

int ShutdownPlatform() {
  State& s = S();
  if (!s.initialized) return 0;
  ReleaseAllImages();  // closes the files of pictures still being read
  StopFileAccess();
  StopSound();
  StopText();
  StopVideo(s);
  ReleaseInstanceLock(s.lockFd);
  s.lockFd = -1;
  s.initialized = false;
  return 0;
}

int SelectDrawTarget(int target) { return target == BackBuffer ? 0 : -1; }

int SetWindowTitle(const char* title) {
  State& s = S();
  s.title = title ? title : "";
  if (s.window) SDL_SetWindowTitle(s.window, s.title.c_str());
  return 0;
}

int ApplyWindowIcon(int resourceId) {
  State& s = S();
  if (resourceId != 111 || !s.initialized) return -1;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile("Data/SystemFiles/icon.png", bytes)) return -1;
  ImageHeader header;
  if (!ReadImageHeader(bytes.data(), bytes.size(), header) || !ImageSizeAccepted(header)) return -1;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* icon = rw ? IMG_Load_RW(rw, 1) : nullptr;
  if (!icon) return -1;
  if (s.window) SDL_SetWindowIcon(s.window, icon);
  SDL_FreeSurface(icon);
  return 0;
}

int PumpMessages() {
  State& s = S();
  if (s.headless) {
    if (s.closeRequested) {
      s.closeRequested = false;
      return -1;
    }
    return 0;
  }
  if (!s.initialized) return -1;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) s.closed = true;
  }
  return s.closed ? -1 : 0;
}

int ReadKeyboardState(unsigned char keys[256]) {
  State& s = S();
  if (!keys) return -1;
  if (s.headless) {
    std::memcpy(keys, s.keys, 256);
    return 0;
  }
  if (!s.initialized) return -1;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  MapKeyboard(state, count, keys);
  return 0;
}

int ClearDrawTarget(const void*) {
  State& s = S();
  ReadImageFilesForFrame();  // every frame begins here
  ReadMusicForFrame();
  DecodeSoundsForFrame();
  std::fill(s.frame.begin(), s.frame.end(), 0u);
  RecordDraw(headless::DrawRecord::Clear, -1, 0, 0, kScreenWidth, kScreenHeight, false, {}, 0);
  return 0;
}

namespace {
// Copies the composed frame (0x00RRGGBB) into the window's surface in its own
// pixel layout and shows it.
int PresentToWindowSurface(State& s) {
  SDL_Surface* dst = s.windowSurface;
  if (SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return -1;
  const SDL_PixelFormat* f = dst->format;
  const bool sameLayout = f->Rmask == 0xFF0000 && f->Gmask == 0x00FF00 && f->Bmask == 0x0000FF;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint32_t* src = s.frame.data() + static_cast<std::size_t>(y) * kScreenWidth;
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch);
    if (sameLayout) {
      std::memcpy(row, src, kScreenWidth * 4);
    } else {
      for (int x = 0; x < kScreenWidth; ++x)
        row[x] = SDL_MapRGB(f, (src[x] >> 16) & 0xFF, (src[x] >> 8) & 0xFF, src[x] & 0xFF);
    }
  }
  if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
  return SDL_UpdateWindowSurface(s.window) == 0 ? 0 : -1;
}
}  // namespace

int PresentFrame() {
  State& s = S();
  if (s.headless) {
    ++s.presentCount;
    return 0;
  }
  if (!s.initialized) return -1;
  if (s.window && !s.windowShown) {
    SDL_ShowWindow(s.window);
    s.windowShown = true;
  }
  if (s.windowSurface) return PresentToWindowSurface(s);
  if (!s.renderer) return -1;
  SDL_UpdateTexture(s.texture, nullptr, s.frame.data(), kScreenWidth * 4);
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
  SDL_RenderPresent(s.renderer);
  return 0;
}

int MillisecondClock() {
  State& s = S();
  if (s.headless) return static_cast<int>(s.clockMs & 0x7FFFFFFF);
  return static_cast<int>(SDL_GetTicks() & 0x7FFFFFFFu);
}

void Sleep(int milliseconds) {
  State& s = S();
  if (milliseconds <= 0) return;
  if (s.headless) {
    s.clockMs += milliseconds;
    return;
  }
  SDL_Delay(static_cast<Uint32>(milliseconds));
}

int ReleaseHandle(int handle) {
  State& s = S();
  if (handle <= 0) return -1;
  if (s.images.erase(handle)) return 0;
  if (s.sounds.count(handle)) {
    ReleaseSound(handle);
    return 0;
  }
  if (s.fonts.count(handle)) {
    ReleaseFont(handle);
    return 0;
  }
  return -1;
}

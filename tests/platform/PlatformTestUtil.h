// Helpers of the platform tests: a scratch folder and small images written
// into it, so no picture is committed.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include <cstdio>

#include "platform/Platform.h"

namespace testutil {

// A fresh folder under the system's temporary directory, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("quillvarn-platform-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes a PNG of w x h pixels whose colour at (x, y) is pixel(x, y) as 0xAARRGGBB.
inline bool WritePng(const std::string& path, int w, int h,
                     const std::function<std::uint32_t(int, int)>& pixel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
  }
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace testutil

namespace testutil {

// A mono 16-bit PCM WAV file of `ms` milliseconds at 22050 Hz (a quiet square wave).
inline std::string WavBytes(int ms) {
  const int rate = 22050;
  const int samples = rate * ms / 1000;
  std::string d;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) d += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) d += static_cast<char>(v >> (8 * i)); };
  d += "RIFF";
  u32(36 + samples * 2);
  d += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  d += "data";
  u32(samples * 2);
  for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i / 50) % 2 ? 2000 : -2000));
  return d;
}

// The bytes of a whole file ("" when it cannot be read).
inline std::string ReadBytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string d;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.append(buf, n);
  std::fclose(f);
  return d;
}

constexpr const char* kProportionalFontFile = "Data/SystemFiles/Resource/mplus-1p-medium.ttf";
constexpr const char* kMonospacedFontFile = "Data/SystemFiles/Resource/mplus-1m-medium.ttf";

// Installs the two system font files as start-up does (proportional first).
// False when they are not on this machine.
inline bool InstallSystemFonts() {
  std::string p = ReadBytes(kProportionalFontFile), m = ReadBytes(kMonospacedFontFile);
  if (p.empty() || m.empty()) return false;
  return InstallFontFromMemory(p.data(), p.size()) > 0 && InstallFontFromMemory(m.data(), m.size()) > 0;
}

}  // namespace testutil

// Helpers of the shell tests: a scratch folder, small sound and image files
// written into it, the system fonts installed, and key presses by frame.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "shell/Input.h"

namespace shelltest {

class ScratchDir {
 public:
  ScratchDir() {
    static int serial = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("quillvarn-shell-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string Path() const { return path_.string(); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A short mono 16-bit WAV of silence.
inline bool WriteWav(const std::string& path, int milliseconds = 50) {
  const int rate = 22050;
  std::uint32_t samples = static_cast<std::uint32_t>(rate * milliseconds / 1000);
  std::uint32_t dataBytes = samples * 2;
  std::string b;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i)); };
  auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) b += static_cast<char>(v >> (8 * i)); };
  b += "RIFF"; u32(36 + dataBytes); b += "WAVE";
  b += "fmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  b += "data"; u32(dataBytes); b.append(dataBytes, '\0');
  return WriteBytes(path, b);
}

// A PNG of w x h pixels whose colour at (x, y) is pixel(x, y) as 0xAARRGGBB.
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

// Installs the two system faces: the copies start-up reads, or the packaged
// ones. False when neither is there.
inline bool InstallSystemFonts() {
  const char* candidates[2][2] = {
      {"Data/SystemFiles/Resource/mplus-1p-medium.ttf", "/usr/share/fonts/opentype/mplus/Mplus1-Medium.otf"},
      {"Data/SystemFiles/Resource/mplus-1m-medium.ttf", "/usr/share/fonts/opentype/mplus/Mplus1Code-Medium.otf"}};
  for (auto& pair : candidates) {
    bool installed = false;
    for (const char* path : pair) {
      std::string bytes = ReadBytes(path);
      if (!bytes.empty() && InstallFontFromMemory(bytes.data(), bytes.size()) > 0) {
        installed = true;
        break;
      }
    }
    if (!installed) return false;
  }
  return true;
}

// The keyboard of one frame: the given keys down, every other key up.
inline void SetFrameKeys(std::initializer_list<int> down) {
  for (int i = 0; i < kKeyCount; ++i) keyState[i] = 0;
  for (int k : down) keyState[k] = 1;
}

}  // namespace shelltest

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
#include "support/FontFiles.h"
#include "support/Scratch.h"

namespace testutil {

// A fresh folder under the system's temporary directory, removed at the end.
class ScratchDir : public qvtest::Scratch {
 public:
  ScratchDir() : qvtest::Scratch("quillvarn-platform") {}
};

// WritePng(path, w, h, pixel): a PNG whose colour at (x, y) is pixel(x, y) as
// 0xAARRGGBB; WriteBytes, ReadBytes: a whole file.
using qvtest::ReadBytes;
using qvtest::WriteBytes;
using qvtest::WritePng;

// A mono 16-bit PCM WAV file of `ms` milliseconds at 22050 Hz (a quiet square wave).
inline std::string WavBytes(int ms) {
  return qvtest::WavBytes(ms, [](int i) { return static_cast<std::int16_t>((i / 50) % 2 ? 2000 : -2000); });
}

constexpr const char* kProportionalFontFile = qvtest::kDataProportionalFont;
constexpr const char* kMonospacedFontFile = qvtest::kDataMonospacedFont;

// Installs the two system font files as start-up does (proportional first).
// False when they are not on this machine.
inline bool InstallSystemFonts() {
  std::string p = ReadBytes(kProportionalFontFile), m = ReadBytes(kMonospacedFontFile);
  if (p.empty() || m.empty()) return false;
  return InstallFontFromMemory(p.data(), p.size()) > 0 && InstallFontFromMemory(m.data(), m.size()) > 0;
}

}  // namespace testutil

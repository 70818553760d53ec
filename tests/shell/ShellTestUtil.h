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
#include "framework/Input.h"
#include "support/FontFiles.h"
#include "support/Scratch.h"

namespace shelltest {

// A fresh folder under the system's temporary directory, removed at the end.
class ScratchDir : public qvtest::Scratch {
 public:
  ScratchDir() : qvtest::Scratch("quillvarn-shell") {}
};

// WriteBytes, ReadBytes: a whole file; WriteWav(path, ms = 50): a short mono
// 16-bit WAV of silence; WritePng(path, w, h, pixel): a PNG whose colour at
// (x, y) is pixel(x, y) as 0xAARRGGBB.
using qvtest::ReadBytes;
using qvtest::WriteBytes;
using qvtest::WritePng;
using qvtest::WriteWav;

// Installs the two system faces: the copies start-up reads, or the packaged
// ones. False when neither is there.
inline bool InstallSystemFonts() {
  using namespace qvtest;
  return (InstallFontFiles({kDataProportionalFont}) || InstallFontFiles({kPackagedProportionalFont})) &&
         (InstallFontFiles({kDataMonospacedFont}) || InstallFontFiles({kPackagedMonospacedFont}));
}

// The keyboard of one frame: the given keys down, every other key up.
inline void SetFrameKeys(std::initializer_list<int> down) {
  for (int i = 0; i < kKeyCount; ++i) keyState[i] = 0;
  for (int k : down) keyState[k] = 1;
}

}  // namespace shelltest

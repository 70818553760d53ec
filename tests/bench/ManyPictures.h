// Scenario folders with many or large pictures, made once per machine at the
// benchmarks' set-up (nothing large is committed): the sample as a folder,
// with 200 extra 640 x 480 pictures at the end of its picture list, with its
// own pictures scaled to three times their size (its screens 1920 x 1440) and
// the 200 extra, or with 60 extra 1920 x 1440 pictures that its story never
// shows. The extra pictures are noise, so that their files are large.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/Scratch.h"

namespace qvbench {

enum class PictureSet { Sample = 0, Extra200 = 1, LargeAndExtra200 = 2, Unused60Large = 3 };

namespace detail {

inline bool NoisyPng(const std::string& path, int w, int h, std::uint32_t seed) {
  return qvtest::WritePng(path, w, h, [seed](int x, int y) {
    std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u ^ seed;
    v ^= v >> 15;
    v *= 2654435761u;
    return 0xFF000000u | (v ^ (v >> 13));
  });
}

inline bool ScaledThreeTimes(const std::filesystem::path& file) {
  SDL_Surface* in = IMG_Load(file.string().c_str());
  if (!in) return false;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, in->w * 3, in->h * 3, 32, SDL_PIXELFORMAT_ARGB8888);
  bool ok = out && SDL_BlitScaled(in, nullptr, out, nullptr) == 0 && IMG_SavePNG(out, file.string().c_str()) == 0;
  SDL_FreeSurface(in);
  if (out) SDL_FreeSurface(out);
  return ok;
}

}  // namespace detail

// The folder, "" when it could not be made.
inline std::string PictureScenario(PictureSet set) {
  namespace fs = std::filesystem;
  const fs::path source = fs::absolute("scenarios/RainyAfternoon");
  const fs::path folder =
      fs::temp_directory_path() /
      ("quillvarn-bench-pictures-" + std::to_string(static_cast<int>(set)) + "-" + std::to_string(getuid())) /
      "RainyAfternoon";
  const fs::path done = folder.parent_path() / "made";
  if (fs::exists(done)) return folder.string();
  std::error_code ec;
  fs::remove_all(folder.parent_path(), ec);
  fs::create_directories(folder.parent_path());
  fs::copy(source, folder, fs::copy_options::recursive, ec);
  if (ec) return "";
  const fs::path pictures = folder / "Picture";
  if (set == PictureSet::LargeAndExtra200)
    for (const auto& entry : fs::directory_iterator(pictures))
      if (entry.path().extension() == ".png" && !detail::ScaledThreeTimes(entry.path())) return "";
  const bool large = set == PictureSet::Unused60Large;
  const int count = set == PictureSet::Sample ? 0 : large ? 60 : 200;
  if (count > 0) {
    // A few different pictures, copied: each file is read and decoded on its own.
    const int w = large ? 1920 : 640, h = large ? 1440 : 480;
    for (int k = 0; k < 4; ++k)
      if (!detail::NoisyPng((pictures / ("Noise" + std::to_string(k) + ".png")).string(), w, h, 977u * k)) return "";
    std::ofstream list(pictures / "PictureList.txt", std::ios::app | std::ios::binary);
    list << "\r\n";
    for (int i = 0; i < count; ++i) {
      const std::string name = "Extra" + std::to_string(i) + ".png";
      fs::copy_file(pictures / ("Noise" + std::to_string(i % 4) + ".png"), pictures / name, ec);
      if (ec) return "";
      list << (2000 + i) << "," << name << "\r\n";
    }
  }
  std::ofstream(done).put('1');
  return folder.string();
}

}  // namespace qvbench

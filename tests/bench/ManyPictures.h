// Scenario folders with many, large, refused or missing pictures, made once
// per machine at the benchmarks' set-up (nothing large is committed):
//   0 Sample            the sample as a folder;
//   1 Extra200          with 200 extra 640 x 480 pictures at the end of its
//                       picture list, never shown;
//   2 LargeAndExtra200  with its own pictures scaled to three times their size
//                       (its screens 1920 x 1440) and the 200 extra;
//   3 Unused60Large     with 60 extra 1920 x 1440 pictures never shown;
//   4 Large             with its own pictures scaled three times by nearest
//                       neighbour, nothing else (the time-passing strip
//                       6720 x 1440);
//   5 Story20           Large, with 21 more 1920 x 1440 pictures, each its own
//                       noise: after each show of a picture 1 to 7 the story
//                       shows three of them in turn in the same layer, a
//                       second apart, then that picture again (the sample's
//                       reader sees 20 different 1920 x 1440 pictures), and
//                       shows picture 1 again near its end, long after it was
//                       first shown;
//   6 Huge              Large, with picture 5 (the station's queue, shown in
//                       the middle of the reader's story) a 4096 x 4096
//                       picture of noise, shown once more in the next scene;
//   7 Refused           the sample with a 6000 x 6000 gradient (over the
//                       pixel cap) in its list as 3000, never shown;
//   8 Missing2000       the sample with 2,000 list entries naming files that
//                       do not exist.
// The extra pictures are noise, so that their files are large. The scripts of
// a set keep the sample's UTF-8 with its byte-order mark and CR LF line ends,
// and the story stays the same for qvtest::ReaderKeys: only waits and pictures
// are added.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/Scratch.h"

namespace qvbench {

enum class PictureSet {
  Sample = 0,
  Extra200 = 1,
  LargeAndExtra200 = 2,
  Unused60Large = 3,
  Large = 4,
  Story20 = 5,
  Huge = 6,
  Refused = 7,
  Missing2000 = 8,
};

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

inline bool AllScaledThreeTimes(const std::filesystem::path& pictures) {
  for (const auto& entry : std::filesystem::directory_iterator(pictures))
    if (entry.path().extension() == ".png" && !ScaledThreeTimes(entry.path())) return false;
  return true;
}

// Lines added at the end of a list file, each ended by CR LF.
inline void AppendLines(const std::filesystem::path& list, const std::vector<std::string>& lines) {
  const std::string old = qvtest::ReadBytes(list.string());
  std::ofstream out(list, std::ios::app | std::ios::binary);
  if (!old.empty() && old.back() != '\n') out << "\r\n";
  for (const std::string& line : lines) out << line << "\r\n";
}

// Rewrites a script line by line: `edit` gets each line (without its CR LF;
// the first keeps the byte-order mark) and writes the lines that replace it.
// The line ends and the end of the file stay as they were.
inline bool EditScript(const std::filesystem::path& file,
                       const std::function<void(const std::string&, std::vector<std::string>&)>& edit) {
  const std::string text = qvtest::ReadBytes(file.string());
  if (text.empty()) return false;
  std::string result;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find("\r\n", at);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::vector<std::string> lines;
    edit(text.substr(at, end - at), lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      result += lines[i];
      if (!last || i + 1 < lines.size()) result += "\r\n";
    }
    if (last) break;
    at = end + 2;
  }
  return qvtest::WriteBytes(file.string(), result);
}

// A maker for MakeAll that writes a picture kept between runs: under a
// ".part" name first, renamed into place once whole, so that a run stopped
// half way leaves no picture that a later run would take for made.
inline std::function<bool()> CachedPicture(const std::filesystem::path& path,
                                           std::function<bool(const std::string&)> write) {
  return [path, write = std::move(write)] {
    const std::filesystem::path part = path.string() + ".part";
    std::error_code renamed;
    const bool made = write(part.string());
    if (made) std::filesystem::rename(part, path, renamed);
    return made && !renamed;
  };
}

// Makes the pictures, a few at a time: noise does not compress, and each
// 1920 x 1440 file takes a good part of a second to write.
inline bool MakeAll(const std::vector<std::function<bool()>>& makers) {
  std::vector<char> ok(makers.size(), 0);
  std::vector<std::thread> threads;
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      for (std::size_t i = w; i < makers.size(); i += workers) ok[i] = makers[i]() ? 1 : 0;
    });
  for (auto& t : threads) t.join();
  for (char made : ok)
    if (!made) return false;
  return true;
}

inline std::filesystem::path SetFolder(PictureSet set) {
  return std::filesystem::temp_directory_path() /
         ("quillvarn-bench-pictures-" + std::to_string(static_cast<int>(set)) + "-" + std::to_string(getuid())) /
         "RainyAfternoon";
}

// The extra pictures of Story20 shown after picture `shown`: ids 10 x shown + 100 + 0..2.
constexpr int kExtrasPerShow = 3;
inline int StoryExtraId(int shown, int k) { return 100 + 10 * shown + k; }

// Story20 on a copy of Large.
inline bool MakeStory20(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  const fs::path pictures = folder / "Picture";
  std::vector<std::function<bool()>> makers;
  std::vector<std::string> listed;
  for (int shown = 1; shown <= 7; ++shown)
    for (int k = 0; k < kExtrasPerShow; ++k) {
      const int id = StoryExtraId(shown, k);
      const std::string name = "Story" + std::to_string(id) + ".png";
      makers.push_back([=] { return NoisyPng((pictures / name).string(), 1920, 1440, 7919u * id); });
      listed.push_back(std::to_string(id) + "," + name);
    }
  if (!MakeAll(makers)) return false;
  AppendLines(pictures / "PictureList.txt", listed);
  for (const auto& entry : fs::directory_iterator(folder / "SequenceFile")) {
    if (entry.path().extension() != ".txt" || entry.path().filename() == "SequenceFileList.txt") continue;
    const bool lastScene = entry.path().filename() == "Scene07AfterRain.txt";
    const bool edited = EditScript(entry.path(), [&](const std::string& line, std::vector<std::string>& out) {
      out.push_back(line);
      for (int shown = 1; shown <= 7; ++shown) {
        const std::string show = "<pct>,GEN," + std::to_string(shown) + ",1,0,0";
        if (line != show) continue;
        for (int k = 0; k < kExtrasPerShow; ++k) {
          out.push_back("<wt>,60");
          out.push_back("<pct>,GEN," + std::to_string(StoryExtraId(shown, k)) + ",1,0,0");
        }
        out.push_back("<wt>,60");
        out.push_back(show);
      }
      // The café's picture once more at the end, long after the others pushed it out.
      if (lastScene && line == "<unlock_img>,7") {
        out.push_back("<pct>,GEN,1,1,0,0");
        out.push_back("<wt>,60");
        out.push_back("<pct>,GEN,7,1,0,0");
      }
    });
    if (!edited) return false;
  }
  return true;
}

// Huge on a copy of Large.
inline bool MakeHuge(const std::filesystem::path& folder) {
  if (!NoisyPng((folder / "Picture/Queue.png").string(), 4096, 4096, 4099u)) return false;
  // Shown again in the queue's scene, after its last message, then erased.
  return EditScript(folder / "SequenceFile/Scene05Queue.txt",
                    [](const std::string& line, std::vector<std::string>& out) {
                      out.push_back(line);
                      if (line == "<unlock_img>,5") {
                        out.push_back("<pct>,GEN,5,1,0,0");
                        out.push_back("<wt>,60");
                        out.push_back("<pct>,DEL,0,1,0,0");
                      }
                    });
}

}  // namespace detail

// The folder, "" when it could not be made.
inline std::string PictureScenario(PictureSet set) {
  namespace fs = std::filesystem;
  const fs::path folder = detail::SetFolder(set);
  const fs::path done = folder.parent_path() / "made";
  if (fs::exists(done)) return folder.string();
  // Story20 and Huge start from Large's folder, made first (once) if need be.
  const bool onLarge = set == PictureSet::Story20 || set == PictureSet::Huge;
  const fs::path source =
      onLarge ? fs::path(PictureScenario(PictureSet::Large)) : fs::absolute("scenarios/RainyAfternoon");
  if (source.empty()) return "";
  std::error_code ec;
  fs::remove_all(folder.parent_path(), ec);
  fs::create_directories(folder.parent_path());
  fs::copy(source, folder, fs::copy_options::recursive, ec);
  if (ec) return "";
  const fs::path pictures = folder / "Picture";
  if ((set == PictureSet::LargeAndExtra200 || set == PictureSet::Large) && !detail::AllScaledThreeTimes(pictures))
    return "";
  if (set == PictureSet::Story20 && !detail::MakeStory20(folder)) return "";
  if (set == PictureSet::Huge && !detail::MakeHuge(folder)) return "";
  if (set == PictureSet::Refused) {
    // Its header alone says it is over the cap; a gradient keeps the file small.
    if (!qvtest::WritePng((pictures / "Refused.png").string(), 6000, 6000, [](int x, int y) {
          return 0xFF000000u | static_cast<std::uint32_t>(x * 255 / 6000) << 16 |
                 static_cast<std::uint32_t>(y * 255 / 6000) << 8;
        }))
      return "";
    detail::AppendLines(pictures / "PictureList.txt", {"3000,Refused.png"});
  }
  if (set == PictureSet::Missing2000) {
    std::vector<std::string> listed;
    for (int i = 0; i < 2000; ++i) listed.push_back(std::to_string(4000 + i) + ",Missing" + std::to_string(i) + ".png");
    detail::AppendLines(pictures / "PictureList.txt", listed);
  }
  const bool large = set == PictureSet::Unused60Large;
  const int count = set == PictureSet::Extra200 || set == PictureSet::LargeAndExtra200 ? 200 : large ? 60 : 0;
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

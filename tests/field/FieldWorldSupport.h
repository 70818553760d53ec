// Helpers of the field world tests: a scratch scenario folder with text files
// and small PNG sheets, and tiny maps and objects built in memory.
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ObjectBase.h"

namespace fieldworld {

// A folder under the system's temporary directory, removed with its files.
class Scratch {
 public:
  Scratch() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("qv_fieldworld_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Writes the lines joined by CR LF and returns the path.
  std::string Write(const std::string& name, const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return WriteRaw(name, text);
  }
  std::string WriteRaw(const std::string& name, const std::string& bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
    return file.string();
  }
  // A PNG of w x h pixels, colour 0xAARRGGBB at (x, y) from `pixel`.
  std::string WritePng(const std::string& name, int w, int h,
                       const std::function<std::uint32_t(int, int)>& pixel) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return {};
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
    IMG_SavePNG(s, file.string().c_str());
    SDL_FreeSurface(s);
    return file.string();
  }
  std::string WritePng(const std::string& name, int w, int h, std::uint32_t colour = 0xFF336699) const {
    return WritePng(name, w, h, [colour](int, int) { return colour; });
  }
  // A short silent mono 16-bit WAV file.
  std::string WriteWav(const std::string& name, int milliseconds = 50) const {
    const int rate = 22050;
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(rate * milliseconds / 1000) * 2;
    std::string b;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) b += static_cast<char>(v >> (8 * i)); };
    b += "RIFF"; u32(36 + dataBytes); b += "WAVE";
    b += "fmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    b += "data"; u32(dataBytes); b.append(dataBytes, '\0');
    return WriteRaw(name, b);
  }
  std::string Path() const { return path_.string(); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A map of w x h tiles with the limits the loader gives it and no layers.
inline FieldMap& MakeMap(int id, int w, int h) {
  MapDataRecord record;
  record.id = id;
  record.width = w;
  record.height = h;
  AddFieldMap(record);
  return fieldMaps.at(id);
}

// An object of the field manager's table at a cell of a map, with the
// defaults of the episode start.
inline CharaManage& PlaceObject(int id, int x, int y, int mapId = 0) {
  CharaManage& o = fieldManager.objects[id];
  o.objectId = id;
  o.initialMapId = mapId;
  o.initialX = x;
  o.initialY = y;
  o.ResetToInitial();
  return o;
}

}  // namespace fieldworld

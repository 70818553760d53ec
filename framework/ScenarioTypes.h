// Entries of a scenario's costume and gallery lists, as the catalogue reads
// them from "ScenarioInfo.txt" and the field manager keeps them for the chosen
// scenario.
#pragma once

#include <map>
#include <string>

struct CostumeEntry {
  std::string name;       // shown on the situation screen
  std::string imageFile;  // as written, relative to the scenario folder
};

struct GalleryEntry {
  std::string thumbnailPath;  // AppendSlash(folder) + file name as written
  std::string photoPath;
};

// Costume id -> costume; page -> entry -> photo.
using CostumeMap = std::map<int, CostumeEntry>;
using GalleryMap = std::map<int, std::map<int, GalleryEntry>>;

// The list of installed scenarios: every entry of "Data/ScenarioData" names a
// scenario folder (the entry less its last four characters, so abc.DXA gives
// the folder abc, served from the archive by the file access), whose
// "ScenarioInfo.txt" describes the scenario.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/ScenarioTypes.h"
#include "platform/Platform.h"

struct ScenarioInfo {
  int id = 0;
  ImageHandle imageHandle = -1;
  int carouselX = 0;
  int versionMajor = 0, versionMinor = 0, versionPatch = 0;
  std::string name;
  std::string charaName;
  int toiletType = 0;  // 1 stool, 0 urine
  std::string synopsis;
  CostumeMap costumes;
  int branchDepth = 0;
  GalleryMap gallery;
};

// The highest scenario version this viewer accepts.
constexpr int kScenarioVersionLimit[3] = {1, 0, 0};
constexpr const char* kScenarioDataDir = "Data/ScenarioData";
// Scenario ids index the persistent table, which has a block for ids 0..61.
constexpr int kScenarioIdMin = 0;
constexpr int kScenarioIdMax = 61;

// The sections of "ScenarioInfo.txt".
enum class ScenarioInfoSection {
  None,
  ScenarioId,
  ScenarioName,
  Version,
  CharaName,
  ToiletType,
  Synopsis,
  CostumeList,
  BranchDepth,
  GallaryData
};

// The entries of a disk directory as paths (the given path, "/" and the entry
// name), sorted by name, without "." and "..". A directory that does not exist
// or cannot be read gives an empty list.
std::vector<std::string> ListDirectory(const std::string& path);

// True when the whole line is bracketed; `section` then becomes the section it
// names, or None for a bracketed word that names no section.
bool MatchScenarioInfoSection(const std::string& line, ScenarioInfoSection& section);

// Whether a version passes the gate: at most kScenarioVersionLimit, compared
// field by field from the left.
bool ScenarioVersionAccepted(int major, int minor, int patch);

// Reads one "ScenarioInfo.txt" into a record. False when the file does not
// open. Sections start afresh with every file. `idSet`, when given, tells
// whether a line of "[ScenarioID]" gave the id a number.
bool ReadScenarioInfo(const std::string& folder, ScenarioInfo& record, bool* idSet = nullptr);

// The catalogue tables the carousel owns.
class ScenarioCatalogue {
 public:
  std::map<int, ScenarioInfo> infoById;
  std::map<int, std::string> folderById;
  std::map<int, int> idBySlot;
  int scenarioCount = 0;

  // Lists "Data/ScenarioData" (or `directory`) and files every accepted
  // scenario; scenarioCount counts them. The tables are not emptied first:
  // records are written over the earlier ones key by key.
  void EnumerateScenarios(const std::string& directory = kScenarioDataDir);
  // True when the folder's scenario was accepted and filed under the next slot.
  bool LoadScenarioInfo(const std::string& folder);
};

// Hands the catalogue's scenario `id` to the episode and the situation screen,
// as deciding it on the carousel does: its id, folder, graph depth, gauge kind,
// costumes and gallery go into the field manager. False (nothing changed) when
// the catalogue has no such scenario.
bool PublishChosenScenario(const ScenarioCatalogue& catalogue, int id);

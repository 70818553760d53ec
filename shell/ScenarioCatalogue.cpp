#include "shell/ScenarioCatalogue.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <system_error>

#include "field/FieldManager.h"
#include "framework/TextData.h"
#include "shell/ScenarioImageCache.h"

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(path, error), end;
  // A missing or unreadable directory is an empty catalogue, not a failure.
  if (error) return {};
  for (; it != end; it.increment(error)) {
    if (error) break;
    names.push_back(it->path().filename().string());
  }
  // Sorted, so that the carousel shows the same order on every machine.
  std::sort(names.begin(), names.end());
  std::vector<std::string> entries;
  entries.reserve(names.size());
  for (const auto& name : names) entries.push_back(path + "/" + name);
  return entries;
}

bool MatchScenarioInfoSection(const std::string& line, ScenarioInfoSection& section) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  static const std::pair<const char*, ScenarioInfoSection> kHeaders[] = {
      {"[ScenarioID]", ScenarioInfoSection::ScenarioId},   {"[ScenarioName]", ScenarioInfoSection::ScenarioName},
      {"[Version]", ScenarioInfoSection::Version},         {"[CharaName]", ScenarioInfoSection::CharaName},
      {"[ToiletType]", ScenarioInfoSection::ToiletType},   {"[Synopsis]", ScenarioInfoSection::Synopsis},
      {"[CostumeList]", ScenarioInfoSection::CostumeList}, {"[BranchDepth]", ScenarioInfoSection::BranchDepth},
      {"[GallaryData]", ScenarioInfoSection::GallaryData},
  };
  section = ScenarioInfoSection::None;
  for (const auto& [header, value] : kHeaders)
    if (line == header) section = value;
  return true;
}

bool ScenarioVersionAccepted(int major, int minor, int patch) {
  if (kScenarioVersionLimit[0] < major) return false;
  if (kScenarioVersionLimit[0] > major) return true;
  if (kScenarioVersionLimit[1] < minor) return false;
  if (kScenarioVersionLimit[1] > minor) return true;
  return kScenarioVersionLimit[2] >= patch;
}

namespace {
// Whether a lenient decimal reading finds any digit in the line: a line
// without one gives 0 but names no id.
bool HoldsNumber(const std::string& line) {
  std::size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]));
}

void ApplyDataLine(ScenarioInfoSection section, const std::string& line, const std::string& folder,
                   ScenarioInfo& record) {
  switch (section) {
    case ScenarioInfoSection::None: break;
    case ScenarioInfoSection::ScenarioId: record.id = ParseLenientInt(line); break;
    case ScenarioInfoSection::ScenarioName: record.name = line; break;
    case ScenarioInfoSection::Version: {
      auto fields = SplitByComma(line);
      record.versionMajor = record.versionMinor = record.versionPatch = INT_MAX;
      if (fields.size() == 3) {
        record.versionMajor = ParseLenientInt(fields[0]);
        record.versionMinor = ParseLenientInt(fields[1]);
        record.versionPatch = ParseLenientInt(fields[2]);
      }
      break;
    }
    case ScenarioInfoSection::CharaName: record.charaName = line; break;
    case ScenarioInfoSection::ToiletType:
      // Only the stool keyword is tested; anything else is the urine gauge.
      record.toiletType = line.find("UNKO") != std::string::npos ? 1 : 0;
      break;
    case ScenarioInfoSection::Synopsis: record.synopsis = line; break;
    case ScenarioInfoSection::CostumeList: {
      auto fields = SplitByComma(line);
      if (fields.size() == 3) record.costumes[ParseLenientInt(fields[0])] = {fields[1], fields[2]};
      break;
    }
    case ScenarioInfoSection::BranchDepth: record.branchDepth = ParseLenientInt(line); break;
    case ScenarioInfoSection::GallaryData: {
      auto fields = SplitByComma(line);
      if (fields.size() == 4)
        record.gallery[ParseLenientInt(fields[0])][ParseLenientInt(fields[1])] = {AppendSlash(folder) + fields[2],
                                                                                  AppendSlash(folder) + fields[3]};
      break;
    }
  }
}
}  // namespace

bool ReadScenarioInfo(const std::string& folder, ScenarioInfo& record, bool* idSet) {
  // Each file starts with no section: data lines before its first header are
  // ignored rather than taken for the last section of the file read before.
  ScenarioInfoSection section = ScenarioInfoSection::None;
  bool hasId = false;
  const bool opened = ForEachTextLine(AppendSlash(folder) + "ScenarioInfo.txt", [&](const std::string& line) {
    if (IsSkippedLine(line)) return;
    if (MatchScenarioInfoSection(line, section)) return;
    if (section == ScenarioInfoSection::ScenarioId) hasId = HoldsNumber(line);
    ApplyDataLine(section, line, folder, record);
  });
  if (idSet) *idSet = hasId;
  return opened;
}

bool ScenarioCatalogue::LoadScenarioInfo(const std::string& folder) {
  ScenarioInfo record;
  bool idSet = false;
  if (!ReadScenarioInfo(folder, record, &idSet)) return false;
  // A file that names no id would take id 0 and with it the slot and the
  // progress of the scenario that has id 0: two cards would open one scenario.
  if (!idSet) return false;
  if (!ScenarioVersionAccepted(record.versionMajor, record.versionMinor, record.versionPatch)) return false;
  // The id indexes the persistent table; an id outside it would read and
  // write past the table, so such a scenario is not offered.
  if (record.id < kScenarioIdMin || record.id > kScenarioIdMax) return false;

  const int id = record.id;
  // Unchanged scenarios keep the picture decoded at an earlier entry.
  record.imageHandle = LoadScenarioImage(folder, AppendSlash(folder) + "ScenarioData/ScenarioImage.png");
  record.carouselX = 440 * scenarioCount;
  auto old = infoById.find(id);
  if (old != infoById.end()) {
    // The image of the record replaced stays with the picture cache.
    old->second = std::move(record);
  } else {
    infoById.emplace(id, std::move(record));
  }
  folderById[id] = folder;
  idBySlot[scenarioCount] = id;
  return true;
}

void ScenarioCatalogue::EnumerateScenarios(const std::string& directory) {
  for (const auto& entry : ListDirectory(directory)) {
    // The entry less its last four characters: abc.DXA names the folder abc.
    const std::string folder = entry.size() < 4 ? entry : entry.substr(0, entry.size() - 4);
    if (LoadScenarioInfo(folder)) scenarioCount += 1;
  }
}

bool PublishChosenScenario(const ScenarioCatalogue& catalogue, int id) {
  auto info = catalogue.infoById.find(id);
  if (info == catalogue.infoById.end()) return false;
  const ScenarioInfo& record = info->second;
  auto folder = catalogue.folderById.find(id);
  fieldManager.scenarioId = id;
  fieldManager.branchDepth = record.branchDepth;
  fieldManager.scenarioFolder = folder == catalogue.folderById.end() ? std::string() : folder->second;
  fieldManager.urineGauge = record.toiletType == 0;
  fieldManager.costumeMap = record.costumes;
  fieldManager.galleryMap = record.gallery;
  return true;
}

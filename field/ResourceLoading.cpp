/*
 * Reads a scenario's resource lists and turns the script list into sequenceFileGroups, which the
 * script compiler then turns into the field's objects. ResourceFolder and ResourceListPath build
 * every path. LoadScenarioResources calls the loaders in a fixed order, with the scripts first.
 * The group list is shared state: each LoadSequenceFileList refills it and ResetResourceLoading
 * empties it.
 */
#include "field/ResourceLoading.h"

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "fileaccess/FileAccess.h"
#include "framework/Music.h"
#include "framework/TextData.h"
#include "script/Compiler.h"
#include "script/PictureLayers.h"
#include "script/SoundEffects.h"

// Keeps the groups until the next list is read; LoadSequenceFiles compiles from it right after
// filling it.
std::vector<SequenceFileGroup> sequenceFileGroups;

std::string ResourceFolder(const std::string& scenarioFolder, const std::string& name) {
  return AppendSlash(scenarioFolder) + name + "/";
}

std::string ResourceListPath(const std::string& resourceFolder, const std::string& listName) {
  return AppendSlash(resourceFolder) + listName;
}

void LoadScenarioResources() {
  // Taken as a copy, so every loader gets the same folder even if one of them changes
  // fieldManager.scenarioFolder.
  const std::string folder = fieldManager.scenarioFolder;
  LoadSequenceFiles(folder);
  LoadMapDataFiles(folder);
  LoadMapChips(folder);
  LoadPictures(folder);
  LoadSoundLists(folder);
}

void LoadSequenceFileList(const std::string& listPath, const std::string& folder) {
  // A list that does not open yields no group: the groups of the scenario read
  // before must not be compiled into this one (their scripts would mark that
  // scenario's sections and photos in this one's progress).
  sequenceFileGroups.clear();
  SequenceFileGroup current;
  // Once listed exceeds the cap, the rest of the lines are skipped and the groups are cleared
  // after the walk. With exactly 10000 files, listed ends at 10000 and the groups are kept; a
  // 10001st file makes it 10001 and the list yields no group.
  std::size_t listed = 0;  // files, and empty groups
  ForEachTextLine(listPath, [&](const std::string& line) {
    if (IsSkippedLine(line) || listed > kMaxListedScriptFiles) return;
    if (line == "<delim>") {
      // An empty group counts toward the cap, so a list made only of "<delim>" lines is limited
      // too; a non-empty group's files were counted already.
      if (current.empty()) ++listed;
      // Pushed even when empty, so the group positions follow the "<delim>" lines of the list.
      sequenceFileGroups.push_back(current);
      current.clear();
      return;
    }
    ++listed;
    // The line is appended untrimmed to the resource folder path.
    current.push_back(folder + line);
  });
  // Files after the last group end belong to no group.
  if (listed > kMaxListedScriptFiles) sequenceFileGroups.clear();
}

void LoadSequenceFiles(const std::string& scenarioFolder) {
  const std::string folder = ResourceFolder(scenarioFolder, "SequenceFile");
  LoadSequenceFileList(ResourceListPath(folder, "SequenceFileList.txt"), folder);
  // Called once per load, before any group is compiled, and also when the list yielded no group.
  scriptCompiler.BeginEntry();
  // Each group gets the scenario folder, not the SequenceFile folder; the group's paths already
  // carry that folder.
  for (const SequenceFileGroup& group : sequenceFileGroups) CompileObjectGroup(group, scenarioFolder);
}

void LoadPictures(const std::string& scenarioFolder) {
  const std::string folder = ResourceFolder(scenarioFolder, "Picture");
  LoadPictureList(ResourceListPath(folder, "PictureList.txt"), folder);
}

// Uses the same folder and list path as LoadPictures, so the pictures queued ahead are those of
// the list the episode reads later.
void QueuePicturesAhead(const std::string& scenarioFolder) {
  const std::string folder = ResourceFolder(scenarioFolder, "Picture");
  QueuePictureListAhead(ResourceListPath(folder, "PictureList.txt"), folder);
}

// The BGM list is read before the sound effect list.
void LoadSoundLists(const std::string& scenarioFolder) {
  const std::string bgmFolder = ResourceFolder(scenarioFolder, "BGM");
  LoadBgmList(ResourceListPath(bgmFolder, "BGMList.txt"), bgmFolder);
  const std::string soundFolder = ResourceFolder(scenarioFolder, "Sound");
  LoadSoundEffectList(ResourceListPath(soundFolder, "SoundFileList.txt"), soundFolder);
}

void ResetResourceLoading() { sequenceFileGroups.clear(); }

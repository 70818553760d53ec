// Reading a scenario's resources when the field is entered: the object and
// sequence scripts, the maps, the map-chip sheets, the pictures, the music and
// the sound effects, each from its folder of the scenario folder.
//
// Every list path is AppendSlash(AppendSlash(scenario folder) + folder + "/")
// + list name, so it has two slashes before the list name (the file access
// takes an empty path component as absent); the files a list names are the
// resource folder (one slash) followed by the text of their line.
#pragma once

#include <string>
#include <vector>

// The groups of the last "SequenceFileList.txt" read: one object's object
// data file and its sequence data files, as paths.
using SequenceFileGroup = std::vector<std::string>;
extern std::vector<SequenceFileGroup> sequenceFileGroups;

// Reads every list of the scenario in fieldManager.scenarioFolder, in order:
// scripts, maps, chip sheets, pictures, music, sound effects.
void LoadScenarioResources();

// "SequenceFile/SequenceFileList.txt", then every group compiled into the
// field manager's objects, in list order.
void LoadSequenceFiles(const std::string& scenarioFolder);
// Refills sequenceFileGroups: "<delim>" closes a group (an empty one too),
// empty and "//" lines are skipped, every other line is a file name taken
// whole; files after the last group end belong to no group. A list that names
// more than kMaxListedScriptFiles files (an empty group counts as one) yields
// no group, as one that does not open.
void LoadSequenceFileList(const std::string& listPath, const std::string& folder);
// A hand-written scenario has some hundred script files; each listed file is
// opened at every entry (a missing one costs a search of its folder), so a
// list naming the same or missing files hundreds of thousands of times would
// hold the entry for minutes.
constexpr std::size_t kMaxListedScriptFiles = 10000;
// "Picture/PictureList.txt".
void LoadPictures(const std::string& scenarioFolder);
// The same list's pictures queued to be read and decoded before the episode
// loads them (while the screen that starts it is shown).
void QueuePicturesAhead(const std::string& scenarioFolder);
// "BGM/BGMList.txt", then "Sound/SoundFileList.txt".
void LoadSoundLists(const std::string& scenarioFolder);

// The list path of a resource folder: AppendSlash(folder) + listName.
std::string ResourceListPath(const std::string& resourceFolder, const std::string& listName);
// The resource folder of a scenario: AppendSlash(scenarioFolder) + name + "/".
std::string ResourceFolder(const std::string& scenarioFolder, const std::string& name);

// sequenceFileGroups emptied (tests).
void ResetResourceLoading();

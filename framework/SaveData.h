// The user's progress: which sections of each scenario were reached and which
// photos were unlocked, kept in one table of ints and stored in one file of
// scrambled 32-bit words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kScenarioSlots = 62;                         // scenario ids 0..61
constexpr int kPersistentValueCount = 4 * kScenarioSlots;  // 248
constexpr int kSaveWordCount = 256;                        // words in a file we write

// Block s (4 ints) belongs to scenario s: [4s] bit n = section n reached,
// [4s + 2] bit n = photo n unlocked; [4s + 1] and [4s + 3] stay 0.
extern int persistentValues[kPersistentValueCount];

extern const char* const saveDataPath;  // "Data/SaveData/savedata.dat"

// The two constants of the scramble chain; part of the file format.
constexpr std::uint32_t kSaveScrambleSeed = 0x51A7E3C9u;
constexpr std::uint32_t kSaveScrambleAddend = 0x2B6D1F47u;

std::vector<std::uint32_t> ScrambleSaveValues(const std::vector<int>& values);
std::vector<int> UnscrambleSaveWords(const std::vector<std::uint32_t>& words);

// The 248 persistent values followed by 8 zeros.
std::vector<int> SnapshotPersistentValues();
// Copies values 0..247 into the table; values beyond are ignored. A shorter
// vector (a short save file) fills the values it lacks with 0, so that reading
// a file always replaces the whole table.
void RestorePersistentValues(const std::vector<int>& values);

// Writes the scrambled values as little-endian words. The data go to a
// temporary file beside the path, which is flushed to the disk and then
// renamed over the path, so an interrupted or failed write leaves the old file
// as it was. False (and the old file untouched) when any step fails.
bool WriteSaveData(const std::vector<int>& values, const std::string& path);
// Reads the file's whole words (at most kSaveWordCount; a trailing partial
// word is ignored) and unscrambles them into `values`. False, with `values`
// unchanged, when the file does not open.
bool LoadSaveData(std::vector<int>& values, const std::string& path);
// At start-up: the table from the save file, or a new file of zeros when none
// can be read.
void LoadOrCreateSaveData();

// At start-up, before anything is written: a process file-size limit makes a
// save fail (the write returns EFBIG) instead of killing the program with
// SIGXFSZ and leaving a half-written temporary file behind.
void IgnoreFileSizeLimitSignal();

// True while the table holds progress that the last write could not store.
extern bool persistentValuesUnsaved;

// Writes the table to the save file. A failure marks the table unsaved and
// tells the user with one message box; a later failure is told again only
// after a write has succeeded in between. Success clears the mark.
bool SavePersistentValues();
// The save on quitting. As SavePersistentValues, except that when the table
// still holds progress that an earlier failed save could not store (the user
// was told then) and this save fails too, the failure is told once more: it is
// the last chance to keep that progress before the program ends.
bool SavePersistentValuesAtQuit();
// Reads the save file again into the table (the gallery does so on entry),
// unless the table holds progress that the file lacks: a re-read must not
// take back what this session reached.
void ReloadPersistentValues();

// The text of the message box shown when a save fails.
constexpr const char* kSaveFailedText = "セーブデータ保存失敗";
constexpr const char* kSaveFailedCaption = "エラー";

// The table back to all zeros, saved, nothing reported (tests).
void ResetPersistentValues();

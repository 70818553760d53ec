#include "script/SoundEffects.h"

#include "framework/TextData.h"

namespace {

std::unordered_map<int, SoundHandle> MakeSoundTable() {
  std::unordered_map<int, SoundHandle> table;
  table.max_load_factor(1.0f);
  table.rehash(8);
  return table;
}

}  // namespace

std::unordered_map<int, SoundHandle> soundEffects = MakeSoundTable();
unsigned char soundEffectsEnabled = 1;
std::vector<int> pausedSoundIds;

void LoadSoundEffectList(const std::string& listPath, const std::string& folder) {
  // The entries stay; only their sounds go. Released handles are never handed
  // out again, so a stale id plays nothing.
  for (auto& [id, sound] : soundEffects) ReleaseHandle(sound);
  int entries = 0;
  ForEachTextLine(listPath, [&folder, &entries](const std::string& line) {
    if (entries >= kMaxSoundListEntries || IsSkippedLine(line)) return;
    std::vector<std::string> fields = SplitByComma(line);
    if (fields.size() != 2) return;
    ++entries;
    // Decoded a sound a frame after the entry, or when first played: the
    // entry's own frame does not decode the whole list.
    SoundHandle sound = LoadSoundFileLater((folder + fields[1]).c_str(), 3);
    auto [it, inserted] = soundEffects.try_emplace(ParseLenientInt(fields[0]), sound);
    if (!inserted) {
      // A second line for the same id wins. The sound it replaces is not
      // reachable any more, so it is released rather than kept until exit
      // (for an entry of an earlier list this is a no-op).
      ReleaseHandle(it->second);
      it->second = sound;
    }
  });
}

void PlaySoundEffect(int id) {
  if (soundEffectsEnabled != 1) return;
  auto it = soundEffects.find(id);
  if (it != soundEffects.end()) StartSound(it->second, PlayInBackground, 1);
}

void ResetSoundEffects() {
  soundEffects = MakeSoundTable();
  soundEffectsEnabled = 1;
  pausedSoundIds.clear();
}

bool SoundCommand::Update() {
  auto it = soundEffects.find(effectId);
  if (it != soundEffects.end()) SetSoundVolume(effectVolume, it->second);
  PlaySoundEffect(effectId);
  return true;
}

std::shared_ptr<CommandBase> MakeSoundCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<snd>") || fields.size() != 3) return nullptr;
  return std::make_shared<SoundCommand>(Number(fields[1]), Number(fields[2]));
}

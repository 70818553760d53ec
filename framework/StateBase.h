// Screens are states with six operations; states live in keyed tables and a
// composite state runs one state of its own table.
#pragma once

#include <memory>
#include <unordered_map>

class StateBase {
 public:
  virtual ~StateBase() = default;
  virtual void Update() = 0;
  virtual void Draw() = 0;
  virtual void PostDraw() = 0;
  // The key of the state that runs from the next frame; the own key = stay.
  virtual int NextState() = 0;
  virtual void EndFrame() = 0;
  // Called when the state becomes current; nothing is called on the state left.
  virtual void OnEnter() = 0;
};

// Owns its states; made once, they keep their members between visits.
class StateTable {
 public:
  StateTable() {
    states_.max_load_factor(1.0f);
    states_.rehash(8);
  }
  void Add(int key, std::unique_ptr<StateBase> state) { states_[key] = std::move(state); }
  bool Holds(int key) const { return states_.count(key) != 0; }
  // The state under a key, or null for a key the table does not hold.
  StateBase* Find(int key) const {
    auto it = states_.find(key);
    return it == states_.end() ? nullptr : it->second.get();
  }

 private:
  std::unordered_map<int, std::unique_ptr<StateBase>> states_;
};

// State keys.
namespace statekey {
constexpr int Logo = 1000, Title = 2000, Game = 3000;
constexpr int SelectScenario = 3100, SelectSituation = 3200, Field = 3300, Gallery = 3400;
constexpr int FieldFree = 3310, FieldPause = 3330, FieldLoad = 3350;
constexpr int PauseSkip = 3331, PauseReturnTitle = 3332;
constexpr int GallerySelection = 3410, GalleryPhoto = 3420;
}  // namespace statekey

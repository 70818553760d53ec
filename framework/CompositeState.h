// A state that runs one state of its own table. Keys of its own table switch
// the sub-state there; any other key travels up unchanged to the parent.
#pragma once

#include "framework/StateBase.h"

class CompositeState : public StateBase {
 public:
  explicit CompositeState(int ownKey) : ownKey_(ownKey) {}

  void Update() override;
  void Draw() override;
  void PostDraw() override;
  void EndFrame() override;
  int NextState() override;

  int OwnKey() const { return ownKey_; }
  StateBase* CurrentSubState() const { return current_; }
  StateTable& Table() { return table_; }

 protected:
  // Makes the state under key current (no change when the table does not hold
  // it), calling its OnEnter when asked.
  void SwitchTo(int key, bool callOnEnter);
  // Resolves a key answered by the sub-state: own table -> switch (OnEnter only
  // when it is another state) and answer the own key; else pass it up.
  int Resolve(int key);

  StateTable table_;
  StateBase* current_ = nullptr;

 private:
  int ownKey_;
};

/*
 * Forwards each frame call to the current sub-state, if there is one, and turns the key that
 * sub-state answers into either a switch within the own table or a key passed up to the parent.
 */
#include "framework/CompositeState.h"

void CompositeState::Update() {
  if (current_) current_->Update();
}
void CompositeState::Draw() {
  if (current_) current_->Draw();
}
void CompositeState::PostDraw() {
  if (current_) current_->PostDraw();
}
void CompositeState::EndFrame() {
  if (current_) current_->EndFrame();
}

int CompositeState::NextState() {
  if (!current_) return ownKey_;
  return Resolve(current_->NextState());
}

int CompositeState::Resolve(int key) {
  StateBase* next = table_.Find(key);
  if (!next) return key;
  if (next != current_) {
    current_ = next;
    current_->OnEnter();
  }
  // Answering the own key keeps the parent on this composite.
  return ownKey_;
}

void CompositeState::SwitchTo(int key, bool callOnEnter) {
  StateBase* next = table_.Find(key);
  if (!next) return;
  current_ = next;
  if (callOnEnter) current_->OnEnter();
}

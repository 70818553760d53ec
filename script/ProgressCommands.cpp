#include "script/ProgressCommands.h"

#include "field/FieldManager.h"

bool AutoSkipMarkerCommand::Update() {
  // The skip to a section stops at this marker when it is the one it looks
  // for; a marker passed cannot be chosen as a skip target again this run.
  fieldManager.markerReached = true;
  fieldManager.lastMarker = sectionId;
  fieldManager.excludedSections.push_back(sectionId);
  fieldManager.reachedSections.push_back(sectionId);
  return true;
}

bool UnlockImageCommand::Update() {
  fieldManager.unlockedPhotos.push_back(photoId);
  return true;
}

bool ReturnTitleCommand::Update() {
  fieldManager.returnRequested = true;
  return true;
}

std::shared_ptr<CommandBase> MakeAutoSkipMarkerCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<mark>") || fields.size() != 2) return nullptr;
  return std::make_shared<AutoSkipMarkerCommand>(Number(fields[1]));
}

std::shared_ptr<CommandBase> MakeUnlockImageCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<unlock_img>") || fields.size() != 2) return nullptr;
  return std::make_shared<UnlockImageCommand>(Number(fields[1]));
}

std::shared_ptr<CommandBase> MakeReturnTitleCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<title>") || fields.size() != 1) return nullptr;
  return std::make_shared<ReturnTitleCommand>();
}

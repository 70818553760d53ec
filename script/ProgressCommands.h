// The progress commands: "<mark>" records that a section of the scenario's
// section graph was reached, "<unlock_img>" unlocks a gallery photo, and
// "<title>" asks the field to end the viewing. They only write the field
// manager's progress fields and finish in their first frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/Command.h"

class AutoSkipMarkerCommand final : public CommandBase {
 public:
  explicit AutoSkipMarkerCommand(int section) : sectionId(section) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int sectionId;
};

class UnlockImageCommand final : public CommandBase {
 public:
  explicit UnlockImageCommand(int photo) : photoId(photo) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int photoId;
};

class ReturnTitleCommand final : public CommandBase {
 public:
  bool Update() override;
  int NextBlock() override { return 0; }
};

std::shared_ptr<CommandBase> MakeAutoSkipMarkerCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeUnlockImageCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeReturnTitleCommand(const std::vector<std::string>& fields, int objectId);

// The script commands of the status panel and its urge gauge. The "nyost" set
// acts only on the urine gauge and the "benst" set only on the stool gauge; a
// command of the other kind runs and finishes without any effect, so one
// script can carry both sets. Every command finishes in the frame it starts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/Command.h"

class HaisetsuyokuStatusManager;
class StatusWindow;

// What every status command shares: it acts only when the running episode's
// panel has a gauge of its kind.
class StatusCommandBase : public CommandBase {
 public:
  int NextBlock() final { return 0; }

 protected:
  explicit StatusCommandBase(bool urineKind) : urineKind_(urineKind) { blocking = false; }
  ~StatusCommandBase() = default;
  // The panel whose gauge is of this command's kind, or null.
  StatusWindow* Panel() const;
  HaisetsuyokuStatusManager* Gauge() const;

 private:
  bool urineKind_;
};

// "<nyost_draw>" / "<benst_draw>": shows or hides the panel.
class StatusIsDrawCommand : public StatusCommandBase {
 public:
  StatusIsDrawCommand(bool urineKind, bool s) : StatusCommandBase(urineKind), shown(s) {}
  bool Update() override;
  bool shown;
};
class NyouiStatusIsDrawCommand final : public StatusIsDrawCommand {
 public:
  explicit NyouiStatusIsDrawCommand(bool s) : StatusIsDrawCommand(true, s) {}
};
class BenniStatusIsDrawCommand final : public StatusIsDrawCommand {
 public:
  explicit BenniStatusIsDrawCommand(bool s) : StatusIsDrawCommand(false, s) {}
};

// "<nyost_nyoui>" / "<benst_benni>": the value and its picture; a pop on request.
class StatusValueCommand : public StatusCommandBase {
 public:
  StatusValueCommand(bool urineKind, int v, bool p) : StatusCommandBase(urineKind), value(v), pop(p) {}
  bool Update() override;
  int value;
  bool pop;
};
class NyouiStatusNyouiCommand final : public StatusValueCommand {
 public:
  NyouiStatusNyouiCommand(int v, bool p) : StatusValueCommand(true, v, p) {}
};
class BenniStatusBenniCommand final : public StatusValueCommand {
 public:
  BenniStatusBenniCommand(int v, bool p) : StatusValueCommand(false, v, p) {}
};

// "<nyost_anist>" / "<benst_anist>": queues a gauge animation (id -1 empties
// the queue, loops -1 plays until then).
class StatusAnimationCommand : public StatusCommandBase {
 public:
  StatusAnimationCommand(bool urineKind, int id, int l, int t)
      : StatusCommandBase(urineKind), animationId(id), loops(l), frameTime(t) {}
  bool Update() override;
  int animationId;
  int loops;
  int frameTime;
};
class NyouiStatusNyoAnimetionCommand final : public StatusAnimationCommand {
 public:
  NyouiStatusNyoAnimetionCommand(int id, int l, int t) : StatusAnimationCommand(true, id, l, t) {}
};
class BenniStatusUnchiAnimetionCommand final : public StatusAnimationCommand {
 public:
  BenniStatusUnchiAnimetionCommand(int id, int l, int t) : StatusAnimationCommand(false, id, l, t) {}
};

// "<nyost_info>" / "<benst_info>": replaces the three information lines.
class StatusInformationCommand : public StatusCommandBase {
 public:
  StatusInformationCommand(bool urineKind, std::string a, std::string b, std::string c)
      : StatusCommandBase(urineKind), line1(std::move(a)), line2(std::move(b)), line3(std::move(c)) {}
  bool Update() override;
  std::string line1;
  std::string line2;
  std::string line3;
};
class NyouiStatusInformationCommand final : public StatusInformationCommand {
 public:
  NyouiStatusInformationCommand(std::string a, std::string b, std::string c)
      : StatusInformationCommand(true, std::move(a), std::move(b), std::move(c)) {}
};
class BenniStatusInformationCommand final : public StatusInformationCommand {
 public:
  BenniStatusInformationCommand(std::string a, std::string b, std::string c)
      : StatusInformationCommand(false, std::move(a), std::move(b), std::move(c)) {}
};

// "<nyost_time>" / "<benst_time>": the clock; -1 keeps that part.
class StatusTimeCommand : public StatusCommandBase {
 public:
  StatusTimeCommand(bool urineKind, int h, int m) : StatusCommandBase(urineKind), hour(h), minute(m) {}
  bool Update() override;
  int hour;
  int minute;
};
class NyouiStatusTimeCommand final : public StatusTimeCommand {
 public:
  NyouiStatusTimeCommand(int h, int m) : StatusTimeCommand(true, h, m) {}
};
class BenniStatusTimeCommand final : public StatusTimeCommand {
 public:
  BenniStatusTimeCommand(int h, int m) : StatusTimeCommand(false, h, m) {}
};

// "<benst_benvol>": the stool gauge's picture only; the number shown stays.
class BenniStatusUnchiVolumeCommand final : public StatusCommandBase {
 public:
  explicit BenniStatusUnchiVolumeCommand(int v) : StatusCommandBase(false), value(v) {}
  bool Update() override;
  int value;
};

// Factories 2 to 12 of table B, in table order.
std::shared_ptr<CommandBase> MakeNyouiStatusIsDrawCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeNyouiStatusNyouiCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeNyouiStatusNyoAnimetionCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeNyouiStatusInformationCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeNyouiStatusTimeCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeBenniStatusIsDrawCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeBenniStatusBenniCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeBenniStatusUnchiAnimetionCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeBenniStatusInformationCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeBenniStatusTimeCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeBenniStatusUnchiVolumeCommand(const std::vector<std::string>& fields, int objectId);

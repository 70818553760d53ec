/*
 * Runs the status panel's script commands and builds them from a script line's fields. Every
 * command first asks Panel or Gauge for the running episode's panel, and acts only when the
 * panel's gauge is of the command's kind (urineKind_). Whether or not it acts, Update returns
 * true, so the script moves on in the same frame. Each factory checks the tag and an exact field
 * count and returns null otherwise; numbers and flags are read with the commandfields helpers.
 */
#include "field/StatusCommands.h"

#include "field/FieldManager.h"
#include "field/StatusWindow.h"

StatusWindow* StatusCommandBase::Panel() const {
  StatusWindow* panel = fieldManager.statusWindow.get();
  // Null when there is no panel, when the panel has no gauge, or when IsUrineKind differs. For
  // example, a "<benst_draw>" command (urineKind_ false) facing a urine gauge gets null and does
  // nothing.
  if (!panel || !panel->gaugeManager || panel->gaugeManager->IsUrineKind() != urineKind_) return nullptr;
  return panel;
}

// Goes through Panel, so the same kind check applies before the gauge is returned.
HaisetsuyokuStatusManager* StatusCommandBase::Gauge() const {
  StatusWindow* panel = Panel();
  return panel ? panel->gaugeManager.get() : nullptr;
}

bool StatusIsDrawCommand::Update() {
  // Returns true whether or not a panel was found, so the command never waits.
  if (StatusWindow* panel = Panel()) panel->visible = shown;
  return true;
}

bool StatusValueCommand::Update() {
  if (HaisetsuyokuStatusManager* gauge = Gauge()) {
    // value and imageKey are set to the same number; BenniStatusUnchiVolumeCommand changes only
    // imageKey.
    gauge->value = value;
    gauge->imageKey = value;
    if (pop) gauge->popRequested = true;  // the pop starts at the next draw
  }
  return true;
}

bool StatusAnimationCommand::Update() {
  // The entry is built in field order: id, loops, frame time.
  if (HaisetsuyokuStatusManager* gauge = Gauge()) gauge->EnqueueGaugeAnimation({animationId, loops, frameTime});
  return true;
}

bool StatusInformationCommand::Update() {
  if (StatusWindow* panel = Panel()) {
    // All three lines are replaced, including any that are empty strings.
    panel->SetInfoLine1(line1);
    panel->SetInfoLine2(line2);
    panel->SetInfoLine3(line3);
  }
  return true;
}

bool StatusTimeCommand::Update() {
  if (StatusWindow* panel = Panel()) {
    // Each part is tested on its own: hour 14 with minute -1 sets the hour to 14 and leaves the
    // minute as it was.
    if (hour != -1) panel->hour = hour;
    if (minute != -1) panel->minute = minute;
  }
  return true;
}

bool BenniStatusUnchiVolumeCommand::Update() {
  // Only the picture key changes; gauge->value, and so the number shown, stays as it is.
  if (HaisetsuyokuStatusManager* gauge = Gauge()) gauge->imageKey = value;
  return true;
}

namespace {
using Fields = std::vector<std::string>;
using commandfields::Flag;
using commandfields::HasTag;
using commandfields::Number;

// The count includes the tag field, so "<nyost_time>" needs exactly 3 fields; a line with 2 or 4
// fields gives null.
bool Takes(const Fields& fields, const char* tag, std::size_t count) {
  return HasTag(fields, tag) && fields.size() == count;
}
}  // namespace

std::shared_ptr<CommandBase> MakeNyouiStatusIsDrawCommand(const Fields& f, int) {
  // f[1] is read only after Takes has proved that the size is 2.
  if (!Takes(f, "<nyost_draw>", 2)) return nullptr;
  return std::make_shared<NyouiStatusIsDrawCommand>(Flag(f[1]));
}
std::shared_ptr<CommandBase> MakeNyouiStatusNyouiCommand(const Fields& f, int) {
  if (!Takes(f, "<nyost_nyoui>", 3)) return nullptr;
  return std::make_shared<NyouiStatusNyouiCommand>(Number(f[1]), Flag(f[2]));
}
std::shared_ptr<CommandBase> MakeNyouiStatusNyoAnimetionCommand(const Fields& f, int) {
  if (!Takes(f, "<nyost_anist>", 4)) return nullptr;
  return std::make_shared<NyouiStatusNyoAnimetionCommand>(Number(f[1]), Number(f[2]), Number(f[3]));
}
std::shared_ptr<CommandBase> MakeNyouiStatusInformationCommand(const Fields& f, int) {
  if (!Takes(f, "<nyost_info>", 4)) return nullptr;
  // The information lines are passed through as raw strings, without conversion.
  return std::make_shared<NyouiStatusInformationCommand>(f[1], f[2], f[3]);
}
std::shared_ptr<CommandBase> MakeNyouiStatusTimeCommand(const Fields& f, int) {
  if (!Takes(f, "<nyost_time>", 3)) return nullptr;
  return std::make_shared<NyouiStatusTimeCommand>(Number(f[1]), Number(f[2]));
}
std::shared_ptr<CommandBase> MakeBenniStatusIsDrawCommand(const Fields& f, int) {
  if (!Takes(f, "<benst_draw>", 2)) return nullptr;
  return std::make_shared<BenniStatusIsDrawCommand>(Flag(f[1]));
}
std::shared_ptr<CommandBase> MakeBenniStatusBenniCommand(const Fields& f, int) {
  if (!Takes(f, "<benst_benni>", 3)) return nullptr;
  return std::make_shared<BenniStatusBenniCommand>(Number(f[1]), Flag(f[2]));
}
std::shared_ptr<CommandBase> MakeBenniStatusUnchiAnimetionCommand(const Fields& f, int) {
  if (!Takes(f, "<benst_anist>", 4)) return nullptr;
  return std::make_shared<BenniStatusUnchiAnimetionCommand>(Number(f[1]), Number(f[2]), Number(f[3]));
}
std::shared_ptr<CommandBase> MakeBenniStatusInformationCommand(const Fields& f, int) {
  if (!Takes(f, "<benst_info>", 4)) return nullptr;
  return std::make_shared<BenniStatusInformationCommand>(f[1], f[2], f[3]);
}
std::shared_ptr<CommandBase> MakeBenniStatusTimeCommand(const Fields& f, int) {
  if (!Takes(f, "<benst_time>", 3)) return nullptr;
  return std::make_shared<BenniStatusTimeCommand>(Number(f[1]), Number(f[2]));
}
std::shared_ptr<CommandBase> MakeBenniStatusUnchiVolumeCommand(const Fields& f, int) {
  // "<benst_benvol>" takes a single number, so the line has two fields in all.
  if (!Takes(f, "<benst_benvol>", 2)) return nullptr;
  return std::make_shared<BenniStatusUnchiVolumeCommand>(Number(f[1]));
}

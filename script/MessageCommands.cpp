#include "script/MessageCommands.h"

#include <limits>

#include "field/FieldManager.h"
#include "field/ObjectMovement.h"
#include "framework/MessageWindow.h"
#include "script/TextReplace.h"

namespace {

// The name colour an object has until its data sets one.
constexpr int kNewObjectNameColour = 0xFFFFFF;

// The window changes of a message's first update. A speaker or face that the
// scenario does not have shows an empty name and no face; neither is added to
// its table.
void SetUpCharaWindow(CharaMessageWindow& w, int mode, const std::string& text, int speakerId, int faceId,
                      bool speakerColour) {
  if (mode == kMessageClose) {
    w.CloseWithSlide();
    return;
  }
  w.closing = 0;
  const CharaManage* o = FindObject(speakerId);
  w.SetName(o ? o->name : std::string());
  if (speakerColour) w.window->nameColour = o ? o->nameColor : kNewObjectNameColour;
  w.faceImage = 0;
  if (o) {
    auto face = o->faceImages.find(faceId);
    if (face != o->faceImages.end()) w.faceImage = face->second;
  }
  w.SetText(text);
  w.window->charsShown = 0;
  w.window->textComplete = 0;
  if (mode == kMessageOpen) {
    w.OpenWithSlide();
  } else {
    w.shown = 1;
  }
}

bool RunCharaMessage(bool& started, int mode, const std::string& text, int speakerId, int faceId, bool speakerColour) {
  CharaMessageWindow* w = fieldManager.charaMessageWindow.get();
  if (!w || !w->window) return true;  // no window (before start-up made it): nothing to wait for
  if (!started) {
    SetUpCharaWindow(*w, mode, text, speakerId, faceId, speakerColour);
    started = true;
  }
  w->Update();
  return w->finished != 0;
}

// "<chrw>" and "<exchrw>": tag, mode, text, speaker, face; a close needs only
// the tag and the mode.
template <class Command>
std::shared_ptr<CommandBase> MakeCharaMessage(const std::vector<std::string>& fields, const char* tag,
                                              long long faceOffset) {
  using namespace commandfields;
  if (!HasTag(fields, tag) || fields.size() < 2) return nullptr;
  int mode = MessageMode(fields[1]);
  if (mode == kMessageClose) return std::make_shared<Command>(mode, std::string(), -1, -1);
  if (fields.size() != 5) return nullptr;
  // A costume id from the data can be anything: the face id saturates rather
  // than overflowing.
  long long face = static_cast<long long>(Number(fields[4])) + faceOffset;
  if (face > std::numeric_limits<int>::max()) face = std::numeric_limits<int>::max();
  if (face < std::numeric_limits<int>::min()) face = std::numeric_limits<int>::min();
  return std::make_shared<Command>(mode, ReplaceBackslashN(fields[2]), Number(fields[3]), static_cast<int>(face));
}

}  // namespace

bool CharaMessageCommand::Update() { return RunCharaMessage(started, mode, text, speakerId, faceId, false); }

bool ExCharaMessageCommand::Update() { return RunCharaMessage(started, mode, text, speakerId, faceId, true); }

bool SystemMessageCommand::Update() {
  SystemMessageWindow* w = fieldManager.systemMessageWindow.get();
  if (!w || !w->window) return true;
  if (!started) {
    if (mode == kMessageClose) {
      w->CloseWithSlide();
    } else {
      w->closing = 0;
      w->SetText(text);
      w->window->charsShown = 0;
      w->window->textComplete = 0;
      if (mode == kMessageOpen) w->OpenWithSlide();
      else w->shown = 1;
    }
    started = true;
  }
  return w->Update();
}

std::shared_ptr<CommandBase> MakeCharaMessageCommand(const std::vector<std::string>& fields, int) {
  return MakeCharaMessage<CharaMessageCommand>(fields, "<chrw>", 0);
}

std::shared_ptr<CommandBase> MakeExCharaMessageCommand(const std::vector<std::string>& fields, int) {
  return MakeCharaMessage<ExCharaMessageCommand>(fields, "<exchrw>", 100LL * episodeCostumeId);
}

std::shared_ptr<CommandBase> MakeSystemMessageCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<sysw>") || fields.size() < 2 || fields.size() > 3) return nullptr;
  int mode = MessageMode(fields[1]);
  if (mode == kMessageClose) return std::make_shared<SystemMessageCommand>(mode, std::string());
  if (fields.size() != 3) return nullptr;
  return std::make_shared<SystemMessageCommand>(mode, ReplaceBackslashN(fields[2]));
}

// Helpers of the command tests: a compact text of the command kinds of the
// objects and maps, messages, screen, music, sounds and progress (falling back to the
// engine's own DescribeCommand for the rest), and a fixture with the field
// manager's windows made as start-up makes them.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "script/MessageCommands.h"
#include "script/ObjectCommands.h"
#include "script/ProgressCommands.h"
#include "script/ScreenCommands.h"
#include "script/SoundEffects.h"
#include "support/Keys.h"
#include "support/ScriptFixture.h"

namespace qvtest {

// mv(id,dir,steps)  mpmv(id,map,x,y)  cgoc(id,set,frame)  cgos(id,frames)
// cgsm(id,on|off)  cgmo(id)  cgmc(map,layer,x,y,chip)
// chrw(mode,text,speaker,face)  exchrw(...)  sysw(mode,text)
// trns(+|-step)  flsh(+|-step)  bgm(id,start|stop,volume,fade)  elp
// snd(id,volume)  mark(id)  unlock(id)  title
// A trailing "!" marks a command that blocks.
inline std::string DescribeAnyCommand(CommandBase& c) {
  std::ostringstream out;
  if (auto* mv = dynamic_cast<MoveCommand*>(&c)) {
    out << "mv(" << mv->targetId << "," << mv->direction << "," << mv->steps << ")";
  } else if (auto* w = dynamic_cast<MapMoveCommand*>(&c)) {
    out << "mpmv(" << w->targetId << "," << w->targetMapId << "," << w->cellX << "," << w->cellY << ")";
  } else if (auto* k = dynamic_cast<ChangeObjectChipCommand*>(&c)) {
    out << "cgoc(" << k->targetId << "," << k->chipSet << "," << k->chipPattern << ")";
  } else if (auto* sp = dynamic_cast<ChangeObjectSpeedCommand*>(&c)) {
    out << "cgos(" << sp->targetId << "," << sp->speed << ")";
  } else if (auto* i = dynamic_cast<ChangeObjectStandbyMotionCommand*>(&c)) {
    out << "cgsm(" << i->targetId << "," << (i->enabled ? "on" : "off") << ")";
  } else if (auto* n = dynamic_cast<ChangeMainObjectIDCommand*>(&c)) {
    out << "cgmo(" << n->targetId << ")";
  } else if (auto* tile = dynamic_cast<ChangeMapChipCommand*>(&c)) {
    out << "cgmc(" << tile->targetMapId << "," << tile->layerKey << "," << tile->tileX << "," << tile->tileY << ","
        << tile->chip << ")";
  } else if (auto* m = dynamic_cast<CharaMessageCommand*>(&c)) {
    out << "chrw(" << m->mode << "," << m->text << "," << m->speakerId << "," << m->faceId << ")";
  } else if (auto* x = dynamic_cast<ExCharaMessageCommand*>(&c)) {
    out << "exchrw(" << x->mode << "," << x->text << "," << x->speakerId << "," << x->faceId << ")";
  } else if (auto* s = dynamic_cast<SystemMessageCommand*>(&c)) {
    out << "sysw(" << s->mode << "," << s->text << ")";
  } else if (auto* t = dynamic_cast<TransitionCommand*>(&c)) {
    out << "trns(" << (t->upward ? "+" : "-") << t->stepSize << ")";
  } else if (auto* f = dynamic_cast<FlashEffectCommand*>(&c)) {
    out << "flsh(" << (f->upward ? "+" : "-") << f->stepSize << ")";
  } else if (auto* b = dynamic_cast<BGMCommand*>(&c)) {
    out << "bgm(" << b->bgmId << "," << (b->mode == kBgmStart ? "start" : "stop") << "," << b->startVolume << ","
        << b->fadeSpeed << ")";
  } else if (dynamic_cast<TimeElapsedEffectCommand*>(&c)) {
    out << "elp";
  } else if (auto* snd = dynamic_cast<SoundCommand*>(&c)) {
    out << "snd(" << snd->effectId << "," << snd->effectVolume << ")";
  } else if (auto* mk = dynamic_cast<AutoSkipMarkerCommand*>(&c)) {
    out << "mark(" << mk->sectionId << ")";
  } else if (auto* u = dynamic_cast<UnlockImageCommand*>(&c)) {
    out << "unlock(" << u->photoId << ")";
  } else if (dynamic_cast<ReturnTitleCommand*>(&c)) {
    out << "title";
  } else {
    return DescribeCommand(c);
  }
  if (c.blocking) out << "!";
  return out.str();
}

// Every block of the sequence, in block order: "id: cmd cmd ...".
inline std::vector<std::string> DescribeAllBlocks(const Sequence& sequence) {
  std::vector<std::string> blocks;
  for (const auto& [id, commands] : sequence.blocks) {
    std::string line = std::to_string(id) + ":";
    for (const auto& command : commands) line += " " + DescribeAnyCommand(*command);
    blocks.push_back(line);
  }
  return blocks;
}

// The commands that one line yields, described, in the order produced.
inline std::vector<std::string> CommandsFor(const std::vector<std::string>& fields, int objectId = 0) {
  std::vector<std::shared_ptr<CommandBase>> out;
  OfferLineToFactories(fields, objectId, out);
  std::vector<std::string> described;
  for (auto& c : out) described.push_back(DescribeAnyCommand(*c));
  return described;
}

// The field manager prepared as start-up prepares it (both message windows).
class CommandFixture : public ScriptFixture {
 protected:
  CommandFixture() {
    ResetFieldManager();
    PrepareFieldManager();
  }
  ~CommandFixture() override { ResetFieldManager(); }

  // Return held (1) or released (0) for the next updates.
  static void SetReturn(bool down) { qvtest::SetKeyState(key::Return, down); }
};

}  // namespace qvtest

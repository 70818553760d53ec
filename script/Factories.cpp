// The two factory tables, in the order in which every script line is offered
// to them. The order matters: a line that two factories take yields both
// commands, table A's first.
#include "script/Command.h"
#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "script/StatusCommands.h"

namespace {

// A slot whose command kind is not part of the engine yet: it keeps its place
// in the order and takes no line.
CommandFactory NotYetBuilt() {
  return [](const std::vector<std::string>&, int) { return std::shared_ptr<CommandBase>(); };
}

}  // namespace

void RegisterCommandFactoriesA() {
  commandFactoriesA.clear();
  commandFactoriesA.push_back(NotYetBuilt());         //  1 "<mv>"    MoveCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  2 "<mpmv>"  MapMoveCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  3 "<cgoc>"  ChangeObjectChipCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  4 "<cgos>"  ChangeObjectSpeedCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  5 "<cgsm>"  ChangeObjectStandbyMotionCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  6 "<cgmo>"  ChangeMainObjectIDCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  7 "<cgmc>"  ChangeMapChipCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  8 "<chrw>"  CharaMessageCommand
  commandFactoriesA.push_back(NotYetBuilt());         //  9 "<sysw>"  SystemMessageCommand
  commandFactoriesA.push_back(NotYetBuilt());         // 10 "<trns>"  TransitionCommand
  commandFactoriesA.push_back(NotYetBuilt());         // 11 "<flsh>"  FlashEffectCommand
  commandFactoriesA.push_back(&MakeVariableCommand);  // 12 "<var>"   OperationVariableCommand
  commandFactoriesA.push_back(NotYetBuilt());         // 13 "<bgm>"   BGMCommand
  commandFactoriesA.push_back(NotYetBuilt());         // 14 "<snd>"   SoundCommand
  commandFactoriesA.push_back(NotYetBuilt());         // 15 "<title>" ReturnTitleCommand
  commandFactoriesA.push_back(&MakePictureCommand);   // 16 "<pct>"   PictureCommand
  commandFactoriesA.push_back(&MakeStringCommand);    // 17 "<str>"   StringCommand
}

void RegisterCommandFactoriesB() {
  commandFactoriesB.clear();
  commandFactoriesB.push_back(NotYetBuilt());  //  1 "<mark>"          AutoSkipMarkerCommand
  commandFactoriesB.push_back(&MakeNyouiStatusIsDrawCommand);  //  2 "<nyost_draw>"    NyouiStatusIsDrawCommand
  commandFactoriesB.push_back(&MakeNyouiStatusNyouiCommand);  //  3 "<nyost_nyoui>"   NyouiStatusNyouiCommand
  commandFactoriesB.push_back(&MakeNyouiStatusNyoAnimetionCommand);  //  4 "<nyost_anist>"   NyouiStatusNyoAnimetionCommand
  commandFactoriesB.push_back(&MakeNyouiStatusInformationCommand);  //  5 "<nyost_info>"    NyouiStatusInformationCommand
  commandFactoriesB.push_back(&MakeNyouiStatusTimeCommand);  //  6 "<nyost_time>"    NyouiStatusTimeCommand
  commandFactoriesB.push_back(&MakeBenniStatusIsDrawCommand);  //  7 "<benst_draw>"    BenniStatusIsDrawCommand
  commandFactoriesB.push_back(&MakeBenniStatusBenniCommand);  //  8 "<benst_benni>"   BenniStatusBenniCommand
  commandFactoriesB.push_back(&MakeBenniStatusUnchiAnimetionCommand);  //  9 "<benst_anist>"   BenniStatusUnchiAnimetionCommand
  commandFactoriesB.push_back(&MakeBenniStatusInformationCommand);  // 10 "<benst_info>"    BenniStatusInformationCommand
  commandFactoriesB.push_back(&MakeBenniStatusTimeCommand);  // 11 "<benst_time>"    BenniStatusTimeCommand
  commandFactoriesB.push_back(&MakeBenniStatusUnchiVolumeCommand);  // 12 "<benst_benvol>"  BenniStatusUnchiVolumeCommand
  commandFactoriesB.push_back(NotYetBuilt());  // 13 "<elp>"           TimeElapsedEffectCommand
  commandFactoriesB.push_back(NotYetBuilt());  // 14 "<unlock_img>"    UnlockImageCommand
  commandFactoriesB.push_back(NotYetBuilt());  // 15 "<exchrw>"        ExCharaMessageCommand
}

// The two factory tables, in the order in which every script line is offered
// to them. The order matters: a line that two factories take yields both
// commands, table A's first.
#include "field/StatusCommands.h"
#include "script/Command.h"
#include "script/Condition.h"
#include "script/MessageCommands.h"
#include "script/ObjectCommands.h"
#include "script/PictureLayers.h"
#include "script/ProgressCommands.h"
#include "script/ScreenCommands.h"
#include "script/SoundEffects.h"

void RegisterCommandFactoriesA() {
  commandFactoriesA.clear();
  commandFactoriesA.push_back(&MakeMoveCommand);                       //  1 "<mv>"    MoveCommand
  commandFactoriesA.push_back(&MakeMapMoveCommand);                    //  2 "<mpmv>"  MapMoveCommand
  commandFactoriesA.push_back(&MakeChangeObjectChipCommand);           //  3 "<cgoc>"  ChangeObjectChipCommand
  commandFactoriesA.push_back(&MakeChangeObjectSpeedCommand);          //  4 "<cgos>"  ChangeObjectSpeedCommand
  commandFactoriesA.push_back(&MakeChangeObjectStandbyMotionCommand);  //  5 "<cgsm>"  ChangeObjectStandbyMotionCommand
  commandFactoriesA.push_back(&MakeChangeMainObjectIDCommand);         //  6 "<cgmo>"  ChangeMainObjectIDCommand
  commandFactoriesA.push_back(&MakeChangeMapChipCommand);              //  7 "<cgmc>"  ChangeMapChipCommand
  commandFactoriesA.push_back(&MakeCharaMessageCommand);               //  8 "<chrw>"  CharaMessageCommand
  commandFactoriesA.push_back(&MakeSystemMessageCommand);              //  9 "<sysw>"  SystemMessageCommand
  commandFactoriesA.push_back(&MakeTransitionCommand);                 // 10 "<trns>"  TransitionCommand
  commandFactoriesA.push_back(&MakeFlashEffectCommand);                // 11 "<flsh>"  FlashEffectCommand
  commandFactoriesA.push_back(&MakeVariableCommand);                   // 12 "<var>"   OperationVariableCommand
  commandFactoriesA.push_back(&MakeBGMCommand);                        // 13 "<bgm>"   BGMCommand
  commandFactoriesA.push_back(&MakeSoundCommand);                      // 14 "<snd>"   SoundCommand
  commandFactoriesA.push_back(&MakeReturnTitleCommand);                // 15 "<title>" ReturnTitleCommand
  commandFactoriesA.push_back(&MakePictureCommand);                    // 16 "<pct>"   PictureCommand
  commandFactoriesA.push_back(&MakeStringCommand);                     // 17 "<str>"   StringCommand
}

void RegisterCommandFactoriesB() {
  commandFactoriesB.clear();
  commandFactoriesB.push_back(&MakeAutoSkipMarkerCommand);     //  1 "<mark>"        AutoSkipMarkerCommand
  commandFactoriesB.push_back(&MakeNyouiStatusIsDrawCommand);  //  2 "<nyost_draw>"  NyouiStatusIsDrawCommand
  commandFactoriesB.push_back(&MakeNyouiStatusNyouiCommand);   //  3 "<nyost_nyoui>" NyouiStatusNyouiCommand
  commandFactoriesB.push_back(
      &MakeNyouiStatusNyoAnimetionCommand);                         //  4 "<nyost_anist>" NyouiStatusNyoAnimetionCommand
  commandFactoriesB.push_back(&MakeNyouiStatusInformationCommand);  //  5 "<nyost_info>"  NyouiStatusInformationCommand
  commandFactoriesB.push_back(&MakeNyouiStatusTimeCommand);         //  6 "<nyost_time>"  NyouiStatusTimeCommand
  commandFactoriesB.push_back(&MakeBenniStatusIsDrawCommand);       //  7 "<benst_draw>"  BenniStatusIsDrawCommand
  commandFactoriesB.push_back(&MakeBenniStatusBenniCommand);        //  8 "<benst_benni>" BenniStatusBenniCommand
  commandFactoriesB.push_back(
      &MakeBenniStatusUnchiAnimetionCommand);  //  9 "<benst_anist>" BenniStatusUnchiAnimetionCommand
  commandFactoriesB.push_back(&MakeBenniStatusInformationCommand);  // 10 "<benst_info>"  BenniStatusInformationCommand
  commandFactoriesB.push_back(&MakeBenniStatusTimeCommand);         // 11 "<benst_time>"  BenniStatusTimeCommand
  commandFactoriesB.push_back(&MakeBenniStatusUnchiVolumeCommand);  // 12 "<benst_benvol>" BenniStatusUnchiVolumeCommand
  commandFactoriesB.push_back(&MakeTimeElapsedEffectCommand);       // 13 "<elp>"         TimeElapsedEffectCommand
  commandFactoriesB.push_back(&MakeUnlockImageCommand);             // 14 "<unlock_img>"  UnlockImageCommand
  commandFactoriesB.push_back(&MakeExCharaMessageCommand);          // 15 "<exchrw>"      ExCharaMessageCommand
}

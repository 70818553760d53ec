#include "shell/StartUp.h"

#include "script/Command.h"
#include "shell/TitleState.h"

void RegisterScriptCommands() {
  RegisterCommandFactoriesA();
  RegisterCommandFactoriesB();
}

std::unique_ptr<StateBase> MakeTitleState() { return CreateTitleState(); }

#include "shell/StartUp.h"

#include "shell/TitleState.h"

void RegisterScriptCommands() {}

std::unique_ptr<StateBase> MakeTitleState() { return CreateTitleState(); }

#include "shell/StartUp.h"

void RegisterScriptCommands() {}

std::unique_ptr<StateBase> MakeTitleState() { return nullptr; }

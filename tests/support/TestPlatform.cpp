#include "TestPlatform.h"

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/ScriptState.h"

void ResetProgramState() {
  ResetScriptState();
}

HeadlessPlatformGuard::HeadlessPlatformGuard() {
  headless::Enable(true);
  InitPlatform();
  ResetProgramState();
}

HeadlessPlatformGuard::~HeadlessPlatformGuard() {
  ResetProgramState();
  ShutdownPlatform();
}

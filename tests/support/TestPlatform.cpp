#include "TestPlatform.h"

#include "platform/Headless.h"
#include "platform/Platform.h"

void ResetProgramState() {}

HeadlessPlatformGuard::HeadlessPlatformGuard() {
  headless::Enable(true);
  InitPlatform();
  ResetProgramState();
}

HeadlessPlatformGuard::~HeadlessPlatformGuard() {
  ResetProgramState();
  ShutdownPlatform();
}

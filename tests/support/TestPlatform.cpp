#include "support/TestPlatform.h"

#include "platform/Headless.h"
#include "platform/Platform.h"

HeadlessPlatformGuard::HeadlessPlatformGuard() {
  headless::Enable(true);
  InitPlatform();
  ResetProgramState();
}

HeadlessPlatformGuard::~HeadlessPlatformGuard() {
  ResetProgramState();
  ShutdownPlatform();
}

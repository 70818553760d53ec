/*
 * Starts the platform in headless mode with a fresh program state for one test, then resets and
 * shuts it down afterwards.
 */
#include "support/TestPlatform.h"

#include "platform/Headless.h"
#include "platform/Platform.h"

namespace qvtest {

HeadlessPlatformGuard::HeadlessPlatformGuard() {
  headless::Enable(true);
  InitPlatform();
  ResetProgramState();
}

HeadlessPlatformGuard::~HeadlessPlatformGuard() {
  ResetProgramState();
  ShutdownPlatform();
}

}  // namespace qvtest

/*
 * Enables headless mode before starting the platform, which the destructor shuts down again.
 */
#include "support/HeadlessPlatform.h"

#include "platform/Headless.h"
#include "platform/Platform.h"

namespace qvtest {

HeadlessPlatform::HeadlessPlatform() {
  headless::Enable(true);
  InitPlatform();
}

HeadlessPlatform::~HeadlessPlatform() { ShutdownPlatform(); }

}  // namespace qvtest

// The headless platform alone, for the platform's own tests: enables the
// headless mode and starts the platform, and shuts it down at the end. Tests
// of the layers above use qvtest::HeadlessPlatformGuard (support/TestPlatform.h),
// which also resets the program-wide objects.
#pragma once

namespace qvtest {

class HeadlessPlatform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform();
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;
};

}  // namespace qvtest

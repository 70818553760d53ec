// Start-up from a folder without the viewer's data: a message that names the
// folder looked in, a non-zero result, and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/ProgramState.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "shell/StartUp.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace fs = std::filesystem;

namespace {

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(scratch.Path());
    quitRequested = 0;
  }
  void TearDown() override {
    fs::current_path(previous);
    quitRequested = 0;
  }
  qvtest::Scratch scratch{"qv_datafolder"};
  fs::path previous;
};

TEST_F(DataFolder, StartedElsewhereTheProgramSaysWhereItLookedAndEndsWritingNothing) {
  struct Case {
    const char* name;
    const char* made;     // folder made before the start ("" for none)
    const char* missing;  // the folder the message names
  };
  const Case cases[] = {
      {"no Data at all", "", "\"Data\""},
      {"Data without its system files", "Data/SaveData", "\"Data/SystemFiles\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("Data");
    if (*c.made) fs::create_directories(c.made);
    qvtest::HeadlessPlatformGuard platform;
    // Without the check the program would run on; this ends it after start-up.
    headless::RequestClose();
    EXPECT_NE(RunProgram(), 0);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const std::string& message = headless::MessageBoxes()[0];
    EXPECT_NE(message.find(c.missing), std::string::npos) << message;
    EXPECT_NE(message.find(fs::current_path().string()), std::string::npos) << message;
    EXPECT_EQ(headless::PresentCount(), 0);
    EXPECT_FALSE(fs::exists("Data/SaveData/savedata.dat"));
  }
}

TEST_F(DataFolder, TheFoldersAreFoundInAnyCaseOfLetters) {
  fs::create_directories("data/systemfiles");
  qvtest::HeadlessPlatformGuard platform;
  EXPECT_TRUE(FindDataFolder());
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

}  // namespace

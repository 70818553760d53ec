// Start-up and its data tree: from a folder without the viewer's data, a
// message that names the folder looked in, a non-zero result, and nothing
// written; a tree that ships its system files as an archive starts, and the
// fonts are read from whatever an open of their paths serves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fileaccess/ArchiveAccess.h"
#include "framework/Fonts.h"
#include "framework/ProgramState.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "shell/StartUp.h"
#include "support/DxaPacker.h"
#include "support/FontFiles.h"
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
    const char* file;     // a file written there before the start ("" for none)
    const char* missing;  // what the message names
  };
  const Case cases[] = {
      {"no Data at all", "", "", "\"Data\" folder"},
      {"Data without its system files", "Data/SaveData", "", "\"Data/SystemFiles\" folder"},
      {"an archive of the system files that is none", "Data/SaveData", "Data/SystemFiles.DXA",
       "\"Data/SystemFiles\" folder"},
      {"system files without the logo", "Data/SystemFiles/BGM", "Data/SystemFiles/Title.png",
       "\"Data/SystemFiles/logo.png\" file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("Data");
    if (*c.made) fs::create_directories(c.made);
    if (*c.file) qvtest::WriteBytes(c.file, "not what it is named");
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
  qvtest::WriteBytes("data/systemfiles/logo.png", "a picture");
  qvtest::HeadlessPlatformGuard platform;
  EXPECT_TRUE(FindDataFolder());
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

// The repository's system files packed into "Data/SystemFiles.DXA", which
// stands in place of the folder: the pictures and sounds compressed, the
// fonts stored as they are.
TEST_F(DataFolder, ATreeWithItsSystemFilesInAnArchiveStarts) {
  qvtest::dxapack::Options options;
  options.keyString = QUILLVARN_ARCHIVE_KEY;
  ASSERT_TRUE(qvtest::dxapack::PackDirectory(
      (previous / "Data/SystemFiles").string(), "Data/SystemFiles.DXA", options, [](const std::string& path) {
        return path.starts_with("Resource/") ? qvtest::dxapack::Storage::Raw : qvtest::dxapack::Storage::Lz;
      }));
  fs::create_directories("Data/SaveData");
  ASSERT_FALSE(fs::exists("Data/SystemFiles"));
  const bool fonts =
      fs::exists(previous / qvtest::kDataProportionalFont) && fs::exists(previous / qvtest::kDataMonospacedFont);

  qvtest::HeadlessPlatformGuard platform;
  // Start-up sets the key before anything opens the archive, which keeps the
  // key it is opened with: none is set before it here.
  SetArchiveKey(nullptr);
  // Ends the program after start-up, at its first frame.
  headless::RequestClose();
  EXPECT_EQ(RunProgram(), 0);
  // The fonts are read from the archive too: no message at all when they are
  // installed in the repository.
  for (const std::string& message : headless::MessageBoxes()) {
    EXPECT_EQ(message.find("cannot start"), std::string::npos) << message;
    if (fonts) ADD_FAILURE() << message;
  }
  EXPECT_EQ(headless::PresentCount(), 1);
  EXPECT_TRUE(fs::exists("Data/SaveData/savedata.dat"));  // made by start-up
}

// A font whose archived copy is compressed and damaged (its stream's header
// whole, the data after it broken) does not open from the archive: the open
// reads the good copy on the disk, and the size start-up reads is that copy's,
// so the face is installed.
TEST_F(DataFolder, ADamagedArchivedFontWithAGoodDiskCopyIsInstalled) {
  const fs::path resource = previous / "Data/SystemFiles/Resource";
  const std::string names[2] = {"mplus-1p-medium.ttf", "mplus-1m-medium.ttf"};
  std::vector<qvtest::dxapack::Entry> archived;
  for (const std::string& name : names) {
    if (!fs::exists(resource / name)) GTEST_SKIP() << "the system font files are not installed";
    fs::create_directories("Data/SystemFiles/Resource");
    fs::copy_file(resource / name, "Data/SystemFiles/Resource/" + name);
    // The archived font's recorded size differs from the disk copy's.
    const std::string older(static_cast<std::size_t>(fs::file_size(resource / name)) + 4096, 'f');
    archived.push_back({"Resource/" + name, older, qvtest::dxapack::Storage::Lz});
  }
  qvtest::dxapack::Options options;
  options.keyString = QUILLVARN_ARCHIVE_KEY;
  options.editLzStream = [](const std::string&, std::string& lz) {
    std::fill(lz.begin() + 9, lz.end(), lz[8] == 'x' ? 'y' : 'x');  // literals only: too few bytes
  };
  ASSERT_TRUE(qvtest::dxapack::PackToFile(archived, options, "Data/SystemFiles.DXA"));

  qvtest::HeadlessPlatformGuard platform;
  SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
  InstallSystemFonts();
  EXPECT_TRUE(headless::MessageBoxes().empty());
  CreateFonts();
  EXPECT_GT(fontHandles[kFont16], 0);
  EXPECT_NE(headless::PathOf(fontHandles[kFont16]), headless::PathOf(fontHandles[kFontMono18]));
  ReleaseFonts();
}

}  // namespace

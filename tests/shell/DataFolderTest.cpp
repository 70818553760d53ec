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

// Each refusal names what is missing and gives the advice that fits what
// the folder holds: only a folder without the viewer's data is told to start
// elsewhere; an archive of the system files that does not serve the logo is
// named as the cause.
TEST_F(DataFolder, StartedElsewhereTheProgramSaysWhereItLookedAndEndsWritingNothing) {
  enum Archive { kNoArchive, kNotAnArchive, kWithoutTheLogo, kOtherKey };
  struct Case {
    const char* name;
    const char* made;     // folder made before the start ("" for none)
    const char* file;     // a file written there before the start ("" for none)
    Archive archive;      // "Data/SystemFiles.DXA"
    const char* missing;  // what the message names
    const char* advice;   // what it tells the user to do
  };
  const char* const elsewhere = "Start Quillvarn from the folder that holds its \"Data\" folder.";
  const char* const damaged =
      "The archive \"Data/SystemFiles.DXA\" there does not hold it: the archive is damaged or incomplete, or was "
      "packed with another key. Put a whole copy of Quillvarn's \"Data/SystemFiles.DXA\" in its place.";
  const Case cases[] = {
      {"no Data at all", "", "", kNoArchive, "\"Data\" folder", elsewhere},
      {"Data without its system files", "Data/SaveData", "", kNoArchive, "\"Data/SystemFiles\" folder",
       "The \"Data\" folder there holds no system files (neither \"Data/SystemFiles\" nor "
       "\"Data/SystemFiles.DXA\"): start Quillvarn from the folder that holds its own \"Data\" folder, or put its "
       "system files back."},
      {"an archive of the system files that is none", "Data/SaveData", "", kNotAnArchive,
       "\"Data/SystemFiles/logo.png\" file", damaged},
      {"an archive of the system files without the logo", "Data/SaveData", "", kWithoutTheLogo,
       "\"Data/SystemFiles/logo.png\" file", damaged},
      {"an archive packed with another key", "Data/SaveData", "", kOtherKey, "\"Data/SystemFiles/logo.png\" file",
       damaged},
      {"an archive and a folder, neither with the logo", "Data/SystemFiles/BGM", "Data/SystemFiles/Title.png",
       kWithoutTheLogo, "\"Data/SystemFiles/logo.png\" file",
       "The archive \"Data/SystemFiles.DXA\" there does not hold it, nor does the folder \"Data/SystemFiles\": the "
       "archive is damaged or incomplete"},
      {"system files without the logo", "Data/SystemFiles/BGM", "Data/SystemFiles/Title.png", kNoArchive,
       "\"Data/SystemFiles/logo.png\" file",
       "The system files in \"Data/SystemFiles\" there are incomplete: put a whole copy of Quillvarn's "
       "\"Data/SystemFiles\" folder in its place."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("Data");
    if (*c.made) fs::create_directories(c.made);
    if (*c.file) qvtest::WriteBytes(c.file, "not what it is named");
    if (c.archive == kNotAnArchive) qvtest::WriteBytes("Data/SystemFiles.DXA", "not what it is named");
    if (c.archive == kWithoutTheLogo || c.archive == kOtherKey) {
      qvtest::dxapack::Options options;
      options.keyString = c.archive == kOtherKey ? "another key" : QUILLVARN_ARCHIVE_KEY;
      const std::vector<qvtest::dxapack::Entry> entries = {{"Title.png", "a picture", qvtest::dxapack::Storage::Raw},
                                                           {"logo.png", "a picture", qvtest::dxapack::Storage::Raw}};
      // The archive with the other key holds the logo, which it cannot serve.
      ASSERT_TRUE(qvtest::dxapack::PackToFile(
          c.archive == kOtherKey ? entries : std::vector<qvtest::dxapack::Entry>{entries[0]}, options,
          "Data/SystemFiles.DXA"));
    }
    qvtest::HeadlessPlatformGuard platform;
    // Without the check the program would run on; this ends it after start-up.
    headless::RequestClose();
    EXPECT_NE(RunProgram(), 0);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    const std::string& message = headless::MessageBoxes()[0];
    EXPECT_NE(message.find("found no " + std::string(c.missing) + " in\n" + fs::current_path().string() + "\n"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(c.advice), std::string::npos) << message;
    // Only where the viewer's data is not there at all is the user sent
    // elsewhere.
    if (c.advice != elsewhere) {
      EXPECT_EQ(message.find(elsewhere), std::string::npos) << message;
    }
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

// The world of the screen tests: the headless platform with the program-wide
// objects reset, a scratch working directory whose Data/SystemFiles is the
// repository's own (so the screens load their real images and sounds) while
// Data/ScenarioData and Data/SaveData are the test's, fonts made and the
// button sounds loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fileaccess/ArchiveAccess.h"
#include "framework/Fonts.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "support/Draws.h"
#include "support/FontFiles.h"
#include "support/Frames.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace qvtest {

class ScreenWorld {
 public:
  ScreenWorld() {
    namespace fs = std::filesystem;
    root_ = fs::current_path();
    dir_ = scratch_.Path();
    fs::create_directories(dir_ / "Data/ScenarioData");
    fs::create_directories(dir_ / "Data/SaveData");
    fs::create_directory_symlink(root_ / "Data/SystemFiles", dir_ / "Data/SystemFiles");
    fs::current_path(dir_);
    SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
    ResetProgramState();
    InstallFonts();
    CreateFonts();
    LoadButtonSounds();
    headless::ClearDraws();
    headless::ClearSounds();
  }
  ~ScreenWorld() {
    ResetProgramState();
    ResetFonts();
    std::filesystem::current_path(root_);
  }
  ScreenWorld(const ScreenWorld&) = delete;
  ScreenWorld& operator=(const ScreenWorld&) = delete;

  std::string Path(const std::string& rel) const { return (dir_ / rel).string(); }

  // A text file as scenario authors write them: UTF-8 with CR LF line ends.
  void WriteText(const std::string& rel, const std::vector<std::string>& lines) const { scratch_.Write(rel, lines); }
  void WriteBytes(const std::string& rel, const std::string& bytes) const { scratch_.WriteRaw(rel, bytes); }
  // A PNG of one colour (0xAARRGGBB).
  void WritePng(const std::string& rel, int w, int h, std::uint32_t argb) const { scratch_.WritePng(rel, w, h, argb); }

  // A scenario folder under Data/ScenarioData: the folder <name> and, beside
  // it, the entry <name>.txt that the listing turns into that folder (an entry
  // less its last four characters names the folder).
  void AddScenario(const std::string& name, const std::vector<std::string>& infoLines) const {
    WriteText("Data/ScenarioData/" + name + "/ScenarioInfo.txt", infoLines);
    WriteBytes("Data/ScenarioData/" + name + ".txt", "");
  }

 private:
  HeadlessPlatformGuard platform_;
  Scratch scratch_{"qv_screens"};  // removed after the working directory is restored
  std::filesystem::path root_, dir_;
};

}  // namespace qvtest

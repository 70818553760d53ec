// Helpers of the screen tests: a scratch working directory whose
// Data/SystemFiles is the repository's own (so the screens load their real
// images and sounds) while Data/ScenarioData and Data/SaveData are the test's,
// the program-wide objects reset, fonts made, and frames run with key presses.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "fileaccess/ArchiveAccess.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "framework/Fonts.h"
#include "shell/GalleryState.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "shell/SectionGraph.h"
#include "shell/SituationState.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "support/FontFiles.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace screentest {

namespace fs = std::filesystem;

inline bool InstallFonts() {
  return qvtest::InstallFontFiles({qvtest::kPackagedProportionalFont, qvtest::kPackagedMonospacedFont});
}

// The headless platform, a scratch working directory, fonts and button sounds.
class ScreenWorld {
 public:
  ScreenWorld() {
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
    fs::current_path(root_);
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
  qvtest::Scratch scratch_{"qv_screens"};  // removed after the working directory is restored
  fs::path root_, dir_;
};

// One frame as the loop runs a state; returns the key it answers.
inline int RunFrame(StateBase& s) {
  s.Update();
  s.Draw();
  s.PostDraw();
  s.EndFrame();
  return s.NextState();
}

// The keyboard of one frame: the given keys pressed afresh (their latches set
// as if they had been seen up before), every other key up.
inline void Press(std::initializer_list<int> keys) {
  for (int i = 0; i < kKeyCount; ++i) keyState[i] = 0;
  for (int k : keys) {
    keyState[k] = 1;
    keyLatch[k] = 1;
  }
}
inline void ReleaseKeys() {
  for (int i = 0; i < kKeyCount; ++i) keyState[i] = 0;
}

// Runs frames with no key down until the state answers something else than
// `stay` or `limit` frames have run; returns the frames run.
inline int RunUntilLeaves(StateBase& s, int stay, int limit, int* answered = nullptr) {
  ReleaseKeys();
  for (int n = 1; n <= limit; ++n) {
    int key = RunFrame(s);
    if (key != stay) {
      if (answered) *answered = key;
      return n;
    }
  }
  return limit;
}

// Sounds started since the last ClearSounds, in order.
inline std::vector<int> StartedSounds() {
  std::vector<int> out;
  for (const auto& r : headless::Sounds())
    if (r.kind == headless::SoundRecord::Start) out.push_back(r.handle);
  return out;
}

// The draw records of the last frame's image draws of one handle.
inline std::vector<headless::DrawRecord> DrawsOf(int handle) {
  std::vector<headless::DrawRecord> out;
  for (const auto& d : headless::Draws())
    if ((d.kind == headless::DrawRecord::Image || d.kind == headless::DrawRecord::Stretched) && d.handle == handle)
      out.push_back(d);
  return out;
}
inline const headless::DrawRecord* TextDraw(const std::string& text) {
  const auto& draws = headless::Draws();
  for (auto it = draws.rbegin(); it != draws.rend(); ++it)
    if (it->kind == headless::DrawRecord::Text && it->text == text) return &*it;
  return nullptr;
}

}  // namespace screentest

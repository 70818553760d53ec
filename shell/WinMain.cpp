// The program's entry: start-up in a fixed order, then the frame loop.
#include <cstdint>
#include <memory>
#include <vector>

#include "field/FieldManager.h"
#include "field/WorldGlobals.h"
#include "fileaccess/ArchiveAccess.h"
#include "fileaccess/FileAccess.h"
#include "framework/Fonts.h"
#include "framework/Music.h"
#include "framework/SaveData.h"
#include "framework/UiSounds.h"
#include "platform/Platform.h"
#include "shell/FrameLoop.h"
#include "shell/GameState.h"
#include "shell/LogoState.h"
#include "shell/ScreenGlobals.h"
#include "shell/StartUp.h"

namespace {
const char* const kFontPaths[2] = {"Data/SystemFiles/Resource/mplus-1p-medium.ttf",
                                   "Data/SystemFiles/Resource/mplus-1m-medium.ttf"};
}  // namespace

void InstallSystemFonts() {
  std::int64_t sizes[2];
  FileHandle handles[2];
  std::vector<unsigned char> buffers[2];
  for (int i = 0; i < 2; ++i) sizes[i] = QueryFileSize(kFontPaths[i]);
  for (int i = 0; i < 2; ++i) handles[i] = OpenFileHandle(kFontPaths[i], 0);
  bool read[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    // A font file larger than the reader's int count cannot be a font we ship.
    if (handles[i] == 0 || sizes[i] <= 0 || sizes[i] > (1 << 30)) continue;
    buffers[i].resize(static_cast<std::size_t>(sizes[i]));
    read[i] = ReadFileBytes(buffers[i].data(), static_cast<int>(sizes[i]), handles[i]) == sizes[i];
  }
  for (FileHandle h : handles)
    if (h != 0) CloseFileHandle(h);

  // The second file is installed only after the first; a file that did not
  // read whole is not installed, but does not keep the other from it.
  bool first = read[0] && InstallFontFromMemory(buffers[0].data(), buffers[0].size()) > 0;
  bool second = first && read[1] && InstallFontFromMemory(buffers[1].data(), buffers[1].size()) > 0;
  if (!second) ShowMessageBox("フォント読込失敗", "エラー");
}

int WinMain() {
  int result = RunProgram();
  // Every way out of RunProgram has ended the program already; whatever way
  // is added to it later, nothing it made outlives the platform.
  EndProgram();
  return result;
}

void EndProgram() {
  ReleaseFonts();
  ResetWorld();
  ResetScreenGlobals();
  ShutdownPlatform();
}

int RunProgram() {
  IgnoreFileSizeLimitSignal();
  SetLogEnabled(0);
  SetWindowedMode(1);
  SetRunInBackground(1);
  if (InitPlatform() == -1) return -1;
  ResetProgramState();
  // Before the first read: an archive keeps the key it was opened with, and
  // the data check below may open one.
  SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
  // Started from a folder without the viewer's data it would show an empty
  // window: it says where it looked and ends instead, writing nothing.
  if (!FindDataFolder()) {
    EndProgram();
    return -1;
  }

  SelectDrawTarget(BackBuffer);
  SetWindowTitle("Quillvarn");
  ApplyWindowIcon(111);

  InstallSystemFonts();
  RegisterScriptCommands();
  LoadTitleMusic();
  LoadOrCreateSaveData();
  LoadButtonSounds();
  CreateFonts();
  PrepareFieldManager();

  StateTable top;
  top.Add(statekey::Logo, std::make_unique<mStateLogo>(LoadImageFile(kLogoImagePath)));
  if (auto title = MakeTitleState()) top.Add(statekey::Title, std::move(title));
  top.Add(statekey::Game, std::make_unique<mStateGame>());

  FrameLoop loop(top, top.Find(statekey::Logo));
  return loop.Run();
}

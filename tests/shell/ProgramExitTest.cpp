// The ways out of the program while a picture of the scenario's list is still
// being read (its file open), another waits with a decoder and the title
// music sounds on the mixer's thread. Each runs in a child process that ends
// through exit(), as the program does when main returns, so that every static
// destructor runs after the way out; the child must end with the program's
// exit code, not a signal or a sanitizer's report.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <spawn.h>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "fileaccess/ArchiveAccess.h"
#include "fileaccess/FileAccess.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/services/KitServices.h"
#include "script/PictureLayers.h"
#include "shell/FrameLoop.h"
#include "shell/ScreenGlobals.h"
#include "shell/StartUp.h"
#include "support/Scratch.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kWayVariable = "QUILLVARN_EXIT_WAY";
constexpr const char* kFolderVariable = "QUILLVARN_EXIT_FOLDER";
// Exit codes of a child whose fixture did not hold (the fault was not set up).
constexpr int kNoFileOpenAtLoad = 90, kNoFileOpenAtExit = 91, kLoopDidNotEnd = 92;

constexpr const char* kPictureFolder = "Data/ScenarioData/Big/Picture/";

// Starts this test binary again to run only the child below, in `folder`, for
// one way out; its exit code, or 128 + the signal that ended it.
int RunChild(const std::string& way, const std::string& folder) {
  std::string self(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return -1;
  self.resize(static_cast<std::size_t>(n));
  std::string filter = "--gtest_filter=ProgramExitChild.WayOut";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kWayVariable) + "=" + way);
  env.push_back(std::string(kFolderVariable) + "=" + folder);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A top-level state that takes its way out in its second frame, and checks
// that the large picture's file is open then.
struct Leaving : StateBase {
  explicit Leaving(std::function<void()> leave) : leave(std::move(leave)) {}
  void Update() override {
    if (++frames != 2) return;
    if (LiveHandleCount(FileHandleType) < 1) _exit(kNoFileOpenAtExit);
    leave();
  }
  void Draw() override {}
  void PostDraw() override {}
  int NextState() override { return 2000; }
  void EndFrame() override {}
  void OnEnter() override {}
  std::function<void()> leave;
  int frames = 0;
};

// The child: start-up as the program's, the picture list read, then the way
// out named in the environment, and exit() with the loop's result.
TEST(ProgramExitChild, WayOut) {
  const char* wayText = std::getenv(kWayVariable);
  if (!wayText) GTEST_SKIP() << "only run by the exit tests";
  const std::string way = wayText;
  fs::current_path(std::getenv(kFolderVariable));
  headless::Enable(true);
  // Started from a folder without the viewer's data.
  if (way == "refused") std::exit(WinMain());

  InitPlatform();
  ResetProgramState();
  SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
  LoadTitleMusic();
  systemBgm.Play(0);
  LoadButtonSounds();
  PrepareFieldManager();
  // The list's files are read from the start of the frames, in its order: the
  // small picture is read whole and goes to a decoder, which holds it; the
  // large one's file stays open, read a piece each frame.
  headless::HoldImageDecodes(true);
  LoadPictureList(std::string(kPictureFolder) + "PictureList.txt", kPictureFolder);
  ClearDrawTarget(nullptr);  // a frame's reading
  if (LiveHandleCount(FileHandleType) < 1) _exit(kNoFileOpenAtLoad);
  // No way out at all: the program's objects are left to the static
  // destructors.
  if (way == "none") std::exit(0);

  StateTable top;
  auto state = std::make_unique<Leaving>([way] {
    if (way == "close") headless::RequestClose();
    if (way == "quit") quitRequested = 1;
  });
  Leaving* first = state.get();
  top.Add(2000, std::move(state));
  FrameLoop loop(top, first);
  const int result = loop.Run();
  if (first->frames > 3) _exit(kLoopDidNotEnd);
  std::exit(result);
}

class ProgramExit : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path root = fs::current_path();  // the repository: its system files
    fs::create_directories(scratch.File("Data/SaveData"));
    fs::create_directories(scratch.File(kPictureFolder));
    fs::create_directory_symlink(root / "Data/SystemFiles", scratch.File("Data/SystemFiles"));
    // Several megabytes that hardly compress: read over many frames.
    ASSERT_TRUE(qvtest::WritePng(scratch.File(std::string(kPictureFolder) + "big.png"), 1024, 768, [](int x, int y) {
      std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u;
      v ^= v >> 15;
      v *= 2654435761u;
      return (v ^ (v >> 13)) | 0xFF000000u;
    }));
    scratch.WritePng(std::string(kPictureFolder) + "small.png", 64, 48);
    scratch.Write(std::string(kPictureFolder) + "PictureList.txt", {"2,small.png", "1,big.png"});
  }
  qvtest::Scratch scratch{"qv_exit"};
};

TEST_F(ProgramExit, EveryWayOutEndsWithItsCodeWhileAPictureIsRead) {
  struct Case {
    const char* way;
    int code;
    bool saves;  // the quit from the title saves; a closed window does not
  };
  const std::string save = scratch.File("Data/SaveData/savedata.dat");
  for (const Case& c : {Case{"close", 0, false}, Case{"quit", 0, true}}) {
    SCOPED_TRACE(c.way);
    fs::remove(save);
    EXPECT_EQ(RunChild(c.way, scratch.Path()), c.code);
    EXPECT_EQ(fs::exists(save), c.saves);
  }
}

// Start-up's refusal keeps its code (-1 from main).
TEST_F(ProgramExit, StartedWithoutTheDataFolderEndsWithItsCode) {
  fs::create_directories(scratch.File("elsewhere"));
  EXPECT_EQ(RunChild("refused", scratch.File("elsewhere")), 255);
}

// Whatever the program-wide objects still hold when the static destructors
// run is released without touching what has been destroyed before them.
TEST_F(ProgramExit, StaticDestructorsReleaseAPictureStillBeingRead) { EXPECT_EQ(RunChild("none", scratch.Path()), 0); }

}  // namespace

// The real platform with a window, where a display is available (run under
// xvfb-run); skipped elsewhere. Also shows that a second start of the program
// fails while the first one runs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <thread>

#include "platform/Headless.h"
#include "platform/InstanceLock.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "support/FontFiles.h"
#include "support/Scratch.h"

extern char** environ;

namespace {

bool HaveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Starts this test binary again to run only the child test below; returns its
// exit code.
int RunChildStart() {
  std::string self(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return -1;
  self.resize(static_cast<std::size_t>(n));
  std::string filter = "--gtest_filter=RealPlatformChild.StartAndReport";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("QUILLVARN_PLATFORM_CHILD=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child side: a fresh start of the real platform, reported as the exit code.
TEST(RealPlatformChild, StartAndReport) {
  if (!std::getenv("QUILLVARN_PLATFORM_CHILD")) GTEST_SKIP() << "only run by the instance test";
  int result = InitPlatform();
  _exit(result == 0 ? 20 : 21);
}

class RealPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    headless::Enable(false);
    SetLogEnabled(0);
    SetWindowedMode(1);
    SetRunInBackground(1);
    if (InitPlatform() != 0) GTEST_SKIP() << "the real platform did not start (a viewer running?)";
    started_ = true;
  }
  void TearDown() override {
    if (started_) ShutdownPlatform();
    headless::Enable(true);
  }
  bool started_ = false;
};

TEST_F(RealPlatform, RunsFramesInAWindow) {
  EXPECT_EQ(SelectDrawTarget(BackBuffer), 0);
  EXPECT_EQ(SetWindowTitle("Quillvarn"), 0);
  ApplyWindowIcon(111);  // the icon file may not be there in every checkout
  unsigned char keys[256];
  int before = MillisecondClock();
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(ReadKeyboardState(keys), 0);
    ASSERT_EQ(ClearDrawTarget(nullptr), 0);
    Sleep(5);
    ASSERT_EQ(PresentFrame(), 0);
  }
  EXPECT_GE(MillisecondClock() - before, 25);
  EXPECT_EQ(keys[key::Escape], 0);
}

TEST_F(RealPlatform, SoundsPlayHaltAndResume) {
  // With no sound card the mixer plays silently; the calls behave the same.
  qvtest::Scratch dir;
  std::string wav = dir.File("tone.wav");
  ASSERT_TRUE(qvtest::WriteBytes(wav, qvtest::SquareWavBytes(3000)));
  SoundHandle s = LoadSoundFile(wav.c_str(), 3, -1);
  ASSERT_GT(s, 0);
  EXPECT_EQ(SetSoundVolume(128, s), 0);
  EXPECT_EQ(StartSound(s, PlayInBackground, 1), 0);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  StartSound(s, PlayInBackground, 1);  // overlapping play in the next buffer
  EXPECT_EQ(HaltSound(s), 0);
  EXPECT_EQ(IsSoundPlaying(s), 0);
  EXPECT_EQ(StartSound(s, PlayInBackground, 0), 0);
  EXPECT_EQ(IsSoundPlaying(s), 1);
  StartSound(s, PlayLooped, 1);
  EXPECT_EQ(ReleaseHandle(s), 0);
  EXPECT_EQ(IsSoundPlaying(s), -1);
  EXPECT_EQ(LoadSoundFile(dir.File("missing.wav").c_str(), 3, -1), -1);
}

TEST_F(RealPlatform, ASecondInstanceDoesNotStart) {
  EXPECT_EQ(RunChildStart(), 21);
  ShutdownPlatform();
  started_ = false;
  // Once the first has ended, the next start succeeds.
  EXPECT_EQ(RunChildStart(), 20);
}

// What a shell command prints, less its line end ("" when it fails).
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

// The name of the window that has the keyboard focus ("" for none).
std::string FocusedWindowName() { return Output("xdotool getwindowfocus getwindowname"); }

// How long a test waits for the X server and the other programs that take
// part (xdotool) before it calls the wait a fault. Only a fault ever waits
// that long: on a busy machine each of them may be held up for seconds.
constexpr auto kXPatience = std::chrono::seconds(30);

// Presses `scanCode`'s key with xdotool (through the X server, to whichever
// window has the focus) and runs frames until the viewer sees it down, for at
// most kXPatience; then lets it go. True when the viewer saw it.
bool KeyReachesTheViewer(const char* xdotoolKey, int scanCode) {
  unsigned char keys[256] = {};
  if (!RunCommand(std::string("xdotool keydown ") + xdotoolKey)) return false;
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + kXPatience;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    if (PumpMessages() != 0 || ReadKeyboardState(keys) != 0) break;
    seen = keys[scanCode] != 0;
    ClearDrawTarget(nullptr);
    PresentFrame();
    Sleep(16);
  }
  RunCommand(std::string("xdotool keyup ") + xdotoolKey);
  for (int frame = 0; frame < 10; ++frame) {
    PumpMessages();
    Sleep(10);
  }
  return seen;
}

TEST_F(RealPlatform, AfterAMessageBoxTheViewerHasTheKeyboardAgain) {
  // Under X with no window manager (as xvfb-run gives), the box takes the
  // focus to be dismissed by a key; once it is gone, keys must reach the
  // viewer again without a click.
  if (Output("command -v xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
  SetWindowTitle("Quillvarn");
  unsigned char keys[256];
  for (int frame = 0; frame < 5; ++frame) {
    PumpMessages();
    ReadKeyboardState(keys);
    ClearDrawTarget(nullptr);
    PresentFrame();
    Sleep(16);
  }
  ASSERT_TRUE(KeyReachesTheViewer("Right", key::Right)) << "keys do not reach the window even before the box";

  // A helper dismisses the box with Return once the box has the focus. Should
  // it never get it, the helper gives it the focus by name, and at last cuts
  // the box's connection, so that a fault fails the test instead of hanging it.
  // Both by the clock, not by a count of tries: each try runs xdotool, which
  // takes long on a busy machine.
  const std::string caption = "QuillvarnBox";
  std::atomic<bool> boxGone{false};
  std::thread dismiss([&] {
    const auto start = std::chrono::steady_clock::now();
    bool focusGiven = false, killed = false;
    while (!boxGone) {
      const auto waited = std::chrono::steady_clock::now() - start;
      if (FocusedWindowName() == caption) {
        RunCommand("xdotool key Return");
      } else if (!focusGiven && waited > kXPatience) {
        focusGiven = true;
        RunCommand("xdotool search --name '^" + caption + "$' windowfocus --sync");
      } else if (!killed && waited > 2 * kXPatience) {
        killed = true;
        RunCommand("xdotool search --name '^" + caption + "$' windowkill");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  ShowMessageBox("セーブデータ保存失敗", caption.c_str());
  boxGone = true;
  dismiss.join();

  // The box handed the focus back before it went; the server carries that
  // out in its own time, so the name is asked for until it is the viewer's.
  std::string focused = FocusedWindowName();
  for (const auto deadline = std::chrono::steady_clock::now() + kXPatience;
       focused != "Quillvarn" && std::chrono::steady_clock::now() < deadline; focused = FocusedWindowName())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(focused, "Quillvarn");
  EXPECT_TRUE(KeyReachesTheViewer("Left", key::Left));
  EXPECT_TRUE(KeyReachesTheViewer("Down", key::Down));
}

}  // namespace

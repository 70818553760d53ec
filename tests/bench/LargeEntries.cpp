// The sample scenario packed as RainyAfternoon.DXA, every file stored raw
// except one, replaced by a small LZ+Huffman stream that decodes to a large
// file; each archive played from the viewer's start through the title, the
// carousel and the situation screen to the episode's entry and 600 field
// frames, headless and unpaced, in a fresh process of its own (spawned, under
// a 6 GiB address-space limit and a 120 s alarm). Printed for each: how
// far it got, the whole run's wall time, its longest frame, and its peak
// resident size (from wait4). The unchanged sample is the first case; the
// last two, beyond the cases of the table, are files just within the bound
// of their kind.
//
// From the repository root (the sample's folder and the system files are
// read from there):
//   build-bench/tests/bench_LargeEntries [case ...]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Figures.h"
#include "field/FieldManager.h"
#include "fileaccess/ArchiveAccess.h"
#include "framework/Fonts.h"
#include "framework/Music.h"
#include "framework/SaveData.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "shell/FrameLoop.h"
#include "shell/GameState.h"
#include "shell/LogoState.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/ScreenGlobals.h"
#include "shell/SituationState.h"
#include "shell/CarouselState.h"
#include "shell/StartUp.h"
#include "shell/TitleState.h"
#include "support/DxaPacker.h"
#include "support/Scratch.h"

extern char** environ;

namespace fs = std::filesystem;
using qvtest::dxapack::Entry;
using qvtest::dxapack::Storage;

namespace {

constexpr const char* kSample = "scenarios/RainyAfternoon";
constexpr std::uint64_t kGiB = 1ull << 30, kMiB = 1ull << 20;

struct Case {
  const char* name;
  const char* what;
  const char* path;  // the file replaced, inside the scenario ("" none)
  // The replacement's LZ stream, made from the file's own bytes.
  std::string (*stream)(const std::string& original);
};

// The story's first scene with `<var>` commands after its [Processing] line,
// to `size` bytes in all.
std::string VarCommands(const std::string& original, std::uint64_t size) {
  const std::string mark = "[Processing]\r\n";
  const std::size_t at = original.find(mark);
  const std::size_t split = at == std::string::npos ? original.size() : at + mark.size();
  return qvtest::dxapack::LzOfRepeats(original.substr(0, split), "<var>,var9=0\r\n", size, original.substr(split));
}
std::string Zeros(std::uint64_t size) { return qvtest::dxapack::LzOfRepeats("", std::string(1, '\0'), size); }

const Case kCases[] = {
    {"sample", "the sample as it is", "", nullptr},
    {"script-var-1g", "the story script with <var> commands, 1 GiB", "SequenceFile/Scene00Cafe.txt",
     [](const std::string& o) { return VarCommands(o, kGiB); }},
    {"script-var-128m", "the same, 128 MiB", "SequenceFile/Scene00Cafe.txt",
     [](const std::string& o) { return VarCommands(o, 128 * kMiB); }},
    {"script-zeros-1g", "the story script as zeros, 1 GiB", "SequenceFile/Scene00Cafe.txt",
     [](const std::string&) { return Zeros(kGiB); }},
    {"picture-list-zeros-1g", "Picture/PictureList.txt as zeros, 1 GiB", "Picture/PictureList.txt",
     [](const std::string&) { return Zeros(kGiB); }},
    {"sprite-zeros-1g", "the heroine's sprite as zeros, 1 GiB", "Chara/Hina.png",
     [](const std::string&) { return Zeros(kGiB); }},
    {"music-zeros-1g", "the entry's music track as zeros, 1 GiB", "BGM/Komorebi.mp3",
     [](const std::string&) { return Zeros(kGiB); }},
    {"picture-zeros-1g", "a listed picture not shown at entry as zeros, 1 GiB", "Picture/Rainbow.png",
     [](const std::string&) { return Zeros(kGiB); }},
    {"info-lines-256m", "ScenarioInfo.txt with 256 MiB of short lines added", "ScenarioInfo.txt",
     [](const std::string& o) { return qvtest::dxapack::LzOfRepeats(o, "//\r\n", o.size() + 256 * kMiB); }},
    // Beyond the table: the worst a file just within its kind's bound can do.
    // The music track as zeros of the largest size any file may decode to.
    {"music-zeros-512m", "the entry's music track as zeros, 512 MiB", "BGM/Komorebi.mp3",
     [](const std::string&) { return Zeros(512 * kMiB); }},
    // A picture: a JPEG's start then zeros, whose markers are walked to its end.
    {"sprite-jpeg-zeros-288m", "the heroine's sprite as a JPEG's start, then zeros to 288 MiB", "Chara/Hina.png",
     [](const std::string&) { return qvtest::dxapack::LzOfRepeats("\xFF\xD8", std::string(1, '\0'), 288 * kMiB); }},
};

// Packs the sample with the case's file replaced; the stored size of the
// replacement (0 for none).
bool PackCase(const Case& c, const std::string& archive, std::uint64_t& stored) {
  std::vector<Entry> entries = qvtest::dxapack::CollectDirectory(kSample);
  stored = 0;
  bool replaced = !*c.path;
  for (Entry& e : entries) {
    if (e.path != c.path) continue;
    e.lzStream = c.stream(e.data);
    e.data.clear();
    e.storage = Storage::LzHuffman;
    stored = qvtest::dxapack::EncodeHuffman(e.lzStream).size();
    replaced = true;
  }
  qvtest::dxapack::Options options;
  options.keyString = QUILLVARN_ARCHIVE_KEY;
  return replaced && qvtest::dxapack::PackToFile(entries, options, archive);
}

// ---- the child: one run of the viewer -------------------------------------

struct Run {
  int stage = 0;  // 0 start-up, 1 title, 2 carousel, 3 situation screen, 4 field entered, 5 600 field frames
  double wallMs = 0, longestFrameMs = 0;
  int longestFrameStage = 0;
};

const char* const kStages[] = {"start-up", "title", "carousel", "situation", "field", "600 frames"};

// The viewer's start as its own start-up does it, then the frame loop with
// the keys of a user who watches the logo, takes the title's first item,
// decides the carousel's card, picks "エピソードを見る" once the situation
// screen's pictures are in, and watches the field for 600 frames.
class Viewer {
 public:
  explicit Viewer(Run& run) : run_(run) {}

  void Play() {
    headless::Enable(true);
    SetLogEnabled(0);
    SetWindowedMode(1);
    SetRunInBackground(1);
    if (InitPlatform() == -1) return;
    ResetProgramState();
    SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
    SelectDrawTarget(BackBuffer);
    InstallSystemFonts();
    RegisterScriptCommands();
    LoadTitleMusic();
    LoadOrCreateSaveData();
    LoadButtonSounds();
    CreateFonts();
    PrepareFieldManager();
    top_.Add(statekey::Logo, std::make_unique<mStateLogo>(LoadImageFile(kLogoImagePath)));
    top_.Add(statekey::Title, CreateTitleState());
    top_.Add(statekey::Game, std::make_unique<mStateGame>());
    auto* game = static_cast<mStateGame*>(top_.Find(statekey::Game));
    StateBase* field = game->Table().Find(statekey::Field);
    auto* situation = static_cast<gStateSelectSituation*>(game->Table().Find(statekey::SelectSituation));
    auto* carousel = static_cast<gStateSelectScenario*>(game->Table().Find(statekey::SelectScenario));
    loop_.emplace(top_, top_.Find(statekey::Logo));
    PresentFrame();

    if (!RunUntil([&] { return loop_->Current() == top_.Find(statekey::Title); }, 600)) return;
    if (!RunUntil([&] { return static_cast<mStateTitle*>(loop_->Current())->phase == 1; }, 600)) return;
    run_.stage = 1;
    Press(key::Return);
    if (!RunUntil([&] { return loop_->Current() == game && carousel->phase == 1; }, 600)) return;
    run_.stage = 2;
    Press(key::Return);
    if (!RunUntil([&] { return game->CurrentSubState() == situation && situation->phase == situation->kTabRow; },
                  600))
      return;
    run_.stage = 3;
    Press(key::Return);
    Press(key::Down);
    Press(key::Down);
    headless::FinishImageDecodes();
    for (int frame = 0; frame < 30; ++frame) Frame({});
    if (situation->phase != situation->kMenu) return;
    Frame({key::Return});
    if (!RunUntil([&] { return game->CurrentSubState() == field; }, 600)) return;
    run_.stage = 4;
    for (int frame = 0; frame < 600; ++frame) Frame({});
    run_.stage = 5;
  }

  ~Viewer() {
    ResetProgramState();
    ShutdownPlatform();
  }

 private:
  void Press(int k) {
    Frame({});
    Frame({k});
  }
  void Frame(std::initializer_list<int> keys) {
    const auto t0 = qvbench::Clock::now();
    headless::ReleaseAllKeys();
    for (int k : keys) headless::SetKey(k, true);
    loop_->RunFrame();
    PresentFrame();
    headless::ReleaseAllKeys();
    headless::ClearDraws();
    const double ms = qvbench::MsSince(t0);
    if (ms > run_.longestFrameMs) {
      run_.longestFrameMs = ms;
      run_.longestFrameStage = run_.stage;
    }
  }
  template <class Done>
  bool RunUntil(Done done, int limit) {
    for (int n = 0; n < limit; ++n) {
      if (done()) return true;
      Frame({});
    }
    return done();
  }

  Run& run_;
  StateTable top_;
  std::optional<FrameLoop> loop_;
};

// Plays the archive in a scratch working folder; prints the run.
int PlayChild(const std::string& archive) {
  const auto t0 = qvbench::Clock::now();
  // A run that asks for more memory than this fails an allocation and ends
  // (nothing catches it); one that takes longer than this is stopped.
  rlimit limit{6 * kGiB, 6 * kGiB};
  setrlimit(RLIMIT_AS, &limit);
  alarm(120);
  const fs::path repository = fs::current_path();
  qvtest::Scratch scratch("qv-large-entries");
  const fs::path dir = scratch.Path();
  fs::create_directories(dir / "Data/ScenarioData");
  fs::create_directories(dir / "Data/SaveData");
  fs::create_directory_symlink(repository / "Data/SystemFiles", dir / "Data/SystemFiles");
  fs::create_symlink(fs::absolute(archive), dir / "Data/ScenarioData/RainyAfternoon.DXA");
  fs::current_path(dir);
  Run run;
  {
    Viewer viewer(run);
    viewer.Play();
    run.wallMs = qvbench::MsSince(t0);
  }
  fs::current_path(repository);
  std::printf("%d %.1f %.1f %d\n", run.stage, run.wallMs, run.longestFrameMs, run.longestFrameStage);
  std::fflush(stdout);
  return 0;
}

// ---- the parent: one fresh process per case --------------------------------

struct Outcome {
  bool reported = false;
  Run run;
  int signal = 0;
  long peakKb = 0;
  double processMs = 0;
};

Outcome RunChild(const std::string& self, const std::string& archive) {
  Outcome o;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return o;
  // Spawned (the child shares this process's memory until its exec), so
  // that its peak counts none of this process's pages.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::string play = "--play";
  char* args[] = {const_cast<char*>(self.c_str()), play.data(), const_cast<char*>(archive.c_str()), nullptr};
  const auto t0 = qvbench::Clock::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return o;
  }
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return o;
  o.processMs = qvbench::MsSince(t0);
  o.peakKb = usage.ru_maxrss;
  if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  o.reported = std::sscanf(out.c_str(), "%d %lf %lf %d", &o.run.stage, &o.run.wallMs, &o.run.longestFrameMs,
                           &o.run.longestFrameStage) == 4;
  return o;
}

std::string Kb(std::uint64_t bytes) {
  return bytes >= kMiB ? qvbench::Fixed(static_cast<double>(bytes) / kMiB, 1) + " MiB"
                       : qvbench::Fixed(static_cast<double>(bytes) / 1024, 1) + " KiB";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--play") == 0) return PlayChild(argv[2]);
  if (!fs::is_directory(kSample) || !fs::is_directory("Data/SystemFiles")) {
    std::fprintf(stderr, "run from the repository root: %s and Data/SystemFiles are read from there\n", kSample);
    return 1;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  char pattern[] = "/tmp/qv-large-entries-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string folder = pattern;
  std::printf("%-22s %-12s %-11s %10s %14s %9s  %s\n", "case", "stored", "reached", "wall ms", "longest frame",
              "peak MB", "what");
  for (const Case& c : kCases) {
    bool chosen = argc == 1;
    for (int i = 1; i < argc; ++i) chosen |= std::strcmp(argv[i], c.name) == 0;
    if (!chosen) continue;
    const std::string archive = folder + "/" + c.name + ".DXA";
    std::uint64_t stored = 0;
    if (!PackCase(c, archive, stored)) {
      std::fprintf(stderr, "cannot pack the case %s\n", c.name);
      continue;
    }
    const Outcome o = RunChild(self, archive);
    fs::remove(archive);
    std::string reached = o.reported ? kStages[o.run.stage] : "-";
    if (o.signal) reached = std::string("signal ") + std::to_string(o.signal);
    const std::string longest =
        o.reported ? qvbench::Fixed(o.run.longestFrameMs, 0) + " (" + kStages[o.run.longestFrameStage] + ")" : "-";
    std::printf("%-22s %-12s %-11s %10s %14s %9.0f  %s\n", c.name, *c.path ? Kb(stored).c_str() : "-",
                reached.c_str(), qvbench::Fixed(o.reported ? o.run.wallMs : o.processMs, 0).c_str(), longest.c_str(),
                static_cast<double>(o.peakKb) / 1024.0, c.what);
    std::fflush(stdout);
  }
  fs::remove_all(folder);
  return 0;
}

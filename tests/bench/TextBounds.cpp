// Oversized text files as a user meets them: the sample scenario as a folder
// (a copy of scenarios/RainyAfternoon under the temporary folder) with one
// text file replaced, played on the headless platform from the viewer's start
// through the logo, the title, the carousel and the situation screen to the
// episode's entry and 600 field frames, unpaced. Each case runs in a fresh
// process, so the peak resident set is the case's own.
//
//   bench_TextBounds                 every case, one line each
//   bench_TextBounds --case=NAME     one case in this process
//   bench_TextBounds --case=add:FILE:LINE:MIB
//                                    the scene's lines, or FILE's (a path
//                                    in the scenario folder), with MIB
//                                    mebibytes of LINE added
//   bench_TextBounds --case=zero:FILE:MIB
//                                    the same with MIB mebibytes of zero
//                                    bytes added (each ends a line)
//   bench_TextBounds --case=seq:FILE:LINES:MIB
//                                    FILE with LINES added: LINES is lines
//                                    parted by "|"; all but the last are
//                                    added once, then the last for MIB
//                                    mebibytes, each "#" in it replaced by
//                                    the line's number (ids of their own)
//
// The cases:
//   sample       the folder unchanged;
//   lines28m     the story's first scene with 2 M short "<var>" lines added
//                (28 MB, the script a generator gone wrong writes);
//   var128m      the same scene with 128 MiB of "<var>" lines (9.6 M commands);
//   zeros1g      that scene as 1 GiB of zero bytes (a sparse file);
//   pictures1g   "Picture/PictureList.txt" as 1 GiB of zero bytes;
//   info256m     "ScenarioInfo.txt" with 256 MiB of short lines added;
// and lists whose lines each cause work, each grown to just under the 4 MiB
// that a text file may have:
//   maplist4m    "MapData/MapDataList.txt" naming "Street.txt" again and
//                again (each map also reads its four grid files);
//   maplayers4m  "Street.txt" as 4 MiB of layer lines of keys of their own,
//                each naming a grid file of 100 full rows of 2,045 bytes
//                (the most a row line holds), and named again and again by
//                the map list: the map budget's worst;
//   mapgrids     the same list naming a map of layers of their own, each
//                naming that grid file, and the block grid too;
//   mapmissing   the same list naming a map whose layers each name a grid
//                file that is missing (each a search of the folder);
//   bgm4m        "BGM/BGMList.txt" repeating one track;
//   bgmids4m     the same with ids of their own;
//   sounds4m     "Sound/SoundFileList.txt" with ids of their own;
//   chips4m      "MapChip/MapChipList.txt", ids of their own, 1,200 cells
//                each;
//   status4m     "StatusFileInfo.txt" with animations of 1,024 frames, ids
//                of their own;
//   nodes4m      "NodeData.txt" repeating a node (read by the situation
//                screen, each line naming a capture picture);
//   costumes4m   "ScenarioInfo.txt" with costumes of ids of their own, each
//                naming the sample's costume picture (decoded by the
//                situation screen).
// For each: the whole run's wall-clock time, the longest frame, whether the
// scenario was listed and its episode entered, the objects, pictures and
// script commands that the entry made, and the peak resident set (VmHWM).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/FieldStates.h"
#include "fileaccess/ArchiveAccess.h"
#include "framework/Fonts.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/SectionRecord.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "platform/Keys.h"
#include "platform/Platform.h"
#include "script/PictureLayers.h"
#include "script/SoundEffects.h"
#include "shell/CarouselState.h"
#include "shell/FrameLoop.h"
#include "shell/GameState.h"
#include "shell/LogoState.h"
#include "shell/ScreenGlobals.h"
#include "shell/SituationState.h"
#include "shell/StartUp.h"
#include "shell/TitleState.h"
#include "support/Scratch.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

const char* const kCases[] = {"sample",    "lines28m",    "var128m",  "zeros1g",    "pictures1g", "info256m",
                              "maplist4m", "maplayers4m", "mapgrids", "mapmissing", "bgm4m",      "bgmids4m",
                              "sounds4m",  "chips4m",     "status4m", "nodes4m",    "costumes4m"};

// Just under the 4 MiB a text file may have, for what is added to a list.
constexpr double kListMib = 3.99;

// Appends `count` copies of `line` (CR LF added) to the file.
void AppendLines(const fs::path& file, const std::string& line, std::int64_t count) {
  std::string block;
  for (int i = 0; i < 4096; ++i) block += line + "\r\n";
  std::ofstream out(file, std::ios::binary | std::ios::app);
  std::int64_t left = count;
  while (left >= 4096) {
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    left -= 4096;
  }
  for (; left > 0; --left) out << line << "\r\n";
}

// Appends `first` once and then copies of `line` (CR LF added), each "#" in it
// the copy's number, until about `mib` mebibytes are added.
void AppendNumberedLines(const fs::path& file, const std::vector<std::string>& first, const std::string& line,
                         double mib) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  std::int64_t left = static_cast<std::int64_t>(mib * (1 << 20));
  out << "\r\n";  // the file's last line may lack its end
  for (const std::string& l : first) {
    out << l << "\r\n";
    left -= static_cast<std::int64_t>(l.size() + 2);
  }
  std::string text;
  for (long n = 0; left > 0; ++n) {
    text.clear();
    for (char c : line) {
      if (c == '#') text += std::to_string(n);
      else text += c;
    }
    text += "\r\n";
    if (static_cast<std::int64_t>(text.size()) > left) break;
    out << text;
    left -= static_cast<std::int64_t>(text.size());
  }
}

// A grid file whose rows are each a full line of values (2,045 bytes: "1,"
// again and again), `rows` of them.
void WriteFullGrid(const fs::path& file, int rows) {
  std::string row;
  while (row.size() + 2 <= 2045) row += "1,";
  row += "1\r\n";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (int r = 0; r < rows; ++r) out << row;
}

// A file of `bytes` zero bytes, without writing them.
void ZeroFile(const fs::path& file, std::uintmax_t bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc);
  fs::resize_file(file, bytes);
}

// The sample's folder with the case's change, under `dir`.
bool MakeCase(const std::string& name, const fs::path& repository, const fs::path& folder) {
  fs::copy(repository / "scenarios/RainyAfternoon", folder, fs::copy_options::recursive);
  const fs::path scene = folder / "SequenceFile/Scene00Cafe.txt";
  if (name == "sample") return true;
  if (name == "lines28m") AppendLines(scene, "<var>,var7=0", 2000000);
  else if (name == "var128m") AppendLines(scene, "<var>,var70=0", (128ll << 20) / 15);
  else if (name == "zeros1g") ZeroFile(scene, 1ull << 30);
  else if (name == "pictures1g") ZeroFile(folder / "Picture/PictureList.txt", 1ull << 30);
  else if (name == "info256m") AppendLines(folder / "ScenarioInfo.txt", "0", (256ll << 20) / 3);
  else if (name == "maplist4m") AppendNumberedLines(folder / "MapData/MapDataList.txt", {}, "Street.txt", kListMib);
  else if (name == "mapmissing") {
    AppendNumberedLines(folder / "MapData/Street.txt", {"[LayerDataList]"}, "#,Missing#.csv,1", 0.01);
    AppendNumberedLines(folder / "MapData/MapDataList.txt", {}, "Street.txt", kListMib);
  } else if (name == "maplayers4m" || name == "mapgrids") {
    WriteFullGrid(folder / "MapData/Full.csv", 200);
    const fs::path map = folder / "MapData/Street.txt";
    if (name == "maplayers4m") {
      AppendNumberedLines(map, {"[LayerDataList]"}, "#,Full.csv,1", kListMib);
    } else {
      std::ofstream(map, std::ios::binary | std::ios::trunc) << "[MapID]\r\n1\r\n[MapSize]\r\n34,17\r\n";
      AppendNumberedLines(map, {"[BlockData]", "Full.csv", "[LayerDataList]"}, "#,Full.csv,1", 0.01);
    }
    AppendNumberedLines(folder / "MapData/MapDataList.txt", {}, "Street.txt", kListMib);
  } else if (name == "bgm4m") AppendNumberedLines(folder / "BGM/BGMList.txt", {}, "1,Komorebi.mp3", kListMib);
  else if (name == "bgmids4m") AppendNumberedLines(folder / "BGM/BGMList.txt", {}, "#,Komorebi.mp3", kListMib);
  else if (name == "sounds4m") AppendNumberedLines(folder / "Sound/SoundFileList.txt", {}, "#,Chime.wav", kListMib);
  else if (name == "chips4m")
    AppendNumberedLines(folder / "MapChip/MapChipList.txt", {}, "#,Street.png,40,30", kListMib);
  else if (name == "status4m")
    AppendNumberedLines(folder / "StatusFile/ImageData/StatusFileInfo.txt", {"[Animation]"}, "#,Glass50.png,1024",
                        kListMib);
  else if (name == "nodes4m")
    AppendNumberedLines(folder / "ScenarioData/NodeData.txt", {}, "0,100,270,{-1},{-1},カフェの窓辺,cap00.png,13,30,20",
                        kListMib);
  else if (name == "costumes4m")
    AppendNumberedLines(folder / "ScenarioInfo.txt", {"[CostumeList]"}, "#,c,ScenarioData/Costume/Casual.png",
                        kListMib);
  else if (name.rfind("seq:", 0) == 0) {
    // seq:FILE:LINES:MIB
    const std::size_t a = name.find(':', 4), b = name.rfind(':');
    if (a == std::string::npos || b == a) return false;
    std::vector<std::string> lines;
    const std::string all = name.substr(a + 1, b - a - 1);
    for (std::size_t from = 0;;) {
      const std::size_t bar = all.find('|', from);
      lines.push_back(all.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    const std::string last = lines.back();
    lines.pop_back();
    AppendNumberedLines(folder / name.substr(4, a - 4), lines, last, std::atof(name.c_str() + b + 1));
  } else if (name.rfind("add:", 0) == 0) {
    // add:FILE:LINE:MIB, FILE empty for the scene.
    const std::size_t a = name.find(':', 4), b = name.rfind(':');
    if (a == std::string::npos || b == a) return false;
    const std::string file = name.substr(4, a - 4), line = name.substr(a + 1, b - a - 1);
    const double mib = std::atof(name.c_str() + b + 1);
    AppendLines(file.empty() ? scene : folder / file, line,
                static_cast<std::int64_t>(mib * (1 << 20)) / static_cast<std::int64_t>(line.size() + 2));
  } else if (name.rfind("zero:", 0) == 0) {
    const std::size_t a = name.find(':', 5);
    if (a == std::string::npos) return false;
    const std::string file = name.substr(5, a - 5);
    const fs::path path = file.empty() ? scene : folder / file;
    fs::resize_file(path,
                    fs::file_size(path) + static_cast<std::uintmax_t>(std::atof(name.c_str() + a + 1) * (1 << 20)));
  } else return false;
  return true;
}

struct Result {
  bool listed = false, entered = false;
  double totalMs = 0, longestMs = 0, carouselMs = 0;
  int frames = 0;
  std::size_t objects = 0, pictureCount = 0, commands = 0;
  std::size_t maps = 0, layers = 0, chips = 0, tracks = 0, effects = 0, nodes = 0;
};

// The viewer's start as WinMain does it on the headless platform, then its
// screens walked with the keys of a user, each frame presented.
Result Play(const fs::path& dir) {
  Result r;
  const auto t0 = Clock::now();
  headless::Enable(true);
  SetLogEnabled(0);
  SetWindowedMode(1);
  SetRunInBackground(1);
  if (InitPlatform() == -1) return r;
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
  StateTable top;
  top.Add(statekey::Logo, std::make_unique<mStateLogo>(LoadImageFile(kLogoImagePath)));
  top.Add(statekey::Title, CreateTitleState());
  top.Add(statekey::Game, std::make_unique<mStateGame>());
  auto* game = static_cast<mStateGame*>(top.Find(statekey::Game));
  StateBase* field = game->Table().Find(statekey::Field);
  auto* situation = static_cast<gStateSelectSituation*>(game->Table().Find(statekey::SelectSituation));
  auto* carousel = static_cast<gStateSelectScenario*>(game->Table().Find(statekey::SelectScenario));
  FrameLoop loop(top, top.Find(statekey::Logo));
  PresentFrame();

  auto frame = [&](std::initializer_list<int> keys) {
    const auto f0 = Clock::now();
    headless::ReleaseAllKeys();
    for (int k : keys) headless::SetKey(k, true);
    loop.RunFrame();
    PresentFrame();
    headless::ReleaseAllKeys();
    headless::ClearDraws();
    r.longestMs = std::max(r.longestMs, MsSince(f0));
    ++r.frames;
  };
  auto press = [&](int k) {
    frame({});
    frame({k});
  };
  auto runUntil = [&](auto done, int limit) {
    for (int n = 0; n < limit && !done(); ++n) frame({});
    return done();
  };
  auto finish = [&] {
    r.totalMs = MsSince(t0);
    ResetProgramState();
    ShutdownPlatform();
    return r;
  };
  if (!runUntil([&] { return loop.Current() == top.Find(statekey::Title); }, 600)) return finish();
  if (!runUntil([&] { return static_cast<mStateTitle*>(loop.Current())->phase == 1; }, 600)) return finish();
  const auto c0 = Clock::now();
  press(key::Return);
  if (!runUntil([&] { return loop.Current() == game && carousel->phase == 1; }, 600)) return finish();
  r.carouselMs = MsSince(c0);
  r.listed = !carousel->catalogue.infoById.empty();
  if (!r.listed) return finish();
  press(key::Return);
  if (!runUntil([&] { return game->CurrentSubState() == situation && situation->phase == situation->kTabRow; }, 600))
    return finish();
  press(key::Return);
  press(key::Down);
  press(key::Down);
  for (int n = 0; n < 30; ++n) frame({});
  if (situation->phase != situation->kMenu) return finish();
  frame({key::Return});
  if (!runUntil([&] { return game->CurrentSubState() == field; }, 600)) return finish();
  r.entered = true;
  r.maps = fieldMaps.size();
  for (const auto& [id, map] : fieldMaps) r.layers += map.layers.size();
  r.chips = chipSets.size();
  r.tracks = scenarioBgm.tracks.size();
  r.effects = soundEffects.size();
  r.nodes = sectionNodes.size();
  r.objects = fieldManager.objects.size();
  r.pictureCount = pictures.size();
  for (const auto& [id, object] : fieldManager.objects)
    for (const auto& sequence : object.sequences)
      for (const auto& [block, commands] : sequence.blocks) r.commands += commands.size();
  for (int n = 0; n < 600; ++n) frame({});
  return finish();
}

int RunCase(const std::string& name) {
  const fs::path repository = fs::current_path();
  qvtest::Scratch scratch("qv_textbounds");
  const fs::path dir = scratch.Path();
  fs::create_directories(dir / "Data/ScenarioData");
  fs::create_directories(dir / "Data/SaveData");
  fs::create_directory_symlink(repository / "Data/SystemFiles", dir / "Data/SystemFiles");
  if (!MakeCase(name, repository, dir / "Data/ScenarioData/RainyAfternoon")) return 1;
  std::ofstream(dir / "Data/ScenarioData/RainyAfternoon.txt");
  fs::current_path(dir);
  const Result r = Play(dir);
  fs::current_path(repository);
  std::printf(
      "%-11s total %8.0f ms  longest frame %7.0f ms  carousel %7.0f ms  listed %d  entered %d  "
      "objects %3zu  pictures %2zu  commands %8zu  maps %zu/%zu layers  chips %3zu  tracks %3zu  effects %3zu  "
      "nodes %2zu  peak %6ld MB\n",
      name.c_str(), r.totalMs, r.longestMs, r.carouselMs, r.listed ? 1 : 0, r.entered ? 1 : 0, r.objects,
      r.pictureCount, r.commands, r.maps, r.layers, r.chips, r.tracks, r.effects, r.nodes, PeakResidentKb() / 1024);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--case=", 7) == 0) return RunCase(argv[i] + 7);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  int failed = 0;
  for (const char* name : kCases) {
    std::fflush(stdout);
    if (std::system(("'" + std::string(self) + "' --case=" + name).c_str()) != 0) ++failed;
  }
  return failed == 0 ? 0 : 1;
}

// The smallest scenario the README promises: an entry in Data/ScenarioData,
// ScenarioInfo.txt with an id, SequenceFile/SequenceFileList.txt and one
// sequence file. Played through the real screens (carousel, situation screen,
// field) it is listed, its situation screen opens and its episode shows a
// one-line message; each row below takes one file away, or spoils one line the
// README warns about, and says how far the scenario then gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "field/FieldStates.h"
#include "framework/ProgramState.h"
#include "framework/ScreenFade.h"
#include "shell/CarouselState.h"
#include "shell/GameState.h"
#include "shell/SituationState.h"
#include "shell/StartUp.h"
#include "support/DxaPacker.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

// How far a scenario gets, in the order a user meets the screens.
enum Stage { kNotListed, kListed, kSituationOpened, kEpisodeEntered, kMessageShown };

const char* const kMessage = "雨が降ってきた、傘を持ってくればよかった。";

using Files = std::map<std::string, std::vector<std::string>>;

// The files of the scenario "Mini", relative to Data/ScenarioData. The
// placeholder entry Mini.txt is empty: with the folder beside it, the listing
// turns it into the folder Mini.
Files MinimalScenario() {
  return {
      {"Mini.txt", {}},
      {"Mini/ScenarioInfo.txt", {"[ScenarioID]", "7"}},
      {"Mini/SequenceFile/SequenceFileList.txt", {"Story.txt", "<delim>"}},
      {"Mini/SequenceFile/Story.txt",
       {"[DataType]", "SeqData", "[Processing]", "<mark>,0", std::string("<sysw>,GEN,") + kMessage, "<sysw>,DEL",
        "<title>"}},
  };
}

// Frames of one state with no key down until `done` holds; false when it
// does not within `limit` frames.
template <class Done>
bool RunUntil(StateBase& state, Done done, int limit) {
  for (int n = 0; n < limit; ++n) {
    if (done()) return true;
    ReleaseKeys();
    RunFrame(state);
  }
  return done();
}

// One frame with these keys pressed afresh.
void PressFrame(StateBase& state, std::initializer_list<int> keys) {
  Press(keys);
  RunFrame(state);
  ReleaseKeys();
}

// Installs the files (packed into Mini.DXA when asked, with no folder and no
// placeholder) and plays the scenario as a user would: Return on its card,
// Return on the tab row, Down twice to "エピソードを見る", Return; then lets
// the episode run with no key.
Stage Play(const Files& files, bool packed) {
  ScreenWorld world;
  RegisterScriptCommands();
  PrepareFieldManager();
  if (packed) {
    std::vector<dxapack::Entry> entries;
    for (const auto& [path, lines] : files) {
      if (path.rfind("Mini/", 0) != 0) continue;
      std::string text;
      for (const std::string& line : lines) text += line + "\r\n";
      entries.push_back({path.substr(5), text});
    }
    dxapack::Options options;
    options.keyString = QUILLVARN_ARCHIVE_KEY;
    EXPECT_TRUE(dxapack::PackToFile(entries, options, world.Path("Data/ScenarioData/Mini.DXA")));
  } else {
    for (const auto& [path, lines] : files) world.WriteText("Data/ScenarioData/" + path, lines);
  }

  mStateGame game;
  auto& carousel = *static_cast<gStateSelectScenario*>(game.Table().Find(statekey::SelectScenario));
  auto& situation = *static_cast<gStateSelectSituation*>(game.Table().Find(statekey::SelectSituation));
  auto& field = *static_cast<gStateField*>(game.Table().Find(statekey::Field));
  screenFade.brightness = 0;
  game.OnEnter();
  if (carousel.catalogue.scenarioCount != 1) return kNotListed;

  if (!RunUntil(
          carousel, [&] { return carousel.phase == 1; }, 100))
    return kListed;
  PressFrame(game, {key::Return});
  if (!RunUntil(
          game, [&] { return game.CurrentSubState() == &situation; }, 100))
    return kListed;
  if (!RunUntil(
          situation, [&] { return situation.phase == gStateSelectSituation::kTabRow; }, 100))
    return kListed;
  if (fieldManager.scenarioFolder != "Data/ScenarioData/Mini") return kListed;

  PressFrame(game, {key::Return});
  PressFrame(game, {key::Down});
  PressFrame(game, {key::Down});
  PressFrame(game, {key::Return});
  if (!RunUntil(
          game, [&] { return game.CurrentSubState() == &field; }, 100))
    return kSituationOpened;

  // The episode starts by skipping to section 0 behind a dimmed screen; the
  // message belongs to free roaming, where it waits for Return.
  const StateBase* free = field.Table().Find(statekey::FieldFree);
  if (!RunUntil(
          game, [&] { return field.CurrentSubState() == free; }, 20 * 60))
    return kEpisodeEntered;
  for (int frame = 0; frame < 240 && game.CurrentSubState() == &field; ++frame) {
    ReleaseKeys();
    headless::ClearDraws();
    RunFrame(game);
  }
  SystemMessageWindow* window = fieldManager.systemMessageWindow.get();
  const bool waiting = game.CurrentSubState() == &field && field.CurrentSubState() == free && window && window->shown &&
                       !window->finished && TextDraw(kMessage) != nullptr;
  if (!waiting) return kEpisodeEntered;

  // Read: the window closes and "<title>" ends the viewing.
  PressFrame(game, {key::Return});
  EXPECT_TRUE(RunUntil(
      game, [&] { return game.CurrentSubState() == &situation; }, 300));
  return kMessageShown;
}

struct Case {
  const char* what;
  std::string file;                                 // relative to Data/ScenarioData
  std::optional<std::vector<std::string>> content;  // nullopt: the file is removed
  bool packed;
  Stage expected;
};

TEST(MinimalScenario, EachFileOfTheSmallestSetIsNeeded) {
  const std::string story = "Mini/SequenceFile/Story.txt";
  const std::vector<Case> cases = {
      {"the smallest set", "", {}, false, kMessageShown},
      {"the same files in Mini.DXA alone", "", {}, true, kMessageShown},
      {"no placeholder entry beside the folder", "Mini.txt", std::nullopt, false, kNotListed},
      {"no ScenarioInfo.txt", "Mini/ScenarioInfo.txt", std::nullopt, false, kNotListed},
      {"ScenarioInfo.txt without [ScenarioID]", "Mini/ScenarioInfo.txt", std::vector<std::string>{"[Version]", "1,0,0"},
       false, kNotListed},
      {"no SequenceFileList.txt", "Mini/SequenceFile/SequenceFileList.txt", std::nullopt, false, kEpisodeEntered},
      {"no sequence file", story, std::nullopt, false, kEpisodeEntered},
      {"a sequence file without its [DataType]", story,
       std::vector<std::string>{"[Processing]", "<mark>,0", std::string("<sysw>,GEN,") + kMessage}, false,
       kEpisodeEntered},
      // A comma ends the field: four fields where "<sysw>" takes three.
      {"a message with an ASCII comma", story,
       std::vector<std::string>{"[DataType]", "SeqData", "[Processing]", "<mark>,0",
                                "<sysw>,GEN,雨が降ってきた,傘を持ってくればよかった。"},
       false, kEpisodeEntered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = MinimalScenario();
    if (!c.file.empty()) {
      if (c.content) files[c.file] = *c.content;
      else files.erase(c.file);
    }
    EXPECT_EQ(Play(files, c.packed), c.expected);
  }
}

}  // namespace

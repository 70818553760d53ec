// One field frame on the headless platform, as the free-roaming state runs it
// after the sequences: the objects' update, the camera and the whole field
// draw. A 40 x 30 tile map with two layers under the objects (one opaque, one
// with transparent tiles) and one over them, 50 walking and standing
// characters, the character message window with a face and four lines of
// text, and the status panel with its gauge.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <string>

#include "field/FieldDrawing.h"
#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "field/ObjectMovement.h"
#include "field/StatusWindow.h"
#include "framework/Fonts.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

// A sheet of w x h pixels; with `alpha` each 64-pixel cell holds a shape with
// a soft edge on a clear ground, like a sprite or a decoration tile.
std::string WriteSheet(const std::string& path, int w, int h, int cellW, int cellH, bool alpha) {
  qvtest::WritePng(path, w, h, [&](int x, int y) {
    double dx = (x % cellW - cellW / 2.0) / (cellW / 2.0), dy = (y % cellH - cellH / 2.0) / (cellH / 2.0);
    double r = dx * dx + dy * dy;
    Uint32 a = !alpha ? 255u : r < 0.6 ? 255u : r < 0.8 ? 128u : 0u;
    return a << 24 | static_cast<Uint32>(x * 3 & 255) << 16 | static_cast<Uint32>(y * 2 & 255) << 8 | 90;
  });
  return path;
}

void FieldFrame(benchmark::State& state) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::InstallFonts();
  CreateFonts();
  PrepareFieldManager();
  const qvtest::Scratch dir("qv-bench-field");
  const std::string ground = WriteSheet(dir / "ground.png", 512, 512, 64, 64, false);
  const std::string deco = WriteSheet(dir / "deco.png", 512, 512, 64, 64, true);
  const std::string chara = WriteSheet(dir / "chara.png", 192, 384, 64, 96, true);
  LoadImageCells(ground.c_str(), 64, 8, 8, 64, 64, chipSets[0].cells.data());
  LoadImageCells(deco.c_str(), 64, 8, 8, 64, 64, chipSets[1].cells.data());

  MapDataRecord record;
  record.id = 0;
  record.width = 40;
  record.height = 30;
  AddFieldMap(record);
  FieldMap& map = fieldMaps.at(0);
  for (int key : {0, 1, 100}) {
    LayerGrid grid = MakeLayerGrid();
    for (int r = 0; r < 30; ++r)
      for (int c = 0; c < 40; ++c) {
        int v = (r * 7 + c * 3) % 64;
        // The ground everywhere; decorations on every third tile below, on
        // every fifth above.
        if (key == 1 && (r + c) % 3 != 0) v = -1;
        if (key == 100 && (r * 2 + c) % 5 != 0) v = -1;
        grid[static_cast<std::size_t>(r) * 100 + c] = v;
      }
    map.layers[key] = grid;
    map.layerChipSets[key] = key == 0 ? 0 : 1;
  }

  for (int id = 0; id < 50; ++id) {
    CharaManage& o = fieldManager.objects[id];
    o.objectId = id;
    o.initialMapId = 0;
    o.initialX = 10 + (id * 7) % 20;
    o.initialY = 8 + (id * 11) % 14;
    o.ResetToInitial();
    o.visible = true;
    o.solid = id % 2 == 0;
    LoadImageCells(chara.c_str(), 12, 3, 4, 64, 96, o.chipSetImages[0].data());
  }
  fieldManager.objects[0].initialX = 20;
  fieldManager.objects[0].initialY = 15;
  fieldManager.objects[0].ResetToInitial();
  fieldManager.mainObjectId = 0;

  CharaMessageWindow& window = *fieldManager.charaMessageWindow;
  window.SetName("ミカ");
  window.SetText(
      "[color=ffcc00]駅のホーム[color=ffffff]は、雨の音だけが響いていた。\n"
      "「もうすぐ電車が来るよ」\nそう言って、彼女は傘をたたんだ。\n次の電車まで、あと五分。");
  window.window->charsShown = 32767;
  window.faceImage = LoadImageFile(WriteSheet(dir / "face.png", 96, 96, 96, 96, false).c_str());
  window.shown = 1;
  fieldManager.statusWindow = CreateStatusWindow(true, dir.Path());
  fieldManager.statusWindow->visible = true;

  int frame = 0;
  std::size_t images = 0, texts = 0;
  for (auto _ : state) {
    ClearDrawTarget(nullptr);
    // The main object and every fifth character walk to and fro.
    for (int id = 0; id < 50; id += 5) {
      CharaManage& o = fieldManager.objects[id];
      if (!o.moving) o.StartMove((frame / 64 + id) % 4, 1);
    }
    UpdateObjects();
    UpdateCamera();
    DrawFieldScreen();
    for (const auto& d : headless::Draws()) (d.kind == headless::DrawRecord::Text ? texts : images) += 1;
    headless::ClearDraws();
    ++frame;
  }
  // What one frame drew, for reading the figure.
  state.counters["images"] = benchmark::Counter(static_cast<double>(images), benchmark::Counter::kAvgIterations);
  state.counters["texts"] = benchmark::Counter(static_cast<double>(texts), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FieldFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

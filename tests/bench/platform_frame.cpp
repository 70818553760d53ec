// The platform's share of a field frame on the headless platform: map tiles
// of 64 x 64 in three layers, 50 characters, a dimming sheet, a message
// window and a few lines of text, composed into the 640 x 480 frame.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <string>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

std::string WritePng(const std::string& path, int w, int h, bool alpha) {
  qvtest::WritePng(path, w, h, [&](int x, int y) {
    // Like a sprite: an opaque ellipse with a soft edge on a clear ground.
    double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0), r = dx * dx + dy * dy;
    Uint32 a = !alpha ? 255u : r < 0.8 ? 255u : r < 1.0 ? 128u : 0u;
    return a << 24 | static_cast<Uint32>(x * 3 & 255) << 16 | static_cast<Uint32>(y * 2 & 255) << 8 | 90;
  });
  return path;
}

void FieldFrame(benchmark::State& state) {
  qvtest::HeadlessPlatformGuard guard;
  const qvtest::Scratch dir("qv-bench");
  ImageHandle tiles[2] = {LoadImageFile(WritePng(dir / "t0.png", 64, 64, false).c_str()),
                          LoadImageFile(WritePng(dir / "t1.png", 64, 64, true).c_str())};
  ImageHandle chara = LoadImageFile(WritePng(dir / "c.png", 64, 96, true).c_str());
  ImageHandle window = LoadImageFile(WritePng(dir / "w.png", 620, 150, true).c_str());
  ImageHandle sheet = LoadImageFile(WritePng(dir / "s.png", 640, 480, false).c_str());
  std::string p = qvtest::ReadBytes("Data/SystemFiles/Resource/mplus-1p-medium.ttf");
  if (!p.empty()) InstallFontFromMemory(p.data(), p.size());
  FontHandle font = CreateTextFont("M+ 1p medium", 16);
  for (auto _ : state) {
    ClearDrawTarget(nullptr);
    for (int layer = 0; layer < 3; ++layer)
      for (int ty = 0; ty < 9; ++ty)
        for (int tx = 0; tx < 11; ++tx) DrawImage(tx * 64 - 17, ty * 64 - 9, tiles[layer == 0 ? 0 : 1], 1);
    for (int i = 0; i < 50; ++i) DrawImage((i * 53) % 600, (i * 37) % 400, chara, 1);
    SetBlendMode(BlendAlpha, 122);
    DrawImage(0, 0, sheet, 0);
    SetBlendMode(BlendNone, 0);
    DrawImage(10, 320, window, 1);
    for (int line = 0; line < 4; ++line)
      DrawFormattedText(30, 340 + line * 24, 0xFFFFFF, font, "こんにちは、これは%d行目のテキストです。", line);
    DrawFormattedText(500, 10, 0xFFFFFF, font, "%02d:%02d", 12, 34);
    PresentFrame();
    headless::ClearDraws();
  }
}
BENCHMARK(FieldFrame)->Unit(benchmark::kMicrosecond);

// Text whose characters the system face lacks: drawn from the run cache every
// frame (arg 0), and the first such text of a run, which opens the fallback
// faces (arg 1: a fresh platform each iteration).
void FallbackText(benchmark::State& state) {
  const std::string p = qvtest::ReadBytes("Data/SystemFiles/Resource/mplus-1p-medium.ttf");
  const char* line = "【十五夜】♪★※①→ 你好 안녕";
  if (state.range(0) == 0) {
    qvtest::HeadlessPlatformGuard guard;
    if (!p.empty()) InstallFontFromMemory(p.data(), p.size());
    FontHandle font = CreateTextFont("M+ 1p medium", 16);
    for (auto _ : state) {
      ClearDrawTarget(nullptr);
      for (int i = 0; i < 4; ++i) DrawFormattedText(30, 340 + i * 24, 0xFFFFFF, font, line);
      headless::ClearDraws();
    }
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    {
      qvtest::HeadlessPlatformGuard guard;
      if (!p.empty()) InstallFontFromMemory(p.data(), p.size());
      FontHandle font = CreateTextFont("M+ 1p medium", 16);
      state.ResumeTiming();
      DrawFormattedText(30, 340, 0xFFFFFF, font, line);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(FallbackText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

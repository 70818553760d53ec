// The images and sounds that start-up loads: the logo, the window icon, the
// five interface sounds and the title music.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Audio.h"
#include "Canvas.h"
#include "Style.h"

using namespace style;

namespace {
// A quill feather: a curved vane around a shaft, tip at the lower left.
void DrawQuill(Canvas& c, float ox, float oy, float scale) {
  std::vector<std::pair<float, float>> vane;
  const int n = 24;
  for (int i = 0; i <= n; ++i) {  // outer edge, tip to top
    float t = static_cast<float>(i) / n;
    float x = 4 + t * 40 + std::sin(t * 3.1416f) * 17;
    float y = 60 - t * 58;
    vane.push_back({ox + x * scale, oy + y * scale});
  }
  for (int i = n; i >= 0; --i) {  // inner edge back to the tip
    float t = static_cast<float>(i) / n;
    float x = 4 + t * 40 - std::sin(t * 3.1416f) * 6 + t * 2;
    float y = 60 - t * 58 + std::sin(t * 3.1416f) * 9;
    vane.push_back({ox + x * scale, oy + y * scale});
  }
  c.FillPolygon(vane, kGold.WithAlpha(0.95f));
  // Barbs: thin light strokes across the vane.
  for (int i = 3; i < n - 1; i += 2) {
    float t = static_cast<float>(i) / n;
    float sx = 4 + t * 40 + t * 1, sy = 60 - t * 58 + std::sin(t * 3.1416f) * 3;
    c.Line(ox + sx * scale, oy + sy * scale, ox + (sx + 7) * scale, oy + (sy - 6) * scale, 0.8f * scale,
           kCream.WithAlpha(0.45f));
  }
  c.Line(ox + 2 * scale, oy + 64 * scale, ox + 46 * scale, oy + 2 * scale, 1.6f * scale, kCream);
}
}  // namespace

QV_ASSET_GENERATOR("core", Logo) {
  // Drawn at (200, 200) on black: 240 x 80 keeps it centred on the screen.
  Canvas c(240, 80);
  DrawQuill(c, 8, 8, 1.0f);
  c.Text("Quillvarn", 64, 12, 36, kCream, "1p", 0, true);
  c.Line(68, 60, 232, 60, 1.0f, kGold.WithAlpha(0.7f));
  c.Text("scenario viewer", 68, 62, 13, kTeal, "1p");
  SaveOrDie(c, dataDir + "/SystemFiles/logo.png");
}

QV_ASSET_GENERATOR("core", Icon) {
  Canvas c(64, 64);
  c.FillRoundRectGradient(2, 2, 60, 60, 14, Rgba::Hex(0x223A5E), Rgba::Hex(0x101C30));
  c.StrokeRoundRect(2, 2, 60, 60, 14, 1.5f, kGold.WithAlpha(0.8f));
  DrawQuill(c, 11, 6, 0.8f);
  SaveOrDie(c, dataDir + "/SystemFiles/icon.png");
}

QV_ASSET_GENERATOR("core", ButtonSounds) {
  const std::string dir = dataDir + "/SystemFiles/Sound/";
  {  // Cursor: a short soft tick.
    StereoBuffer b(0.12);
    AddBell(b, 0, 0.12, NoteFrequency(88), 0.5, 0, 40, 0.2);
    FadeEdges(b, 0.001, 0.02);
    Normalize(b, 0.45);
    WriteWav(b, dir + "ButtonCursol.wav", true);
  }
  {  // Enter: two rising bell notes.
    StereoBuffer b(0.45);
    AddBell(b, 0, 0.40, NoteFrequency(79), 0.6, 0, 9, 0.35);
    AddBell(b, 0.07, 0.38, NoteFrequency(84), 0.6, 0, 8, 0.35);
    FadeEdges(b, 0.001, 0.05);
    Normalize(b, 0.55);
    WriteWav(b, dir + "ButtonEnter.wav", true);
  }
  {  // Error: a low muted double knock.
    StereoBuffer b(0.3);
    AddBell(b, 0, 0.14, NoteFrequency(50), 0.7, 0, 22, 0.6);
    AddBell(b, 0.11, 0.16, NoteFrequency(49), 0.7, 0, 22, 0.6);
    FadeEdges(b, 0.001, 0.04);
    Normalize(b, 0.55);
    WriteWav(b, dir + "ButtonError.wav", true);
  }
  {  // Back: a falling pair, softer than Enter.
    StereoBuffer b(0.4);
    AddBell(b, 0, 0.32, NoteFrequency(81), 0.5, 0, 11, 0.25);
    AddBell(b, 0.06, 0.32, NoteFrequency(74), 0.5, 0, 11, 0.25);
    FadeEdges(b, 0.001, 0.05);
    Normalize(b, 0.45);
    WriteWav(b, dir + "ButtonBack.wav", true);
  }
  {  // Page turn: a brushed swish.
    StereoBuffer b(0.3);
    AddNoiseHit(b, 0, 0.28, 0.6, 12345);
    AddBell(b, 0.02, 0.2, NoteFrequency(91), 0.12, 0, 18, 0.1);
    FadeEdges(b, 0.01, 0.06);
    Normalize(b, 0.4);
    WriteWav(b, dir + "ButtonPageTurn.wav", true);
  }
}

QV_ASSET_GENERATOR("core", TitleMusic) {
  // A calm, looping piece: electric-piano chords over a soft pad and a slow
  // melody, 76 bpm, 8 bars of 4/4.
  const double beat = 60.0 / 76.0;
  const int bars = 8;
  StereoBuffer b(bars * 4 * beat + 0.5);
  // Fmaj7, Em7, Dm7, Cmaj7 (twice), as MIDI notes.
  const int chords[4][4] = {{53, 57, 60, 64}, {52, 55, 59, 62}, {50, 53, 57, 60}, {48, 52, 55, 59}};
  const int bass[4] = {41, 40, 38, 36};
  for (int bar = 0; bar < bars; ++bar) {
    const int* ch = chords[bar % 4];
    double t0 = bar * 4 * beat;
    for (int i = 0; i < 4; ++i) AddPad(b, t0, 4 * beat + 0.3, NoteFrequency(ch[i]), 0.10, (i - 1.5) * 0.3);
    AddBell(b, t0, 4 * beat, NoteFrequency(bass[bar % 4]), 0.35, 0, 1.2, 0.2);
    for (int k = 0; k < 4; ++k)  // a gently broken chord on every beat
      AddBell(b, t0 + k * beat + (k % 2) * 0.02, beat * 1.6, NoteFrequency(ch[(k * 3 + bar) % 4] + 12), 0.12,
              k % 2 ? 0.35 : -0.35, 2.5, 0.3);
    AddNoiseHit(b, t0 + 2 * beat, 0.12, 0.03, 777 + bar);
  }
  // Melody: (bar, beat, length in beats, note).
  const double melody[][4] = {{0, 0, 1.5, 72}, {0, 1.5, 0.5, 74}, {0, 2, 2, 76},     {1, 0, 1, 74}, {1, 1, 1, 71},
                              {1, 2, 2, 67},   {2, 0, 1.5, 69},   {2, 1.5, 0.5, 72}, {2, 2, 2, 77}, {3, 0, 3, 76},
                              {4, 0, 1.5, 72}, {4, 1.5, 0.5, 74}, {4, 2, 2, 76},     {5, 0, 1, 79}, {5, 1, 1, 78},
                              {5, 2, 2, 74},   {6, 0, 1, 77},     {6, 1, 1, 76},     {6, 2, 2, 72}, {7, 0, 4, 71}};
  for (const auto& m : melody)
    AddBell(b, (m[0] * 4 + m[1]) * beat, m[2] * beat + 0.6, NoteFrequency(static_cast<int>(m[3])), 0.22, 0.1, 1.8, 0.4);
  AddEcho(b, beat * 0.75, 0.35, 0.35);
  FadeEdges(b, 0.02, 0.5);
  Normalize(b, 0.8);
  if (!WriteMp3(b, dataDir + "/SystemFiles/BGM/朝露喫煙所.mp3", 128)) {
    std::fprintf(stderr, "assetgen: lame failed\n");
    std::exit(1);
  }
}

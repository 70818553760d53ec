// The sample scenario's episode, its sounds: four pieces of music (MP3
// through lame) and the sound effects (WAV), with their lists.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Audio.h"
#include "Canvas.h"
#include "SampleArt.h"

using sampleart::WriteTextFile;

namespace {
// Two pi, so sin(kTau * f * t) runs f cycles per second of t.
constexpr double kTau = 6.283185307179586;

// Soft noise: white noise through a one-pole low-pass, with a slow swell.
void AddRainBed(StereoBuffer& b, double start, double length, double gain, unsigned seed) {
  // A xorshift state of zero stays zero forever, so a zero seed is replaced by 1.
  std::uint32_t s = seed ? seed : 1;
  double lpL = 0, lpR = 0;
  // start and length are in seconds and are truncated to whole frames.
  const std::size_t first = static_cast<std::size_t>(start * kSampleRate);
  const std::size_t n = static_cast<std::size_t>(length * kSampleRate);
  // The loop stops at the buffer's end, so a bed that runs past it is cut off rather than written
  // out of range.
  for (std::size_t k = 0; k < n && first + k < b.Frames(); ++k) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // The low 16 bits are mapped onto [-1, 1]: 0 gives -1.0 and 65535 gives 65535 / 32767.5 - 1 =
    // 1.0.
    const double wl = (s & 0xFFFF) / 32767.5 - 1.0;
    // A second xorshift step gives the right channel its own noise, so the two channels differ.
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    const double wr = (s & 0xFFFF) / 32767.5 - 1.0;
    // A one-pole low-pass: each frame moves 18% of the way toward the new noise sample, which
    // dulls the hiss.
    lpL += (wl - lpL) * 0.18;
    lpR += (wr - lpR) * 0.18;
    const double t = static_cast<double>(k) / kSampleRate;
    // A 0.8 s linear fade in and out, times a swell between 0.7 and 1.0; at t = 0.4 the fade-in
    // factor is 0.5, and for lengths under 1.6 s the two fades overlap so the bed never reaches
    // full level.
    const double env = std::min(1.0, t / 0.8) * std::min(1.0, (length - t) / 0.8) * (0.85 + 0.15 * std::sin(t * 0.9));
    b.left[first + k] += static_cast<float>(lpL * gain * env);
    b.right[first + k] += static_cast<float>(lpR * gain * env);
  }
  // Drops on the window: tiny high ticks.
  std::uint32_t d = seed * 7 + 3;
  // The first drop falls exactly at start; each later gap is 0.05 s plus (d % 100) / 400, so
  // between 0.05 and 0.2975 s, with d taken after the body has advanced it.
  for (double t = start; t < start + length; t += 0.05 + (d % 100) / 400.0) {
    // A linear congruential step; the unsigned arithmetic wraps modulo 2^32.
    d = d * 1664525u + 1013904223u;
    // The bits above 20 pick a frequency from 2400 to 4199 Hz, and the bits above 12 give the next
    // argument a value from -1.0 to 0.99.
    AddBell(b, t, 0.05, 2400 + (d >> 20) % 1800, gain * 0.25, ((d >> 12) % 200) / 100.0 - 1.0, 60, 0.1);
  }
}

// A low, soft thump.
void AddThump(StereoBuffer& b, double start, double freq, double gain) {
  // Every thump lasts a fixed 0.25 s, clipped at the buffer's end.
  const std::size_t first = static_cast<std::size_t>(start * kSampleRate);
  const std::size_t n = static_cast<std::size_t>(0.25 * kSampleRate);
  for (std::size_t k = 0; k < n && first + k < b.Frames(); ++k) {
    const double t = static_cast<double>(k) / kSampleRate;
    // The pitch starts 1.6 times freq and falls toward freq: for freq 70 it begins near 112 Hz.
    const double f = freq * (1.0 + 0.6 * std::exp(-t * 30));
    // An exponential decay with a 3 ms linear attack, so the thump does not start with a click.
    const double v = std::sin(kTau * f * t) * std::exp(-t * 18) * std::min(1.0, t / 0.003);
    b.left[first + k] += static_cast<float>(v * gain);
    b.right[first + k] += static_cast<float>(v * gain);
  }
}

// Fades the edges before normalizing, so the final peak is the one asked for; any write failure
// ends the whole tool with exit status 1.
void Save(StereoBuffer& b, const std::string& path, double peak) {
  FadeEdges(b, 0.002, 0.05);
  Normalize(b, peak);
  if (!WriteWav(b, path, true)) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// The music's path: longer edge fades, a fixed peak of 0.75, and an exit on failure like Save.
void SaveMusic(StereoBuffer& b, const std::string& path) {
  FadeEdges(b, 0.02, 0.6);
  Normalize(b, 0.75);
  if (!WriteMp3(b, path, 96)) {
    std::fprintf(stderr, "assetgen: lame failed for %s\n", path.c_str());
    std::exit(1);
  }
}

// Chords as MIDI notes, one per bar.
using Chord = std::vector<int>;

// 1: the café, a warm electric piano trio at 84 bpm.
void CafeMusic(const std::string& path) {
  // Seconds per beat, about 0.714 s; 12 bars of 4 beats make about 34.3 s.
  const double beat = 60.0 / 84.0;
  const int bars = 12;
  // The 0.6 s beyond the last bar leaves room for the final notes to ring out.
  StereoBuffer b(bars * 4 * beat + 0.6);
  // chords and walk are both indexed by bar % 4, so the four-bar cycle plays three times.
  const Chord chords[4] = {{50, 53, 57, 60, 64}, {43, 53, 57, 59, 64}, {48, 52, 55, 59, 62}, {45, 52, 55, 61, 64}};
  const int walk[4][4] = {{38, 41, 45, 43}, {31, 35, 38, 40}, {36, 40, 43, 42}, {33, 37, 40, 38}};
  for (int bar = 0; bar < bars; ++bar) {
    const Chord& ch = chords[bar % 4];
    const double t0 = bar * 4 * beat;
    // A bass note on every beat, each held for 95% of the beat.
    for (int k = 0; k < 4; ++k)
      AddBell(b, t0 + k * beat, beat * 0.95, NoteFrequency(walk[bar % 4][k]), 0.32, -0.1, 2.2, 0.15);
    // Comping on beats 1 and the and of 2.
    for (double at : {0.0, 1.5, 3.0})
      for (std::size_t i = 1; i < ch.size(); ++i)
        AddBell(b, t0 + at * beat + i * 0.012, beat * 1.2, NoteFrequency(ch[i] + 12), 0.07, (i % 2 ? 0.3 : -0.3), 3.0,
                0.45);
    // Eight hits per bar on the eighths; each odd hit comes 30 ms late and quieter, and the fifth
    // argument (300 + bar * 8 + k) differs for every hit.
    for (int k = 0; k < 8; ++k)
      AddNoiseHit(b, t0 + k * beat / 2 + (k % 2) * 0.03, 0.07, k % 2 ? 0.025 : 0.04, 300 + bar * 8 + k, 0.4);
  }
  // Each row is {bar, beat in the bar, length in beats, MIDI note}: {2, 1.5, 0.5, 79} starts at
  // 9.5 beats, about 6.79 s.
  const double melody[][4] = {{0, 0, 1, 76},     {0, 1, 0.5, 74},   {0, 1.5, 1.5, 72}, {1, 0, 2, 71}, {1, 2, 1, 74},
                              {2, 0, 1.5, 76},   {2, 1.5, 0.5, 79}, {2, 2, 2, 76},     {3, 0, 3, 73}, {4, 0, 1, 77},
                              {4, 1, 1, 76},     {4, 2, 2, 74},     {5, 0, 1, 71},     {5, 1, 1, 72}, {5, 2, 2, 74},
                              {6, 0, 2, 72},     {6, 2, 1, 71},     {6, 3, 1, 69},     {7, 0, 4, 73}, {8, 0, 1.5, 81},
                              {8, 1.5, 0.5, 79}, {8, 2, 2, 77},     {9, 0, 2, 76},     {9, 2, 2, 74}, {10, 0, 3, 72},
                              {10, 3, 1, 74},    {11, 0, 4, 76}};
  // Each note rings 0.4 s past its written length; the note is stored as a double and cast back to
  // int.
  for (const auto& m : melody)
    AddBell(b, (m[0] * 4 + m[1]) * beat, m[2] * beat + 0.4, NoteFrequency(static_cast<int>(m[3])), 0.2, 0.15, 2.0, 0.5);
  // The echo is applied last, to the whole mix.
  AddEcho(b, beat * 0.5, 0.25, 0.25);
  SaveMusic(b, path);
}

// 2: the shower, soft minor pads over the sound of rain at 70 bpm.
void RainMusic(const std::string& path) {
  // About 0.857 s a beat; 8 bars last about 27.4 s.
  const double beat = 60.0 / 70.0;
  const int bars = 8;
  StereoBuffer b(bars * 4 * beat + 0.6);
  const Chord chords[4] = {{57, 60, 64, 67}, {53, 57, 60, 64}, {48, 55, 60, 64}, {55, 59, 62, 66}};
  const int bass[4] = {45, 41, 48, 43};
  for (int bar = 0; bar < bars; ++bar) {
    const double t0 = bar * 4 * beat;
    // The spread is (n % 3 - 1) * 0.4, so note 57 gets -0.4 and note 64 gets 0.
    for (int n : chords[bar % 4]) AddPad(b, t0, 4 * beat + 0.4, NoteFrequency(n), 0.09, (n % 3 - 1) * 0.4);
    AddBell(b, t0, 4 * beat, NoteFrequency(bass[bar % 4]), 0.3, 0, 1.0, 0.1);
    // (k + bar) % 4 starts the arpeggio one chord tone later each bar; every chord has four notes,
    // so the index stays in range.
    for (int k = 0; k < 4; ++k)
      AddBell(b, t0 + k * beat, beat * 2, NoteFrequency(chords[bar % 4][(k + bar) % 4] + 12), 0.08, k % 2 ? 0.5 : -0.5,
              2.0, 0.3);
  }
  const double melody[][4] = {{0, 1, 1, 76}, {0, 2, 2, 72}, {1, 0, 3, 69}, {2, 1, 1, 72}, {2, 2, 2, 76},
                              {3, 0, 3, 74}, {4, 1, 1, 76}, {4, 2, 2, 79}, {5, 0, 2, 77}, {5, 2, 2, 76},
                              {6, 0, 2, 72}, {6, 2, 2, 71}, {7, 0, 4, 69}};
  for (const auto& m : melody)
    AddBell(b, (m[0] * 4 + m[1]) * beat, m[2] * beat + 0.6, NoteFrequency(static_cast<int>(m[3])), 0.16, -0.1, 1.4,
            0.3);
  // The rain covers the whole buffer, and it is added before the echo, so the rain is echoed too.
  AddRainBed(b, 0, bars * 4 * beat + 0.6, 0.35, 77);
  AddEcho(b, beat * 0.75, 0.3, 0.3);
  SaveMusic(b, path);
}

// 3: hurrying, light plucks over a running bass at 128 bpm.
void HurryMusic(const std::string& path) {
  // About 0.469 s a beat; 16 bars last about 30 s.
  const double beat = 60.0 / 128.0;
  const int bars = 16;
  StereoBuffer b(bars * 4 * beat + 0.5);
  const Chord chords[4] = {{62, 65, 69}, {60, 64, 67}, {58, 62, 65}, {57, 61, 64}};
  const int bass[4] = {38, 36, 34, 33};
  for (int bar = 0; bar < bars; ++bar) {
    const double t0 = bar * 4 * beat;
    const Chord& ch = chords[bar % 4];
    for (int k = 0; k < 8; ++k) {
      // The fourth and eighth eighths of each bar (k % 4 == 3) are raised seven semitones, so 38
      // becomes 45.
      AddBell(b, t0 + k * beat / 2, beat * 0.45, NoteFrequency(bass[bar % 4] + (k % 4 == 3 ? 7 : 0)), 0.28, 0, 5.0,
              0.2);
      // ch[k % 3] cycles the three-note chords; every chord here has exactly three notes.
      AddBell(b, t0 + k * beat / 2, beat * 0.4, NoteFrequency(ch[k % 3] + 12), 0.09, (k % 2 ? 0.4 : -0.4), 9.0, 0.5);
      AddNoiseHit(b, t0 + k * beat / 2, 0.05, k % 2 ? 0.02 : 0.035, 900 + bar * 8 + k);
    }
    // A thump on the fourth beat of every second bar.
    if (bar % 2 == 1) AddThump(b, t0 + 3 * beat, 70, 0.25);
  }
  // One note per bar; the first four entries are never played, since the line enters at bar 4.
  const int line[16] = {74, 77, 76, 72, 74, 79, 77, 76, 74, 77, 81, 79, 77, 76, 74, 73};
  for (int bar = 0; bar < bars; ++bar)
    if (bar >= 4) AddBell(b, bar * 4 * beat, beat * 3, NoteFrequency(line[bar]), 0.14, 0.2, 2.5, 0.4);
  AddEcho(b, beat * 0.5, 0.2, 0.2);
  SaveMusic(b, path);
}

// 4: after the rain, bright and open at 92 bpm.
void AfterRainMusic(const std::string& path) {
  const double beat = 60.0 / 92.0;
  const int bars = 12;
  StereoBuffer b(bars * 4 * beat + 0.8);
  const Chord chords[4] = {{60, 64, 67, 71}, {59, 62, 67, 74}, {57, 60, 64, 69}, {53, 57, 60, 65}};
  const int bass[4] = {48, 47, 45, 41};
  for (int bar = 0; bar < bars; ++bar) {
    const double t0 = bar * 4 * beat;
    // Odd notes go to one side and even notes to the other.
    for (int n : chords[bar % 4]) AddPad(b, t0, 4 * beat + 0.3, NoteFrequency(n), 0.07, (n % 2 ? 0.3 : -0.3));
    // The root fills the first half-bar; the next call plays the note seven semitones up for the
    // second half.
    AddBell(b, t0, 2 * beat, NoteFrequency(bass[bar % 4]), 0.3, 0, 1.5, 0.2);
    AddBell(b, t0 + 2 * beat, 2 * beat, NoteFrequency(bass[bar % 4] + 7), 0.22, 0, 1.5, 0.2);
    // (k * 2 + bar) % 4 alternates two chord tones within a bar: tones 0 and 2 in even bars, 1 and
    // 3 in odd ones.
    for (int k = 0; k < 8; ++k)
      AddBell(b, t0 + k * beat / 2, beat, NoteFrequency(chords[bar % 4][(k * 2 + bar) % 4] + 12), 0.06,
              k % 2 ? 0.45 : -0.45, 3.5, 0.35);
  }
  const double melody[][4] = {{0, 0, 1, 79},   {0, 1, 1, 76},     {0, 2, 2, 72}, {1, 0, 1.5, 74}, {1, 1.5, 0.5, 76},
                              {1, 2, 2, 79},   {2, 0, 3, 81},     {3, 0, 1, 79}, {3, 1, 1, 77},   {3, 2, 2, 76},
                              {4, 0, 1, 79},   {4, 1, 1, 84},     {4, 2, 2, 83}, {5, 0, 2, 79},   {5, 2, 2, 74},
                              {6, 0, 1.5, 76}, {6, 1.5, 0.5, 77}, {6, 2, 2, 81}, {7, 0, 4, 77},   {8, 0, 2, 76},
                              {8, 2, 2, 79},   {9, 0, 2, 83},     {9, 2, 2, 81}, {10, 0, 2, 79},  {10, 2, 2, 77},
                              {11, 0, 4, 76}};
  for (const auto& m : melody)
    AddBell(b, (m[0] * 4 + m[1]) * beat, m[2] * beat + 0.6, NoteFrequency(static_cast<int>(m[3])), 0.2, 0.1, 1.6, 0.45);
  AddEcho(b, beat * 0.75, 0.3, 0.3);
  SaveMusic(b, path);
}

}  // namespace

// The output folder sits beside the Data directory: dataDir "/x/Data" gives
// "/x/scenarios/RainyAfternoon".
QV_ASSET_GENERATOR("sample", RainyAfternoonEpisodeSounds) {
  namespace fs = std::filesystem;
  const std::string root = (fs::path(dataDir).parent_path() / "scenarios" / "RainyAfternoon").string();
  const std::string base = root.empty() ? "scenarios/RainyAfternoon" : root;
  // Both end in a slash, so file names are appended directly.
  const std::string bgm = base + "/BGM/", sound = base + "/Sound/";

  CafeMusic(bgm + "Komorebi.mp3");
  RainMusic(bgm + "Shower.mp3");
  HurryMusic(bgm + "Hurry.mp3");
  AfterRainMusic(bgm + "AfterTheRain.mp3");
  // The ids 1 to 4 pair each id with the file written just above.
  WriteTextFile(bgm + "BGMList.txt", {"// id,file: the episode's music.", "1,Komorebi.mp3", "2,Shower.mp3",
                                      "3,Hurry.mp3", "4,AfterTheRain.mp3"});

  {  // 1: the café's door bell.
    StereoBuffer b(1.2);
    const int notes[] = {88, 84, 91, 86};
    // Four notes 90 ms apart, alternating sides.
    for (int i = 0; i < 4; ++i) AddBell(b, i * 0.09, 1.0, NoteFrequency(notes[i]), 0.4, (i % 2 ? 0.3 : -0.3), 5, 0.6);
    Save(b, sound + "DoorBell.wav", 0.6);
  }
  {  // 2: the shower breaks: a swell of rain and a far rumble.
    StereoBuffer b(2.6);
    AddRainBed(b, 0, 2.6, 0.9, 5);
    // Six thumps 0.22 s apart, rising from 38 to 48 Hz while the gain falls from 0.35 to 0.15.
    for (int i = 0; i < 6; ++i) AddThump(b, 0.1 + i * 0.22, 38 + i * 2, 0.35 - i * 0.04);
    Save(b, sound + "Shower.wav", 0.6);
  }
  {  // 3: running steps on a wet road.
    StereoBuffer b(1.3);
    for (int i = 0; i < 6; ++i) {
      // A step every 0.2 s alternates 90 and 102 Hz, with its noise hit 10 ms after the thump.
      AddThump(b, i * 0.2, 90 + (i % 2) * 12, 0.5);
      AddNoiseHit(b, i * 0.2 + 0.01, 0.08, 0.35, 40 + i, i % 2 ? 0.2 : -0.2);
    }
    Save(b, sound + "Steps.wav", 0.55);
  }
  {  // 4: a page turned.
    StereoBuffer b(0.45);
    AddNoiseHit(b, 0, 0.4, 0.7, 4321);
    // The second hit starts 0.12 s in and is quieter.
    AddNoiseHit(b, 0.12, 0.25, 0.4, 4322, 0.3);
    Save(b, sound + "Paper.wav", 0.45);
  }
  {  // 5: the station's announcement chime.
    StereoBuffer b(2.0);
    AddBell(b, 0, 1.2, NoteFrequency(76), 0.5, 0, 2.2, 0.4);
    // The second tone enters 0.45 s after the first and four semitones lower.
    AddBell(b, 0.45, 1.5, NoteFrequency(72), 0.5, 0, 2.0, 0.4);
    AddEcho(b, 0.18, 0.3, 0.3);
    Save(b, sound + "Chime.wav", 0.5);
  }
  {  // 6: a door opened and closed.
    StereoBuffer b(0.6);
    AddThump(b, 0, 110, 0.6);
    AddBell(b, 0.01, 0.1, NoteFrequency(74), 0.3, 0, 40, 0.6);
    AddThump(b, 0.32, 80, 0.5);
    Save(b, sound + "Door.wav", 0.5);
  }
  {  // 7: a jolt of urgency: two quick heartbeats.
    StereoBuffer b(0.7);
    AddThump(b, 0, 55, 0.8);
    AddThump(b, 0.18, 50, 0.6);
    AddBell(b, 0.0, 0.3, NoteFrequency(83), 0.12, 0, 12, 0.2);
    Save(b, sound + "Jolt.wav", 0.6);
  }
  {  // 8: relief: a rising sparkle.
    StereoBuffer b(1.8);
    const int notes[] = {72, 76, 79, 84, 88};
    // The spread (i - 2) * 0.25 runs from -0.5 to 0.5 across the five rising notes.
    for (int i = 0; i < 5; ++i) AddBell(b, i * 0.08, 1.4, NoteFrequency(notes[i]), 0.35, (i - 2) * 0.25, 3, 0.4);
    AddEcho(b, 0.15, 0.3, 0.3);
    Save(b, sound + "Relief.wav", 0.55);
  }
  {  // 15: time passing: a clock's ticks and a soft chime.
    StereoBuffer b(1.6);
    // Six short ticks 0.16 s apart, alternating notes 96 and 93.
    for (int i = 0; i < 6; ++i)
      AddBell(b, i * 0.16, 0.05, NoteFrequency(i % 2 ? 93 : 96), 0.35, i % 2 ? 0.2 : -0.2, 60, 0.2);
    AddBell(b, 0.95, 0.6, NoteFrequency(79), 0.3, 0, 3.5, 0.4);
    Save(b, sound + "Clock.wav", 0.5);
  }
  // The ids here must match the blocks above, including the jump from 8 to 15.
  WriteTextFile(sound + "SoundFileList.txt",
                {"// id,file: the episode's sound effects (15 sounds with the time-passing strip).", "1,DoorBell.wav",
                 "2,Shower.wav", "3,Steps.wav", "4,Paper.wav", "5,Chime.wav", "6,Door.wav", "7,Jolt.wav",
                 "8,Relief.wav", "15,Clock.wav"});
}

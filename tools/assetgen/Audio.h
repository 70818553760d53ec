// Sound synthesis for the system's interface sounds and music: deterministic
// sample arithmetic, written as 16-bit PCM WAV (and MP3 through Debian's lame).
#pragma once

#include <string>
#include <vector>

constexpr int kSampleRate = 44100;

struct StereoBuffer {
  std::vector<float> left, right;
  explicit StereoBuffer(double seconds) : left(static_cast<std::size_t>(seconds * kSampleRate)), right(left.size()) {}
  std::size_t Frames() const { return left.size(); }
};

double NoteFrequency(int midiNote);

// Adds a plucked/bell-like note: sine partials with an exponential decay.
void AddBell(StereoBuffer& buf, double startSec, double durationSec, double freq, double gain, double pan = 0.0,
             double decay = 3.0, double brightness = 0.35);
// Adds a soft pad note: slow attack and release, slightly detuned sines.
void AddPad(StereoBuffer& buf, double startSec, double durationSec, double freq, double gain, double pan = 0.0);
// Adds a short noise burst (brushed percussion), deterministic.
void AddNoiseHit(StereoBuffer& buf, double startSec, double durationSec, double gain, unsigned seed, double pan = 0.0);
// A simple feedback echo for space.
void AddEcho(StereoBuffer& buf, double delaySec, double feedback, double mix);
// Scales so the peak is `peak` (0..1).
void Normalize(StereoBuffer& buf, double peak);
// Short fades at both ends so loops and one-shots never click.
void FadeEdges(StereoBuffer& buf, double inSec, double outSec);

bool WriteWav(const StereoBuffer& buf, const std::string& path, bool mono = false);
// Encodes through the `lame` encoder (Debian package lame). Returns false when it fails.
bool WriteMp3(const StereoBuffer& buf, const std::string& path, int kbps = 128);

// The volume curve of sounds: 0..255 to hundredths of a decibel, and those to
// the mixer's linear volume 0..128.
#pragma once

namespace platform {
// trunc(5000 x log10(v / 255)), floor -10000 (0 and below: -10000, 255 and up: 0).
int VolumeToHundredthsDb(int volume);
// round(128 x 10^(dB / 20)) for dB = hundredths / 100.
int MixerVolumeOf(int hundredthsDb);
}  // namespace platform

// The sample scenario as a folder whose music is re-encoded: its tracks
// repeated to a given length (or kept at their own) in MP3, Ogg Vorbis, Opus
// or 24-bit WAV (with a plain or an extensible header), as real scenarios
// ship them. The tracks are made from the sample's own MP3 files with
// Debian's encoders (lame, oggenc, opusenc, sox) the first time
// a variant is asked for, and kept under the system's temporary folder for the
// next runs, so that no large file is part of the repository.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvbench {

enum class TrackFormat { Mp3, Vorbis, Opus, Wav24, Wav24Extensible };

inline const char* ExtensionOf(TrackFormat format) {
  switch (format) {
    case TrackFormat::Mp3: return "mp3";
    case TrackFormat::Vorbis: return "ogg";
    case TrackFormat::Opus: return "opus";
    case TrackFormat::Wav24:
    case TrackFormat::Wav24Extensible: return "wav";
  }
  return "";
}

// The name of a variant's cached folder.
inline const char* VariantNameOf(TrackFormat format) {
  return format == TrackFormat::Wav24 ? "wav24" : format == TrackFormat::Wav24Extensible ? "wav24ext" : ExtensionOf(format);
}

namespace detail {

inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::vector<char> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Rewrites a 16-bit PCM WAV with its samples repeated to `seconds`.
inline bool RepeatWav(const std::filesystem::path& in, const std::filesystem::path& out, int seconds) {
  const std::vector<char> wav = ReadAll(in);
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::size_t dataAt = 0, dataSize = 0;
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, &wav[at + 4], 4);
    if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 16 <= wav.size()) {
      std::memcpy(&channels, &wav[at + 10], 2);
      std::memcpy(&rate, &wav[at + 12], 4);
    } else if (std::memcmp(&wav[at], "data", 4) == 0) {
      dataAt = at + 8;
      dataSize = std::min<std::size_t>(size, wav.size() - dataAt);
      break;
    }
    at += 8 + size + (size & 1);
  }
  if (channels == 0 || rate == 0 || dataSize == 0) return false;
  const std::size_t frameBytes = 2u * channels;
  const std::size_t wanted = static_cast<std::size_t>(seconds) * rate * frameBytes;
  std::vector<char> pcm;
  pcm.reserve(wanted);
  while (pcm.size() < wanted)
    pcm.insert(
        pcm.end(), wav.begin() + static_cast<long>(dataAt),
        wav.begin() + static_cast<long>(dataAt + std::min(dataSize / frameBytes * frameBytes, wanted - pcm.size())));
  auto put32 = [](std::ofstream& o, std::uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [](std::ofstream& o, std::uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream o(out, std::ios::binary);
  o.write("RIFF", 4);
  put32(o, static_cast<std::uint32_t>(36 + pcm.size()));
  o.write("WAVEfmt ", 8);
  put32(o, 16);
  put16(o, 1);
  put16(o, channels);
  put32(o, rate);
  put32(o, static_cast<std::uint32_t>(rate * frameBytes));
  put16(o, static_cast<std::uint16_t>(frameBytes));
  put16(o, 16);
  o.write("data", 4);
  put32(o, static_cast<std::uint32_t>(pcm.size()));
  o.write(pcm.data(), static_cast<std::streamsize>(pcm.size()));
  return static_cast<bool>(o);
}

inline bool Encode(TrackFormat format, const std::filesystem::path& wav, const std::filesystem::path& out) {
  switch (format) {
    case TrackFormat::Mp3: return Run("lame --quiet --noreplaygain -b 128 " + Quoted(wav) + " " + Quoted(out));
    case TrackFormat::Vorbis: return Run("oggenc -Q -q 4 -o " + Quoted(out) + " " + Quoted(wav));
    case TrackFormat::Opus: return Run("opusenc --quiet --bitrate 96 " + Quoted(wav) + " " + Quoted(out));
    // sox writes an extensible header for more than 16 bits unless told to write a plain one.
    case TrackFormat::Wav24: return Run("sox " + Quoted(wav) + " -t wavpcm -b 24 " + Quoted(out));
    case TrackFormat::Wav24Extensible: return Run("sox " + Quoted(wav) + " -b 24 " + Quoted(out));
  }
  return false;
}

}  // namespace detail

// The path of a copy of the sample scenario folder (source: the repository's
// scenarios/RainyAfternoon, relative to the working directory) whose music list
// names its tracks in `format`, each repeated to `seconds` (0: each at its own
// length). "" when an encoder is missing or a step fails.
inline std::string LongTrackScenario(TrackFormat format, int seconds) {
  namespace fs = std::filesystem;
  const fs::path source = fs::absolute("scenarios/RainyAfternoon");
  const fs::path cache = fs::temp_directory_path() / "qv-bench-tracks" /
                         (std::string(VariantNameOf(format)) + "-" + std::to_string(seconds)) / "RainyAfternoon";
  if (fs::exists(cache / "BGM" / "BGMList.txt")) return cache.string();
  std::error_code error;
  fs::remove_all(cache, error);
  fs::create_directories(cache.parent_path());
  const fs::path building = cache.string() + ".part";
  fs::remove_all(building, error);
  fs::copy(source, building, fs::copy_options::recursive, error);
  if (error) return "";
  // Every track the list names, with the list rewritten for the new names.
  std::ifstream list(source / "BGM" / "BGMList.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
  const fs::path work = building / "BGM" / "work";
  fs::create_directories(work);
  for (const fs::directory_entry& entry : fs::directory_iterator(source / "BGM")) {
    if (entry.path().extension() != ".mp3") continue;
    const std::string stem = entry.path().stem().string();
    const fs::path decoded = work / (stem + "-decoded.wav"), repeated = work / (stem + "-long.wav");
    const fs::path out = building / "BGM" / (stem + "." + ExtensionOf(format));
    if (format == TrackFormat::Mp3 && seconds == 0) continue;  // the sample's own file
    fs::remove(building / "BGM" / entry.path().filename());
    if (!detail::Run("lame --quiet --decode " + detail::Quoted(entry.path()) + " " + detail::Quoted(decoded)))
      return "";
    if (seconds > 0 && !detail::RepeatWav(decoded, repeated, seconds)) return "";
    if (!detail::Encode(format, seconds > 0 ? repeated : decoded, out)) return "";
    const std::string from = stem + ".mp3", to = stem + "." + ExtensionOf(format);
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
      text.replace(at, from.size(), to);
  }
  fs::remove_all(work);
  std::ofstream(building / "BGM" / "BGMList.txt", std::ios::binary) << text;
  fs::rename(building, cache);
  return cache.string();
}

}  // namespace qvbench

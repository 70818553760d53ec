// A scratch folder for one test and the small files tests write into it
// (text, raw bytes, PNG pictures, WAV sounds), so no fixture file is committed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// A fresh, empty folder under the system's temporary directory, named
// "<prefix>-<pid>-<serial>", removed with everything in it at the end.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix = "quillvarn");
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& Path() const { return text_; }
  // The path of a file in the folder ("" names the folder itself, with a
  // trailing separator).
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::string operator/(const std::string& name) const { return File(name); }

  // Each writer makes the file's folders and returns the file's path.
  // The lines, each ended by CR LF (the line end of the data files).
  std::string Write(const std::string& name, const std::vector<std::string>& lines) const;
  std::string WriteRaw(const std::string& name, const std::string& bytes) const;
  // A PNG of w x h pixels whose colour at (x, y) is pixel(x, y) as 0xAARRGGBB,
  // or of one colour; "" when the picture could not be written.
  std::string WritePng(const std::string& name, int w, int h,
                       const std::function<std::uint32_t(int, int)>& pixel) const;
  std::string WritePng(const std::string& name, int w, int h, std::uint32_t argb = 0xFF336699) const;
  // A short silent mono 16-bit WAV.
  std::string WriteWav(const std::string& name, int milliseconds = 50) const;

 private:
  std::filesystem::path path_;
  std::string text_;
};

// Writes the bytes to the file (its folder must exist); false when that fails.
bool WriteBytes(const std::string& path, const std::string& bytes);
// The bytes of a whole file ("" when it cannot be read).
std::string ReadBytes(const std::string& path);
// A PNG of w x h pixels whose colour at (x, y) is pixel(x, y) as 0xAARRGGBB.
bool WritePng(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& pixel);
// The bytes of a mono 16-bit PCM WAV of `milliseconds` at 22050 Hz whose
// i-th sample is sample(i); silence without a function.
std::string WavBytes(int milliseconds, const std::function<std::int16_t(int)>& sample = {});
// A short silent mono 16-bit WAV file.
bool WriteWav(const std::string& path, int milliseconds = 50);
// The bytes of a WAV of `milliseconds` of a quiet square wave (a sound that is
// not silence).
inline std::string SquareWavBytes(int milliseconds) {
  return WavBytes(milliseconds, [](int i) { return static_cast<std::int16_t>((i / 50) % 2 ? 2000 : -2000); });
}

}  // namespace qvtest

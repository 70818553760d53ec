/*
 * Gives each test a fresh folder under the system temporary directory, named from a prefix, the
 * process id and a serial, and removes it with everything inside when the Scratch is destroyed.
 * Files go under it by name, with any folders the name holds: raw bytes, CRLF-ended text lines,
 * ARGB PNGs through SDL_image, and mono 16-bit PCM WAVs at 22050 Hz.
 */
#include "support/Scratch.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

namespace qvtest {

namespace fs = std::filesystem;

namespace {

// Removes a folder tree, first giving its owner back every permission on the
// folder and the folders inside it, so a test that made one read-only or
// unlistable leaves nothing behind. Links are not followed.
void RemoveTree(const fs::path& root) {
  std::error_code ec;
  // Errors land in ec and are never thrown; symlink_status makes a link at the root count as
  // present, even a broken one, so it is removed too.
  if (!fs::exists(fs::symlink_status(root, ec))) return;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // A folder is opened only on the increment after its entry, so granting access here lets the
    // walk descend; links are skipped because permissions would follow them out of the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root, ec);
}

}  // namespace

Scratch::Scratch(const std::string& prefix) {
  static std::atomic<int> serial{0};
  // For example prefix "fonts" in process 4321 on its second Scratch gives fonts-4321-2; the
  // atomic serial keeps threads apart.
  path_ = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  RemoveTree(path_);  // left by an earlier run that had the same process id
  fs::create_directories(path_);
  text_ = path_.string();
}

Scratch::~Scratch() { RemoveTree(path_); }

std::string Scratch::Write(const std::string& name, const std::vector<std::string>& lines) const {
  std::string text;
  // Every line, the last included, ends in CRLF.
  for (const auto& line : lines) text += line + "\r\n";
  return WriteRaw(name, text);
}

std::string Scratch::WriteRaw(const std::string& name, const std::string& bytes) const {
  fs::path file = path_ / name;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

std::string Scratch::WritePng(const std::string& name, int w, int h,
                              const std::function<std::uint32_t(int, int)>& pixel) const {
  fs::path file = path_ / name;
  fs::create_directories(file.parent_path());
  // An empty string tells that the PNG could not be made or saved.
  return qvtest::WritePng(file.string(), w, h, pixel) ? file.string() : std::string();
}

std::string Scratch::WritePng(const std::string& name, int w, int h, std::uint32_t argb) const {
  return WritePng(name, w, h, [argb](int, int) { return argb; });
}

std::string Scratch::WriteWav(const std::string& name, int milliseconds) const {
  return WriteRaw(name, WavBytes(milliseconds));
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first lets a failed final flush show in the stream state.
  out.close();
  return static_cast<bool>(out);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives an empty string, as an empty file does.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WritePng(const std::string& path, int w, int h, const std::function<std::uint32_t(int, int)>& pixel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return false;
  for (int y = 0; y < h; ++y) {
    // Rows are stepped by pitch, which may exceed four bytes a pixel.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
  }
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

std::string WavBytes(int milliseconds, const std::function<std::int16_t(int)>& sample) {
  const int rate = 22050;
  // For example 500 ms gives 11025 samples, 22050 data bytes.
  const std::uint32_t samples = static_cast<std::uint32_t>(rate * milliseconds / 1000);
  const std::uint32_t dataBytes = samples * 2;
  std::string b;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&](std::uint16_t v) {
    for (int i = 0; i < 2; ++i) b += static_cast<char>(v >> (8 * i));
  };
  b += "RIFF";
  // The RIFF size counts the 36 header bytes after this field plus the data.
  u32(36 + dataBytes);
  b += "WAVE";
  b += "fmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  // Byte rate and block align follow from one channel of two-byte samples.
  u32(rate * 2);
  u16(2);
  u16(16);
  b += "data";
  u32(dataBytes);
  if (!sample) {
    b.append(dataBytes, '\0');
  } else {
    for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(sample(static_cast<int>(i))));
  }
  return b;
}

bool WriteWav(const std::string& path, int milliseconds) { return WriteBytes(path, WavBytes(milliseconds)); }

}  // namespace qvtest

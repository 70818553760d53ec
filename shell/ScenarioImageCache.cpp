#include "shell/ScenarioImageCache.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Size and modification time of one file on disk; none when it is not there.
struct FileStamp {
  bool present = false;
  std::uintmax_t size = 0;
  fs::file_time_type::rep modified = 0;
  bool operator==(const FileStamp& o) const {
    return std::tie(present, size, modified) == std::tie(o.present, o.size, o.modified);
  }
};

FileStamp StampOf(const fs::path& path) {
  std::error_code error;
  FileStamp stamp;
  if (!fs::is_regular_file(path, error)) return stamp;
  stamp.size = fs::file_size(path, error);
  if (error) return stamp;
  stamp.modified = fs::last_write_time(path, error).time_since_epoch().count();
  stamp.present = !error;
  return stamp;
}

// What the picture is read from: the scenario's archive (under either case
// of its extension) or, for a plain folder, the picture file itself.
struct Identity {
  FileStamp upperArchive, lowerArchive, picture;
  bool Known() const { return upperArchive.present || lowerArchive.present || picture.present; }
  bool operator==(const Identity& o) const {
    return upperArchive == o.upperArchive && lowerArchive == o.lowerArchive && picture == o.picture;
  }
};

struct Entry {
  Identity identity;
  ImageHandle image = -1;
};

std::map<std::string, Entry>& Cache() {
  static std::map<std::string, Entry> cache;
  return cache;
}

bool Live(ImageHandle image) {
  int w = 0, h = 0;
  return image > 0 && GetImageSize(image, &w, &h) == 0;
}

}  // namespace

ImageHandle LoadScenarioImage(const std::string& folder, const std::string& imagePath) {
  std::error_code error;
  const fs::path absolute = fs::absolute(imagePath, error);
  if (error) return LoadImageFile(imagePath.c_str(), 0);
  Identity identity;
  identity.upperArchive = StampOf(fs::absolute(folder + ".DXA", error));
  identity.lowerArchive = StampOf(fs::absolute(folder + ".dxa", error));
  identity.picture = StampOf(absolute);

  auto& cache = Cache();
  const std::string key = absolute.string();
  auto it = cache.find(key);
  if (it != cache.end()) {
    if (identity.Known() && it->second.identity == identity && Live(it->second.image)) return it->second.image;
    ReleaseHandle(it->second.image);
    cache.erase(it);
  }
  const ImageHandle image = LoadImageFile(imagePath.c_str(), 0);
  // Kept also when its files cannot be told apart from a later change: the
  // next entry then releases it and loads it again.
  if (image > 0) cache[key] = {identity, image};
  return image;
}

void ResetScenarioImageCache() {
  for (auto& [key, entry] : Cache()) ReleaseHandle(entry.image);
  Cache().clear();
}

// qv_assetgen <Data directory> [group ...]: writes the system's images and
// sounds. With no group every generator runs.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Canvas.h"

namespace {
struct Entry {
  std::string group, name;
  AssetGeneratorFn fn;
};
std::vector<Entry>& Registry() {
  static std::vector<Entry> entries;
  return entries;
}
}  // namespace

AssetGeneratorRegistration::AssetGeneratorRegistration(const char* group, const char* name, AssetGeneratorFn fn) {
  Registry().push_back({group, name, fn});
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <Data directory> [group ...]\n", argv[0]);
    return 2;
  }
  std::string dataDir = argv[1];
  std::vector<std::string> groups(argv + 2, argv + argc);
  TTF_Init();
  IMG_Init(IMG_INIT_PNG);
  // Link order differs between builds; sort so runs are repeatable.
  auto entries = Registry();
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.group != b.group ? a.group < b.group : a.name < b.name; });
  for (const auto& e : entries) {
    if (!groups.empty() && std::find(groups.begin(), groups.end(), e.group) == groups.end()) continue;
    std::printf("%s/%s\n", e.group.c_str(), e.name.c_str());
    e.fn(dataDir);
  }
  TTF_Quit();
  return 0;
}

// Packs a scenario folder into the ".DXA" archive the viewer reads, with the
// test packer and the program's archive key:
//   build/tests/qv_pack_scenario scenarios/RainyAfternoon Data/ScenarioData/RainyAfternoon.DXA
// Text files are LZ-coded; pictures and sounds, already compressed, are stored
// as they are.
#include <cstdio>
#include <string>

#include "support/DxaPacker.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <scenario folder> <archive.DXA>\n", argv[0]);
    return 2;
  }
  qvtest::dxapack::Options options;
  options.keyString = QUILLVARN_ARCHIVE_KEY;
  auto storageFor = [](const std::string& path) {
    const bool text = path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
    return text ? qvtest::dxapack::Storage::Lz : qvtest::dxapack::Storage::Raw;
  };
  if (!qvtest::dxapack::PackDirectory(argv[1], argv[2], options, storageFor)) {
    std::fprintf(stderr, "cannot pack %s into %s\n", argv[1], argv[2]);
    return 1;
  }
  std::printf("%s\n", argv[2]);
  return 0;
}

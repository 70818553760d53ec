#include "EpisodeMaps.h"

namespace episodemaps {
namespace {

// A blank grid of w x h tiles filled with `fill`, and a room copied into it.
std::vector<std::string> Blank(int w, int h, char fill) { return std::vector<std::string>(h, std::string(w, fill)); }
void Place(std::vector<std::string>& grid, int col, int row, const std::vector<std::string>& room) {
  for (std::size_t r = 0; r < room.size(); ++r)
    for (std::size_t c = 0; c < room[r].size(); ++c) grid[row + r][col + c] = room[r][c];
}

// Map 0: the café "こもれび", 12 x 10 tiles and three columns of roofs at the
// right, so that the view can keep Hina clear of the status panel; the
// sidewalk shows below its front wall. The master stands behind the
// counter at (2, 2); Hina starts beside her table at (9, 5); the door is the
// pair (5, 9)-(6, 9).
MapSpec Cafe() {
  MapSpec m{0, "喫茶こもれび", "Cafe", "Cafe", 0, {}, {}, -1};
  m.rows = {
      "TTTTTTTTTTTT   ", "[SSmWwwWwwR]   ", "[...c.L..L.]   ", "[CCKc......]   ", "[.....t.i..]   ",
      "[.....h.h..]   ", "[p.........]   ", "[..t....,,p]   ", "[..h..gg,,.]   ", "BBBBBDDBBBBB   ",
  };
  m.legend = {
      {' ', kCRoof, -1, -1, true},          {'T', kCWallTop, -1, -1, true},
      {'[', kCRoof, kCSideWallL, -1, true}, {']', kCRoof, kCSideWallR, -1, true},
      {'W', kCWall, -1, -1, true},          {'w', kCWindow, -1, -1, true},
      {'S', kCShelf, -1, -1, true},         {'m', kCMenu, -1, -1, true},
      {'R', kCRestroomDoor, -1, -1, true},  {'B', kCOutsideWalk, kCBottomWall, -1, true},
      {'D', kCDoor, -1, -1, false},         {'g', kCDoormat, -1, -1, false},
      {'.', kCFloor, -1, -1, false},        {',', kCRug, -1, -1, false},
      {'L', kCFloor, -1, kCLamp, false},    {'c', kCFloor, kCCounterSide, -1, true},
      {'C', kCFloor, kCCounter, -1, true},  {'K', kCFloor, kCCounterMachine, -1, true},
      {'t', kCFloor, kCTable, -1, true},    {'i', kCFloor, kCTableTea, -1, true},
      {'h', kCFloor, kCChair, -1, true},    {'p', kCFloor, kCPlant, -1, true},
  };
  return m;
}

// Map 1: the street in front of the station, 34 x 17 tiles. Shop fronts on
// row 9 (café door (2, 9), bookshop door (10, 9), station entrance (25, 9)-
// (26, 9)); the sidewalk is row 10; the alley climbs from (19, 9)-(20, 9) to
// the station's back door over (19, 1)-(20, 1).
MapSpec Street() {
  MapSpec m{1, "駅前通り", "Street", "Street", 1, {}, {}, kSRain1};
  m.rows = Blank(34, 17, '^');
  m.rows[0][19] = m.rows[0][20] = 'E';
  for (int r = 1; r <= 9; ++r) {
    m.rows[r][18] = '{';
    m.rows[r][19] = m.rows[r][20] = 's';
    m.rows[r][21] = '}';
  }
  m.rows[4][20] = 'v';
  Place(m.rows, 0, 8, {"aaaaaggbbbbbbddjdd", "AAqAAGGBBBQBBDDDDD"});
  Place(m.rows, 22, 8, {"xxxwxxxxgggg", "XXXYYXXXGGGG"});
  m.rows[10] = std::string(34, '_');
  m.rows[10][6] = m.rows[10][16] = m.rows[10][28] = 'L';
  m.rows[10][14] = 'e';
  m.rows[11] = std::string(34, '=');
  m.rows[12] = "rrrroorrzzrrrrrrrrrrorrrrrrrrrrorr";
  m.rows[13] = "llllllllzzllllllllllllllllllllllll";
  m.rows[14] = "rrrrrrrrzzrrrrorrrrrrrrrrorrrrrrrr";
  m.rows[15] = std::string(34, '-');
  m.rows[16] = std::string(34, 'k');
  m.legend = {
      {'^', kSRoof, -1, -1, true},         {'E', kSAlleyTop, -1, -1, true},     {'{', kSAlleyWallL, -1, -1, true},
      {'}', kSAlleyWallR, -1, -1, true},   {'s', kSSteps, -1, -1, false},       {'v', kSSteps, kSVending, -1, true},
      {'a', kSCafeUpper, -1, -1, true},    {'A', kSCafeLower, -1, -1, true},    {'q', kSCafeDoor, -1, -1, true},
      {'g', kSBldgUpper, -1, -1, true},    {'G', kSBldgLower, -1, -1, true},    {'b', kSBookUpper, -1, -1, true},
      {'B', kSBookLower, -1, -1, true},    {'Q', kSBookDoor, -1, -1, false},    {'d', kSStoreUpper, -1, -1, true},
      {'D', kSStoreLower, -1, -1, true},   {'j', kSStoreSign, -1, -1, true},    {'w', kSStationSign, -1, -1, true},
      {'x', kSStationUpper, -1, -1, true}, {'X', kSStationLower, -1, -1, true}, {'Y', kSStationDoor, -1, -1, true},
      {'_', kSSidewalk, -1, -1, false},    {'L', kSSidewalk, kSLamp, -1, true}, {'e', kSSidewalk, kSBench, -1, true},
      {'=', kSCurb, -1, -1, false},        {'r', kSRoad, -1, -1, false},        {'l', kSRoadLine, -1, -1, false},
      {'z', kSCrosswalk, -1, -1, false},   {'o', kSPuddle, -1, -1, false},      {'-', kSSidewalkLow, -1, -1, false},
      {'k', kSFence, -1, -1, true},
  };
  return m;
}

// Map 2: the interiors, 60 x 18 tiles, three rooms far enough apart that the
// view never shows two: the bookshop at columns 0-11 (clerk (1, 5), entry
// (5, 8), notice (5, 1)), the station concourse at columns 20-35 (restroom
// door (29, 1), the queue on column 29 rows 2-7, entry (27, 10), attendant
// (24, 7)), the department store's stairs at columns 44-53 (entry (48, 13),
// restroom door (48, 1)). The rooms are seen cut open from above: below the
// front wall of each lies the wet sidewalk it opens onto, and the town's
// roofs fill the rest, so the view shows no empty black at a room's edge.
MapSpec Interiors() {
  MapSpec m{2, "屋内", "Interiors", "Interiors", 2, {}, {}, -1};
  m.rows = Blank(60, 18, ' ');
  Place(m.rows, 0, 0,
        {"TTTTTTTTTTTT", "[HHHHNHHHHH]", "[..........]", "[.hh....hh.]", "[.hh....hh.]", "[..........]", "[KK.....p..]",
         "[..........]", "[....gg....]", "BBBBBddBBBBB"});
  Place(m.rows, 20, 0,
        {"TTTTTTTTTTTTTTTT", "[tWWWWWWnRnWWWW]", "[,,,,,,,|,|,,,,]", "[,,b,,,,|,|,,,,]", "[,,b,,,,|,|,,,,]",
         "[,,,,,,,|,|,,,,]", "[,,,,,,,|,|,,,,]", "[,,,,,,,|,|,,,,]", "[,,,,,,,,,,,,,,]", "[yyyyyyyyyyyyyy]",
         "[,GG,GG,,,,,,,,]", "BBBBBBBDDBBBBBBB"});
  Place(
      m.rows, 44, 0,
      {"TTTTTTTTTT", "[V3VQVVVV]", "[________]", "[________]", "[SSSSSSr_]", "[SSSSSSr_]", "[SSSSSSr_]", "2________]",
       "[________]", "[_rSSSSSS]", "[_rSSSSSS]", "[_rSSSSSS]", "1________]", "[________]", "[________]", "BBBBBBBBBB"});
  // The sidewalk under each room, down to the map's foot; the rain on it
  // alternates between two chips.
  for (int col = 0; col < 60; ++col) {
    int front = -1;
    for (int r = 0; r < 18; ++r)
      if (m.rows[r][col] != ' ') front = r;
    if (front < 0) continue;
    for (int r = front + 1; r < 18; ++r) m.rows[r][col] = (r + col) % 2 ? '~' : '`';
  }
  m.legend = {
      {' ', kIRoof, -1, -1, true},
      {'T', kIWallTop, -1, -1, true},
      {'[', kIRoof, kISideL, -1, true},
      {']', kIRoof, kISideR, -1, true},
      {'B', kIOutsideWalk, kIBottom, -1, true},
      {'H', kIBookWall, -1, -1, true},
      {'~', kIOutsideWalk, -1, kIRain1, true},
      {'`', kIOutsideWalk, -1, kIRain2, true},
      {'N', kINotice, -1, -1, true},
      {'.', kIWood, -1, -1, false},
      {'g', kIMat, -1, -1, false},
      {'d', kIOutsideWalk, kIDoor, -1, true},
      {'h', kIWood, kIShelf, -1, true},
      {'K', kIWood, kIRegister, -1, true},
      {'p', kIWood, kIPlant, -1, true},
      {'W', kIStationWall, -1, -1, true},
      {'t', kITimetable, -1, -1, true},
      {'n', kIRestroomSign, -1, -1, true},
      {'R', kIRestroomDoor, -1, -1, true},
      {',', kIStationFloor, -1, -1, false},
      {'|', kIStationFloor, kIStanchion, -1, true},
      {'b', kIStationFloor, kIBench, -1, true},
      {'y', kITactile, -1, -1, false},
      {'G', kIStationFloor, kIGate, -1, true},
      {'D', kIOutsideWalk, kIStationDoor, -1, true},
      {'V', kIStoreWall, -1, -1, true},
      {'3', kIFloorSign3, -1, -1, true},
      {'2', kIFloorSign2, -1, -1, true},
      {'1', kIFloorSign1, -1, -1, true},
      {'Q', kIStoreRestroom, -1, -1, true},
      {'_', kILanding, -1, -1, false},
      {'S', kIStairs, -1, -1, false},
      {'r', kILanding, kIRail, -1, true},
  };
  return m;
}

}  // namespace

const std::vector<MapSpec>& Maps() {
  static const std::vector<MapSpec> maps = {Cafe(), Street(), Interiors()};
  return maps;
}

}  // namespace episodemaps

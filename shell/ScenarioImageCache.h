// The carousel's scenario pictures, kept between entries of the carousel: a
// picture is decoded again only when its scenario's files changed on disk.
#pragma once

#include <string>

#include "platform/Platform.h"

// The picture at imagePath of the scenario in `folder` (a folder, or the
// archive folder + ".DXA"). The cache owns the image: callers do not release
// it. A scenario whose archive or picture file has kept its size and
// modification time gives the image loaded before.
ImageHandle LoadScenarioImage(const std::string& folder, const std::string& imagePath);

// Forgets every cached picture, releasing them (tests).
void ResetScenarioImageCache();

#pragma once

#include "tools/korvalo-shots/screenshots.h"

#include <vector>

namespace Screenshots {

// Adds the shots of the delete sheet, the duplicates screen and the merge sheet.
void cleanupShots(std::vector<Shot>& s);

} // namespace Screenshots

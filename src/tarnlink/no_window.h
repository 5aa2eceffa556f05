// The start-up failure when the desktop cannot show the window: one plain
// line naming what is missing, and where to turn instead.
#pragma once

#include <string>

#include "toolkit/toolkit.h"

namespace tarnlink {

std::string noWindowLine(const tk::DisplayProblem& problem);

}  // namespace tarnlink

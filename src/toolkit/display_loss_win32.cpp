// Losing the display on Windows: the desktop a window lives on does not go
// away under a running program (a locked screen or a closed remote session
// keeps it), so there is nothing to watch; `lost` stays false.
#include "toolkit/backend.h"

namespace tarnlink::tk {

void watchDisplayLoss(NativeWindow&) {}

}  // namespace tarnlink::tk

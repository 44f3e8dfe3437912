#include "core/harness/ScreenshotMode.h"

// Linked only into vornhelm_harness: the application's own main with the harness switched on.
extern const bool harnessBuild = true;

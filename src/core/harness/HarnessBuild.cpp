#include "core/harness/ScreenshotMode.h"

// Weak: the harness program of a test build defines it true (src/harness/HarnessProgram.cpp).
#ifdef VORNHELM_HARNESS
[[gnu::weak]] extern const bool harnessBuild = true;
#else
[[gnu::weak]] extern const bool harnessBuild = false;
#endif

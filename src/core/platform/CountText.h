#pragma once

#include <QString>

// Texts that say how many of something there are ("1 session", "3 sessions"), in the plural form
// that the number takes. The forms come from Qt's translation of the "%n" texts, compiled in from
// translations/; `installCountTexts` loads them once per process, before the first window.
//
// Main thread (the application object and test mains install; anyone reads).
void installCountTexts();
// The text for `count`: `source` is one of the "%n …(s)" texts of translations/vornhelm_en.ts.
QString countText(const char* source, qsizetype count);

#pragma once

#include "gui/harness/HarnessTask.h"

#include <QString>

struct HarnessRun;
class ScriptRunner;

// "--test-steps": runs the command steps against a real local shell in a "Step test" tab (the
// user's login shell) and logs what it saw in six lines: the outcome of a two-step command and its
// step index, the last line the runner saw, the tab's last received line, whether both echoes'
// output is on the screen, the outcome of a step that must time out, and whether that step typed.
// It judges nothing and always ends the application.
HarnessTask runStepsSelfTest(HarnessRun& run);

// A runner's outcome as the lines write it ("finished", `timedOut("…")`), "none" without a runner.
QString stepsOutcomeText(const ScriptRunner* runner);
// A text as a quoted literal: quotes, backslashes and control characters escaped.
QString quotedLiteral(const QString& text);

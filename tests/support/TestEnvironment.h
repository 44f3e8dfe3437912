#pragma once

#include <QString>

// Every test process runs in its own temporary HOME and XDG folders, so that no test touches the
// user's files and parallel test processes never share a settings file or data folder.
namespace TestEnvironment {

// Called by the test mains before any Qt object exists.
void isolate();
// The temporary home folder of this process.
QString home();

} // namespace TestEnvironment

#pragma once

#include <QString>

#include <optional>

class AppModel;
class TerminalSession;

// The application model's tab operations that the tab views call, in one place.
// Main thread only.
namespace tabcalls {

// The tab takes the scheme; a saved session with the tab session's id keeps it too.
void setTabTheme(AppModel& model, const QString& themeName, TerminalSession& tab);
// A given family or size (clamped to 8...48) goes to the tab and to its saved session.
void setTabFont(AppModel& model, TerminalSession& tab, const std::optional<QString>& family,
                const std::optional<double>& size);

} // namespace tabcalls

/*
 * Gives a tab a theme or font: the live tab takes it first, then the saved session with the same
 * id, if there is one, gets the same values through setSessions().
 */
#include "tabs/TabModelCalls.h"

#include "model/AppModel.h"
#include "session/TerminalSession.h"

namespace tabcalls {

void setTabTheme(AppModel& model, const QString& themeName, TerminalSession& tab)
{
    Session changed = tab.session();
    changed.themeName = themeName;
    tab.applySession(changed);
    QList<Session> sessions = model.sessions();
    for (Session& saved : sessions) {
        if (saved.id == changed.id) {
            saved.themeName = themeName;
            // The list is moved away here while `saved` still refers into it, so the loop must end
            // at once.
            model.setSessions(std::move(sessions));
            return;
        }
    }
}

void setTabFont(AppModel& model, TerminalSession& tab, const std::optional<QString>& family,
                const std::optional<double>& size)
{
    tab.setFont(family, size);
    QList<Session> sessions = model.sessions();
    for (Session& saved : sessions) {
        if (saved.id == tab.session().id) {
            // Read back from the tab, so the saved session gets what setFont() left there, not the
            // raw arguments.
            saved.fontName = tab.session().fontName;
            saved.fontSize = tab.session().fontSize;
            model.setSessions(std::move(sessions));
            return;
        }
    }
}

} // namespace tabcalls

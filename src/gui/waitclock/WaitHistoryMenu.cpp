#include "gui/waitclock/WaitHistoryMenu.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitClock.h"
#include "gui/waitclock/WaitHistoryWindow.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace WaitHistoryMenu {

void addItems(QMenu& menu, WaitClock& clock, const QString& tabName, Defaults& defaults)
{
    QPointer<WaitClock> weak(&clock);
    Defaults* settings = &defaults;
    QAction* history = menu.addAction(QObject::tr("Wait History…"));
    history->setObjectName(QStringLiteral("waitHistoryItem"));
    QObject::connect(history, &QAction::triggered, &clock, [weak, tabName, settings] {
        if (weak)
            WaitHistoryWindow::open(*weak, tabName, *settings);
    });

    if (!WaitClock::isOn(defaults)) {
        QAction* show = menu.addAction(QObject::tr("Show Wait Clock"));
        show->setObjectName(QStringLiteral("showWaitClockItem"));
        QObject::connect(show, &QAction::triggered, &defaults,
                         [settings] { settings->set(settingKeys::waitClockOn.name, true); });
        return;
    }
    // The hide list holds saved sessions: the choice applies to every tab of the session.
    const QUuid session = clock.sessionID();
    const bool hidden = WaitClock::isHidden(session, defaults);
    QAction* toggle = menu.addAction(hidden ? QObject::tr("Show Wait Clock for This Session")
                                            : QObject::tr("Hide Wait Clock for This Session"));
    toggle->setObjectName(QStringLiteral("waitClockSessionItem"));
    QObject::connect(toggle, &QAction::triggered, &defaults,
                     [session, hidden, settings] { WaitClock::setHidden(session, !hidden, *settings); });
}

} // namespace WaitHistoryMenu

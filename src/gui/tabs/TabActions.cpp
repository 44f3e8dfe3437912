#include "gui/tabs/TabActions.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/FileManager.h"
#include "gui/terminal/TabLogDialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

void TabActions::toggleLogging(TerminalSession& tab)
{
    tab.toggleLogging();
}

void TabActions::logSessionAs(TerminalSession& tab, QWidget* parent)
{
    ::logSessionAs(tab, parent);
}

void TabActions::showLogInFileManager(const TerminalSession& tab)
{
    if (!tab.logPath().isEmpty())
        revealInFileManager({tab.logPath()});
}

void TabActions::shareLog(const TerminalSession& tab, TabsAndWindows& tabs)
{
    const QString log = tab.logPath();
    tabs.requestShareLog(tab.session().name, log.isEmpty() ? std::nullopt : std::optional<QString>(log));
}

void TabActions::saveOutputAs(TerminalSession& tab, QWidget* parent)
{
    ::saveOutputAs(tab, parent);
}

void TabActions::copyAllOutput(const TerminalSession& tab)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(tab.outputText());
}

void TabActions::addLoggingItems(QMenu& menu, TerminalSession& tab, TabsAndWindows& tabs,
                                 const SheetRequests& sheets, QWidget* parent)
{
    QPointer<TerminalSession> weak(&tab);
    QPointer<QWidget> over(parent);
    TabsAndWindows* windows = &tabs;
    QAction* toggle = menu.addAction(
        tab.isLogging() ? QObject::tr("Stop Logging") : QObject::tr("Start Logging"), &menu, [weak] {
            if (weak)
                toggleLogging(*weak);
        });
    toggle->setObjectName(QStringLiteral("toggleLoggingItem"));
    menu.addAction(QObject::tr("Log Session As…"), &menu,
                   [weak, over] {
                       if (weak)
                           logSessionAs(*weak, over);
                   })
        ->setObjectName(QStringLiteral("logSessionAsItem"));
    if (!tab.logPath().isEmpty()) {
        menu.addAction(QObject::tr("Show Log in File Manager"), &menu,
                       [weak] {
                           if (weak)
                               showLogInFileManager(*weak);
                       })
            ->setObjectName(QStringLiteral("showLogItem"));
    }
    QAction* share = menu.addAction(QObject::tr("Share Log…"), &menu, [weak, windows] {
        if (weak)
            shareLog(*weak, *windows);
    });
    share->setObjectName(QStringLiteral("shareLogItem"));
    share->setEnabled(sheets.hasSheet(SheetKind::shareLog));
    menu.addSeparator();
    menu.addAction(QObject::tr("Save Output As…"), &menu,
                   [weak, over] {
                       if (weak)
                           saveOutputAs(*weak, over);
                   })
        ->setObjectName(QStringLiteral("saveOutputItem"));
    menu.addAction(QObject::tr("Copy All Output"), &menu,
                   [weak] {
                       if (weak)
                           copyAllOutput(*weak);
                   })
        ->setObjectName(QStringLiteral("copyAllOutputItem"));
}

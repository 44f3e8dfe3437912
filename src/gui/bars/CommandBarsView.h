#pragma once

#include "core/model/CommandBar.h"
#include "gui/bars/BarModels.h"
#include "gui/themes/AppChrome.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class CommandBarRow;
class Defaults;
class QVBoxLayout;
class TerminalSession;

// The button bars of one main window, stacked one row per bar (bars::barsToShow): the bar the
// current tab's session asks for alone, else every visible bar. Rebuilt from the models when the
// bars, the commands, the saved sessions, the window's tabs or its selection change; a rebuild
// waits for a chip's drag to end and runs on a later turn, so that a drop may change the bar it
// lands on. Main thread; the models outlive it.
class CommandBarsView : public QWidget
{
    Q_OBJECT
public:
    CommandBarsView(BarModels models, Defaults& defaults, const QUuid& windowID, QWidget* parent = nullptr);

    QList<CommandBarRow*> rows() const { return m_rows; }
    // Builds the rows now from the models.
    void rebuild();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void watchSelectedTab();

    BarModels m_models;
    Defaults& m_defaults;
    QUuid m_windowID;
    QVBoxLayout* m_layout = nullptr;
    QList<CommandBarRow*> m_rows;
    QTimer m_rebuild;
    // What the rows show, to skip rebuilds that would change nothing.
    QList<CommandBar> m_shown;
    QList<CommandItem> m_commandsShown;
    AppChrome m_chromeShown;
    bool m_built = false;
    QPointer<TerminalSession> m_watched;
    QMetaObject::Connection m_tabWatch;
};

/*
 * Keeps a column of CommandBarRow widgets in step with the bars to show for one window. Changes in
 * the models, the colour settings, the palette or the selected tab's session all start the same
 * single-shot timer, so a burst of signals ends in one rebuild. That rebuild compares the current
 * state with what it last showed, then leaves the rows alone, recolours them or replaces them.
 */
#include "gui/bars/CommandBarsView.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/bars/BarRules.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "gui/bars/BarChip.h"
#include "gui/bars/CommandBarRow.h"
#include "gui/themes/AppChrome.h"

#include <QEvent>
#include <QVBoxLayout>

CommandBarsView::CommandBarsView(BarModels models, Defaults& defaults, const QUuid& windowID, QWidget* parent)
    : QWidget(parent)
    , m_models(models)
    , m_defaults(defaults)
    , m_windowID(windowID)
{
    // Its colours are the custom look's too.
    AppChrome::follow(this);
    setObjectName(QStringLiteral("commandBars"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_rebuild.setSingleShot(true);
    m_rebuild.setInterval(0);
    // During a drag the timer keeps restarting itself at 50 ms, so the postponed rebuild runs on
    // the first tick after the drag ends.
    connect(&m_rebuild, &QTimer::timeout, this, [this] {
        // A chip being dragged must outlive its drag.
        if (BarChip::isDragging())
            return m_rebuild.start(50);
        rebuild();
    });
    connect(&m_models.bars, &ButtonBars::barsChanged, this, &CommandBarsView::scheduleRebuild);
    connect(&m_models.commands, &CommandLibrary::commandsChanged, this, &CommandBarsView::scheduleRebuild);
    connect(&m_models.sessions, &SessionLibrary::sessionsChanged, this, &CommandBarsView::scheduleRebuild);
    connect(&m_models.tabs, &TabsAndWindows::tabsChanged, this, &CommandBarsView::scheduleRebuild);
    connect(&m_models.tabs, &TabsAndWindows::selectedTabIDsChanged, this, &CommandBarsView::scheduleRebuild);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::appearance.name || key == settingKeys::customTheme.name)
            scheduleRebuild();
    });
    // Called directly, so the rows exist as soon as the constructor returns.
    rebuild();
}

void CommandBarsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows keep the chrome they were made with; new colours make new rows.
    if (event->type() == QEvent::PaletteChange)
        scheduleRebuild();
}

void CommandBarsView::scheduleRebuild()
{
    // An active timer already covers this request. The explicit 0 is needed because start(50)
    // during a drag also changes the timer's stored interval.
    if (!m_rebuild.isActive())
        m_rebuild.start(0);
}

void CommandBarsView::watchSelectedTab()
{
    const auto tab = m_models.tabs.selectedTab(m_windowID);
    if (tab.get() == m_watched.data() && m_watched)
        return;
    // Dropping the old connection first keeps one tab watched at a time; with no tab selected,
    // none is.
    disconnect(m_tabWatch);
    m_watched = tab.get();
    // The tab's own copy of its session may name another bar after an edit.
    if (tab)
        m_tabWatch
            = connect(tab.get(), &TerminalSession::sessionChanged, this, &CommandBarsView::scheduleRebuild);
}

void CommandBarsView::rebuild()
{
    m_rebuild.stop();
    watchSelectedTab();
    const QList<CommandBar> shown
        = bars::barsToShow(m_models.bars, m_models.sessions, m_models.tabs, m_windowID);
    const AppChrome chrome = AppChrome::forPart(QStringLiteral("buttonbar"), m_defaults);
    // The m_built test matters on the first call: with no bars and no commands, everything would
    // equal the empty initial state, and the view would return without being hidden below.
    if (m_built && shown == m_shown && m_models.commands.commands() == m_commandsShown) {
        // Only new colours: the rows stay and take them.
        if (chrome != m_chromeShown) {
            m_chromeShown = chrome;
            for (CommandBarRow* row : std::as_const(m_rows))
                row->setChrome(chrome);
        }
        return;
    }
    m_built = true;
    m_shown = shown;
    m_chromeShown = chrome;
    m_commandsShown = m_models.commands.commands();
    for (CommandBarRow* row : std::as_const(m_rows)) {
        m_layout->removeWidget(row);
        row->hide();
        // Deferred deletion lets a row finish any handler still running; it is hidden meanwhile
        // because it remains a child until then.
        row->deleteLater();
    }
    m_rows.clear();
    for (const CommandBar& bar : shown) {
        auto* row = new CommandBarRow(m_models, bar, chrome, this);
        m_layout->addWidget(row);
        m_rows.append(row);
    }
    // Without a parent, setVisible(true) would open the view as a window of its own.
    if (parentWidget())
        setVisible(!m_rows.isEmpty());
}

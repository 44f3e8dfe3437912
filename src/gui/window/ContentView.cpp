#include "gui/window/ContentView.h"

#include "core/app/AppModel.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"
#include "core/themes/AppAppearance.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"
#include "gui/sidebar/SessionSidebar.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/window/CombinedPanel.h"
#include "gui/window/NoticeBar.h"
#include "gui/window/SheetPresenter.h"
#include "gui/window/SideBySidePanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString layoutKey = QStringLiteral("panelLayout");
const QString modeKey = QStringLiteral("commandPanelMode");
const QString commandsWidthKey = QStringLiteral("commandsWidth");
const QString sessionsWidthKey = QStringLiteral("sessionsPanelWidth");
const QString combinedWidthKey = QStringLiteral("combinedWidth");
const QString appearanceKey = QStringLiteral("appearance");

double numberOr(const Defaults& defaults, const QString& key, double fallback)
{
    return defaults.contains(key) ? defaults.doubleValue(key) : fallback;
}

QWidget* emptyPlace(QWidget* parent, const QString& name)
{
    auto* place = new QWidget(parent);
    place->setObjectName(name);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    return place;
}

QFrame* separatorLine(QWidget* parent, const QString& name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Mid);
    return line;
}
} // namespace

ContentView::ContentView(const QUuid& windowID, AppModel& model, QWidget* parent)
    : QMainWindow(parent)
    , m_windowID(windowID)
    , m_model(model)
    , m_tabs(model.tabsAndWindows())
    , m_sheets(model.sheetRequests())
{
    setMinimumSize(900, 520);
    resize(1280, 800);

    // The notices about stores and the keyring run across the top, above everything else.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("windowContent"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_noticeBar = new NoticeBar(m_model.sheetRequests(), central);
    column->addWidget(m_noticeBar);

    m_split = new QSplitter(Qt::Horizontal, central);
    m_split->setChildrenCollapsible(false);
    m_sidebar = emptyPlace(m_split, QStringLiteral("sidebarColumn"));
    m_sidebar->setMinimumWidth(220);
    m_sidebar->setMaximumWidth(520);

    auto* detail = new QWidget(m_split);
    detail->setObjectName(QStringLiteral("detailRow"));
    auto* row = new QHBoxLayout(detail);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_left = emptyPlace(detail, QStringLiteral("leftPlace"));
    // The selected tab's view and the welcome page go here once the tab area exists.
    // The terminal area with its edge separators: each shows, with 6 points of room outside it,
    // where the area meets the window's edge rather than a panel.
    m_terminalFrame = new QWidget(detail);
    m_terminalFrame->setObjectName(QStringLiteral("terminalFrame"));
    auto* frameRow = new QHBoxLayout(m_terminalFrame);
    frameRow->setSpacing(0);
    m_leadingLine = separatorLine(m_terminalFrame, QStringLiteral("leadingSeparator"));
    m_trailingLine = separatorLine(m_terminalFrame, QStringLiteral("trailingSeparator"));
    m_terminalArea = emptyPlace(m_terminalFrame, QStringLiteral("terminalArea"));
    m_terminalArea->layout()->addWidget(new TerminalArea(m_model.defaults(), m_model.sessionLibrary(), m_tabs,
                                                         m_sheets, m_windowID, m_terminalArea));
    m_right = emptyPlace(detail, QStringLiteral("rightPlace"));
    m_commands = emptyPlace(detail, QStringLiteral("commandsPlace"));
    row->addWidget(m_left);
    frameRow->addWidget(m_leadingLine);
    frameRow->addWidget(m_terminalArea, 1);
    frameRow->addWidget(m_trailingLine);
    row->addWidget(m_terminalFrame, 1);
    row->addWidget(m_right);
    row->addWidget(m_commands);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(detail);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({260, 1020});
    column->addWidget(m_split, 1);
    setCentralWidget(central);

    connect(&m_model.defaults(), &Defaults::changed, this, [this](const QString& key) {
        if (key == layoutKey || key == modeKey)
            rebuild();
        // A width changes while its divider is dragged: the panels stay, only their places resize.
        else if (key == commandsWidthKey || key == sessionsWidthKey || key == combinedWidthKey)
            applyWidths();
        else if (key == appearanceKey)
            applyTint();
    });
    connect(&m_sheets, &SheetRequests::showCommandManagerChanged, this, &ContentView::rebuild);
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &ContentView::tabsMayHaveChanged);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &ContentView::updateTitle);

    buildToolbar();
    installTabKeys();
    m_presenter = new SheetPresenter(*this, m_windowID, m_tabs, m_sheets);
    m_tabCount = int(m_tabs.tabsInWindow(m_windowID).size());
    rebuild();
    updateTitle();
    applyTint();
}

void ContentView::buildToolbar()
{
    // The key equivalents in the help texts belong to the menu commands, not to these buttons.
    auto* bar = addToolBar(tr("Sessions"));
    bar->setObjectName(QStringLiteral("navigationToolbar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->toggleViewAction()->setEnabled(false);
    QAction* quick = bar->addAction(symbolIcon(QStringLiteral("bolt.fill")), tr("Quick Connect"), this,
                                    [this] { m_sheets.setShowQuickConnect(true); });
    quick->setObjectName(QStringLiteral("quickConnectAction"));
    quick->setToolTip(tr("Quick Connect — connect to a host without saving it (%1)")
                          .arg(keySequence(KeyShortcut::quickConnect).toString(QKeySequence::NativeText)));
    QAction* add = bar->addAction(symbolIcon(QStringLiteral("plus")), tr("New Session"), this,
                                  [this] { m_sheets.setEditingSession(Session(m_model.defaults())); });
    add->setObjectName(QStringLiteral("newSessionAction"));
    // The window's own key for it, until a File menu holds the command.
    add->setShortcut(keySequence(KeyShortcut::newSession));
    add->setToolTip(tr("New Session — save a host with its login, ciphers, and settings (%1)")
                        .arg(keySequence(KeyShortcut::newSession).toString(QKeySequence::NativeText)));
    // Disabled until their sheets exist.
    const auto follow = [this, quick, add] {
        quick->setEnabled(m_sheets.hasSheet(SheetKind::quickConnect));
        add->setEnabled(m_sheets.hasSheet(SheetKind::sessionEditor));
    };
    connect(&m_sheets, &SheetRequests::sheetsChanged, this, follow);
    follow();
}

void ContentView::installTabKeys()
{
    auto* close = new QAction(tr("Close Tab"), this);
    close->setObjectName(QStringLiteral("closeTabAction"));
    close->setShortcut(keySequence(KeyShortcut::closeTab));
    connect(close, &QAction::triggered, this, [this] {
        if (const auto tab = m_tabs.selectedTab(m_windowID))
            m_tabs.closeTab(*tab);
    });
    addAction(close);
    for (int number = 1; number <= 9; ++number) {
        auto* select = new QAction(tr("Select Tab %1").arg(number), this);
        select->setObjectName(QStringLiteral("selectTab%1Action").arg(number));
        select->setShortcut(keySequence(selectTabShortcut(number)));
        connect(select, &QAction::triggered, this, [this, number] {
            m_tabs.setActiveWindowID(m_windowID);
            m_tabs.selectTabNumber(number);
        });
        addAction(select);
    }
}

void ContentView::applyTint()
{
    // Only the accent is the window's own; the rest of the look is the application's.
    const auto tint = appAppearanceTint(currentAppAppearance(m_model.defaults()));
    QPalette own = palette();
    own.setResolveMask(0);
    if (tint) {
        own.setColor(QPalette::Highlight, *tint);
        own.setColor(QPalette::Link, *tint);
    }
    setPalette(own);
    m_tint = tint;
}

ContentView::~ContentView()
{
    // The window is going: it no longer follows the model while its tabs close.
    disconnect(&m_tabs, nullptr, this, nullptr);
    disconnect(&m_sheets, nullptr, this, nullptr);
    if (!m_closedTabs)
        m_tabs.closeWindowTabs(m_windowID);
}

bool ContentView::isActive() const
{
    return m_tabs.activeWindowID() == m_windowID;
}

bool ContentView::sidebarShown() const
{
    return m_sidebar->isVisibleTo(m_split);
}

QWidget* ContentView::sessionsPanel()
{
    // The window's own sidebar survives layout changes with its filter, selection and scroll
    // position; only a second place in the same layout gets an instance of its own.
    if (!m_sessions) {
        m_sessions = new SessionSidebar(m_model.defaults(), m_model.sessionLibrary(), m_tabs, m_sheets,
                                        m_windowID, this);
        m_sessions->setObjectName(QStringLiteral("sessionsPanel"));
    }
    if (!m_sessionsPlaced) {
        m_sessionsPlaced = true;
        m_sessions->show();
        return m_sessions;
    }
    return new SessionSidebar(m_model.defaults(), m_model.sessionLibrary(), m_tabs, m_sheets, m_windowID,
                              this);
}

QWidget* ContentView::makePanel(PanelContent content)
{
    switch (content) {
    case PanelContent::empty:
        return nullptr;
    case PanelContent::sessions:
        return sessionsPanel();
    case PanelContent::commands: {
        auto* commands = new CommandManagerView(m_model.defaults(), m_model.commandLibrary(),
                                                m_model.buttonBars(), m_tabs, this);
        commands->setObjectName(QStringLiteral("commandsPanel"));
        return commands;
    }
    case PanelContent::combined:
        return new CombinedPanel(m_model.defaults(), m_sheets, makePanel(PanelContent::sessions),
                                 makePanel(PanelContent::commands));
    case PanelContent::sideBySide:
        return new SideBySidePanel(m_model.defaults(), m_sheets, makePanel(PanelContent::sessions),
                                   makePanel(PanelContent::commands));
    }
    return nullptr;
}

void ContentView::fill(QWidget* place, PanelContent content)
{
    auto* layout = place->layout();
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* panel = makePanel(content);
    place->setVisible(panel != nullptr);
    if (!panel)
        return;
    layout->addWidget(panel);
}

void ContentView::applyWidths()
{
    const auto& defaults = m_model.defaults();
    const double commandsWidth = numberOr(defaults, commandsWidthKey, 300);
    const double rightWidth = m_places.right == PanelContent::sessions
        ? numberOr(defaults, sessionsWidthKey, 260)
        : m_places.right == PanelContent::sideBySide ? numberOr(defaults, combinedWidthKey, 580)
                                                     : commandsWidth;
    const auto setWidth = [](QWidget* place, double width) {
        if (width > 0)
            place->setFixedWidth(int(width));
    };
    setWidth(m_left, numberOr(defaults, combinedWidthKey, 580));
    setWidth(m_right, rightWidth);
    setWidth(m_commands, commandsWidth);
}

void ContentView::rebuild()
{
    const auto& defaults = m_model.defaults();
    m_layout = panelLayoutFromSetting(defaults.string(layoutKey).value_or(QStringLiteral("split")));
    const bool commandsShown = m_sheets.showCommandManager()
        && defaults.string(modeKey).value_or(QStringLiteral("collapsible")) != u"floating";
    m_places = panelPlaces(m_layout, commandsShown);

    // Take the window's sidebar out of the panels about to be replaced.
    if (m_sessions) {
        m_sessions->hide();
        m_sessions->setParent(this);
    }
    m_sessionsPlaced = false;
    // The places on screen first, so that the kept sidebar goes to one the user sees.
    const auto fillSides = [&] {
        fill(m_left, m_places.left);
        fill(m_right, m_places.right);
        fill(m_commands, m_places.commands);
    };
    if (!m_places.sidebarShown)
        fillSides();
    fill(m_sidebar, m_places.sidebar);
    m_sidebar->setVisible(m_places.sidebarShown);
    if (m_places.sidebarShown)
        fillSides();
    applyWidths();

    const bool trailing = terminalReachesTrailingEdge(m_layout, commandsShown);
    const bool leading = !m_places.sidebarShown;
    m_trailingLine->setVisible(trailing);
    m_leadingLine->setVisible(leading);
    m_terminalFrame->layout()->setContentsMargins(leading ? edgeRoom : 0, 0, trailing ? edgeRoom : 0, 0);
}

bool ContentView::terminalEdgeShown(Qt::Edge edge) const
{
    return (edge == Qt::LeftEdge ? m_leadingLine : m_trailingLine)->isVisibleTo(m_terminalFrame);
}

void ContentView::watchSelectedTab()
{
    const auto selected = m_tabs.selectedTab(m_windowID);
    if (selected.get() == m_watchedTab.data() && m_watchedTab)
        return;
    for (const auto& connection : std::as_const(m_tabWatch))
        disconnect(connection);
    m_tabWatch.clear();
    m_watchedTab = selected.get();
    if (!selected)
        return;
    for (auto signal : {&TerminalSession::titleChanged, &TerminalSession::remoteTitleChanged,
                        &TerminalSession::sessionChanged})
        m_tabWatch.append(connect(selected.get(), signal, this, &ContentView::updateTitle));
}

void ContentView::updateTitle()
{
    watchSelectedTab();
    std::optional<TabTitleInfo> info;
    if (const auto tab = m_tabs.selectedTab(m_windowID))
        info = TabTitleInfo {tab->title(), tab->remoteTitle(), addressLine(tab->session())};
    m_titles = windowTitleFor(info);
    // The desktop has no subtitle line: both go into the one title.
    setWindowTitle(m_titles.title + QStringLiteral(" — ") + m_titles.subtitle);
}

void ContentView::tabsMayHaveChanged()
{
    const int before = m_tabCount;
    m_tabCount = int(m_tabs.tabsInWindow(m_windowID).size());
    updateTitle();
    if (before > 0 && m_tabCount == 0 && m_windowID != mainWindowID)
        Q_EMIT closeRequested(m_windowID);
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_hostKnown)
        return;
    m_hostKnown = true;
    if (isActiveWindow() || m_tabs.tabsInWindow(m_tabs.activeWindowID()).isEmpty())
        m_tabs.setActiveWindowID(m_windowID);
    Q_EMIT appeared(m_windowID);
}

void ContentView::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_tabs.setActiveWindowID(m_windowID);
}

void ContentView::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    if (event->isAccepted() && !m_closedTabs) {
        m_closedTabs = true;
        m_tabs.closeWindowTabs(m_windowID);
        Q_EMIT closed(m_windowID);
    }
}

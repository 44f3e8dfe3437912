/*
 * Assembles one main window: a sidebar and a detail row in a splitter, the terminal area in the
 * middle of that row, panels on either side and a toolbar on top. Settings and the sheet requests
 * decide which panels stand where; rebuild() turns them into m_places, and the widths, resize
 * handles and drawer are then set from it. The terminal area is built once and stays through each
 * rebuild. Toolbar and title are refreshed from the models on their signals, and the window's tabs
 * are closed once, in closeEvent() or else in the destructor.
 */
#include "gui/window/ContentView.h"

#include "core/app/AppModel.h"
#include "core/app/DrawerState.h"
#include "core/app/PanelRules.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/themes/AppAppearance.h"
#include "core/themes/CustomThemeStore.h"
#include "gui/bars/CommandBarsView.h"
#include "gui/commands/CommandManagerView.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"
#include "gui/sidebar/SessionSidebar.h"
#include "gui/tabs/TerminalArea.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/VornTerminalView.h"
#include "gui/themes/AppChrome.h"
#include "gui/themes/ThemePart.h"
#include "gui/window/CombinedPanel.h"
#include "gui/window/CommandRail.h"
#include "gui/window/LogToolbarButton.h"
#include "gui/window/NoticeBar.h"
#include "gui/window/PanelResizeHandle.h"
#include "gui/window/SheetPresenter.h"
#include "gui/window/SideBySidePanel.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString& layoutKey = settingKeys::panelLayout.name;
const QString& modeKey = settingKeys::commandPanelMode.name;
const QString& commandsWidthKey = settingKeys::commandsWidth.name;
const QString& sessionsWidthKey = settingKeys::sessionsPanelWidth.name;
const QString& combinedWidthKey = settingKeys::combinedWidth.name;
const QString& appearanceKey = settingKeys::appearance.name;

// A holder without margins whose contents can be exchanged. The layout has to be there from the
// start, because fill() and the constructor use place->layout() without a check.
QWidget* emptyPlace(QWidget* parent, const QString& name)
{
    auto* place = new QWidget(parent);
    place->setObjectName(name);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    return place;
}

// The line is a one-point widget filled with the palette's Mid colour instead of a drawn frame, so
// it takes on a new colour when the palette changes.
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
// The drawer's shadow on the terminal: black at 0.3 fading out over 14 points to the left.
class DrawerShadow : public QWidget
{
public:
    // Also the widget's width, set in placeDrawer(); the gradient spans the whole width, so both
    // follow from this one number.
    static constexpr int radius = 14;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient starts at the right edge, beside the drawer, where alpha 77 of 255 gives
        // 0.3, and reaches 0 at the left edge.
        QLinearGradient fade(width(), 0, 0, 0);
        fade.setColorAt(0, QColor(0, 0, 0, 77));
        fade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect(), fade);
    }
};
} // namespace

// The clock is read from areaServices in the initialisers, before the body moves the services into
// the terminal area. In the body, the places, handles and drawer state are made before the first
// rebuild(), which uses all of them without null checks.
ContentView::ContentView(const QUuid& windowID, AppModel& model, TerminalAreaServices areaServices,
                         QWidget* parent)
    : QMainWindow(parent)
    , m_windowID(windowID)
    , m_model(model)
    , m_tabs(model.tabsAndWindows())
    , m_sheets(model.sheetRequests())
    , m_clock(areaServices.clock)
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
    // Dragging the splitter can't fold a side away to nothing; the sidebar goes away through
    // rebuild() instead.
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
    auto* area = new TerminalArea(m_model.defaults(), m_model.sessionLibrary(), m_tabs, m_sheets, m_windowID,
                                  std::move(areaServices), m_terminalArea);
    // rebuild() refills the places around this one but not this one, so the terminals live on
    // through layout changes.
    m_terminalArea->layout()->addWidget(area);
    QWidget* barsPlace = area->place(TerminalArea::Place::bars);
    barsPlace->layout()->addWidget(new CommandBarsView(
        {m_model.buttonBars(), m_model.commandLibrary(), m_model.sessionLibrary(), m_tabs, m_sheets},
        m_model.defaults(), m_windowID, barsPlace));
    m_right = emptyPlace(detail, QStringLiteral("rightPlace"));
    m_commands = emptyPlace(detail, QStringLiteral("commandsPlace"));
    row->addWidget(m_left);
    frameRow->addWidget(m_leadingLine);
    frameRow->addWidget(m_terminalArea, 1);
    frameRow->addWidget(m_trailingLine);
    row->addWidget(m_terminalFrame, 1);
    row->addWidget(m_right);
    row->addWidget(m_commands);
    // The handles are children of the places but are not put into their layouts here. fill()
    // deletes what the layout holds, so the handles outlast the panels they stand beside.
    m_leftHandle = new PanelResizeHandle(m_model.defaults(), PanelWidth::combined, true, m_left);
    m_rightHandle = new PanelResizeHandle(m_model.defaults(), PanelWidth::sessions, false, m_right);
    m_commandsHandle = new PanelResizeHandle(m_model.defaults(), PanelWidth::commands, false, m_commands);
    // Needed even when no rail is shown: makePanel() dereferences it for the rail, and
    // updateDrawer() asks it on each rebuild that has one.
    m_drawerState = new DrawerState(this);
    connect(m_drawerState, &DrawerState::expandedChanged, this, &ContentView::updateDrawer);
    // The drawer is not in a layout, so it learns of the frame's moves and new sizes through
    // eventFilter().
    m_terminalFrame->installEventFilter(this);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(detail);
    // The detail row takes up the room when the window grows, while the sidebar keeps its width.
    // The starting sizes 260 and 1020 add up to the window's 1280.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({260, 1020});
    column->addWidget(m_split, 1);
    setCentralWidget(central);

    connect(&m_model.defaults(), &Defaults::changed, this, [this](const QString& key) {
        // A change of the Commands mode closes the drawer at once.
        if (key == modeKey)
            m_drawerState->setExpanded(false);
        // Comes after the drawer has been closed, so the updateDrawer() at the end of rebuild()
        // finds it collapsed even if the new mode gives a rail again.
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
    // The starting point for tabsMayHaveChanged(). A window that opens empty starts at 0 and so
    // does not ask to be closed before it has held a tab.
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
    // The main window's context menu offers this action for hiding the toolbar; disabled, it can't
    // be used, and the toolbar stays.
    bar->toggleViewAction()->setEnabled(false);
    // The toolbar is part of the panels in the custom look.
    new ThemePart(bar, QStringLiteral("panels"), true, m_model.defaults());
    QAction* quick = bar->addAction(symbolIcon(QStringLiteral("bolt.fill")), tr("Quick Connect"), this,
                                    [this] { m_sheets.setShowQuickConnect(true); });
    quick->setObjectName(QStringLiteral("quickConnectAction"));
    quick->setToolTip(tr("Quick Connect — connect to a host without saving it (%1)")
                          .arg(keySequence(KeyShortcut::quickConnect).toString(QKeySequence::NativeText)));
    // The editor is given a new Session made from the current defaults at the moment of the click,
    // not one made along with the toolbar.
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
    // The signal tells of later changes alone, hence the direct call after it for the state at the
    // start. A disabled action doesn't answer to its shortcut either, so the New Session key does
    // nothing until the editor sheet exists.
    connect(&m_sheets, &SheetRequests::sheetsChanged, this, follow);
    follow();
    buildTools(bar);
}

void ContentView::buildTools(QToolBar* bar)
{
    // The tools stand at the trailing end, icons only; their labels name them in the overflow menu.
    auto* spacer = new QWidget(bar);
    // The expanding spacer takes up the free width and so pushes what is added after it to the
    // trailing end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    const auto key
        = [](KeyShortcut shortcut) { return keySequence(shortcut).toString(QKeySequence::NativeText); };
    // To be called after the action was added, since the toolbar makes the button at that point.
    // The cast gives null for an action that is shown by another kind of widget, and nothing is
    // changed then.
    const auto iconOnly = [bar](QAction* action) {
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    };

    m_find = bar->addAction(symbolIcon(QStringLiteral("magnifyingglass")), tr("Find"), this,
                            &ContentView::findInActiveTab);
    m_find->setObjectName(QStringLiteral("findAction"));
    m_find->setToolTip(tr("Find in output — searches the whole scrollback (%1)").arg(key(KeyShortcut::find)));
    iconOnly(m_find);

    QAction* shareLogSlot = bar->addSeparator();
    shareLogSlot->setObjectName(QStringLiteral("shareLogSlot"));
    shareLogSlot->setVisible(false);

    // The id serves three times: as the window name for openWindow(), as the action's object name
    // and as the key in m_toolWindows with which updateTools() asks canOpenWindow(). It is read as
    // Latin-1.
    struct Tool
    {
        const char* id;
        const char* symbol;
        QString label;
        QString help;
    };
    const Tool tools[] = {
        {"network-adapters", "network", tr("Network Adapters"),
         tr("Network Adapters — set your Ethernet to DHCP or a static IP, saved profiles, ping (%1)")
             .arg(key(KeyShortcut::networkAdapters))},
        {"cheat-sheets", "list.bullet.rectangle", tr("Cheat Sheets"),
         tr("Cheat Sheets — quick command references you can copy and send")},
        {"compare-configs", "arrow.left.arrow.right.square", tr("Compare Configs"),
         tr("Compare Configs — diff two device configs side by side")},
        {"monitoring", "bell", tr("Monitoring & Alarms"),
         tr("Monitoring & Alarms — up/down checks and a syslog receiver")},
        {"run-on-many", "rectangle.3.group", tr("Run on Many"),
         tr("Run on Many — send the same commands to several hosts at once")},
        {"theme-builder", "paintpalette", tr("Theme Builder"),
         tr("Theme Builder — build your own terminal color scheme")},
    };
    for (const Tool& tool : tools) {
        const QString id = QString::fromLatin1(tool.id);
        // The lambda keeps its own copy of the id, because the tools array is gone when this
        // method returns.
        QAction* action = bar->addAction(symbolIcon(QString::fromLatin1(tool.symbol)), tool.label, this,
                                         [this, id] { m_sheets.openWindow(id); });
        action->setObjectName(id);
        action->setToolTip(tool.help);
        iconOnly(action);
        m_toolWindows.insert(id, action);
    }

    QAction* serversSlot = bar->addSeparator();
    serversSlot->setObjectName(QStringLiteral("serversSlot"));
    serversSlot->setVisible(false);

    bar->addWidget(new LogToolbarButton(m_tabs, m_sheets, m_windowID, bar));

    m_sendToAll = bar->addAction(tr("Send to All Tabs"));
    m_sendToAll->setObjectName(QStringLiteral("sendToAllTabsAction"));
    m_sendToAll->setCheckable(true);
    // Button and model are tied both ways without going round in circles. A click sets the model,
    // whose signal leads to updateTools(); setChecked() finds the state already there and emits
    // nothing. When the model changes first, setChecked() emits toggled once and hands the model
    // the value it already holds.
    connect(m_sendToAll, &QAction::toggled, &m_tabs, &TabsAndWindows::setSendToAllTabs);
    iconOnly(m_sendToAll);
    m_commandManager = bar->addAction(symbolIcon(QStringLiteral("sidebar.right")), tr("Command Manager"));
    m_commandManager->setObjectName(QStringLiteral("commandManagerAction"));
    m_commandManager->setCheckable(true);
    connect(m_commandManager, &QAction::toggled, &m_sheets, &SheetRequests::setShowCommandManager);
    iconOnly(m_commandManager);

    // One slot for all these signals: updateTools() reads the whole state anew, so it doesn't
    // matter which of them came, or in what order.
    connect(&m_sheets, &SheetRequests::windowsChanged, this, &ContentView::updateTools);
    connect(&m_sheets, &SheetRequests::showCommandManagerChanged, this, &ContentView::updateTools);
    connect(&m_tabs, &TabsAndWindows::sendToAllTabsChanged, this, &ContentView::updateTools);
    connect(&m_tabs, &TabsAndWindows::activeWindowIDChanged, this, &ContentView::updateTools);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &ContentView::updateTools);
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &ContentView::updateTools);
    updateTools();
}

// Brings the enabled and checked states, icons and help texts in line with the models. It keeps
// nothing of its own, so it can be called at any time after buildTools() has made the actions.
void ContentView::updateTools()
{
    // Find serves the active window, whichever window's toolbar it is in.
    const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID());
    // There may be no selected tab in the active window, and a tab need not hold a terminal; in
    // both cases there is no output to search.
    m_find->setEnabled(tab && tab->isTerminalTab());
    for (auto it = m_toolWindows.cbegin(); it != m_toolWindows.cend(); ++it)
        it.value()->setEnabled(m_sheets.canOpenWindow(it.key()));

    const QString allKey = keySequence(KeyShortcut::sendToAllTabs).toString(QKeySequence::NativeText);
    const bool toAll = m_tabs.sendToAllTabs();
    m_sendToAll->setChecked(toAll);
    m_sendToAll->setIcon(symbolIcon(toAll ? QStringLiteral("square.stack.3d.down.right.fill")
                                          : QStringLiteral("square.stack.3d.down.right")));
    m_sendToAll->setToolTip(
        toAll ? tr("Send to All Tabs is ON — commands go to every connected tab (%1)").arg(allKey)
              : tr("Send to All Tabs — when on, commands go to every connected tab, not just this one (%1)")
                    .arg(allKey));

    const QString panelKey
        = keySequence(KeyShortcut::toggleCommandManager).toString(QKeySequence::NativeText);
    const bool panel = m_sheets.showCommandManager();
    m_commandManager->setChecked(panel);
    m_commandManager->setToolTip(panel ? tr("Hide the Commands panel (%1)").arg(panelKey)
                                       : tr("Show the Commands panel (%1)").arg(panelKey));
}

// Makes the same test as updateTools() before it acts, since TabTerminal::of() takes a reference
// and a missing tab must be ruled out first.
void ContentView::findInActiveTab()
{
    const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID());
    if (!tab || !tab->isTerminalTab())
        return;
    TabTerminal::of(*tab, m_model.defaults(), m_tabs, m_sheets).view()->showFindBar();
}

// The actions belong to the window itself through addAction(), so their shortcuts work while the
// window is active without a menu or button that shows them.
void ContentView::installTabKeys()
{
    auto* close = new QAction(tr("Close Tab"), this);
    close->setObjectName(QStringLiteral("closeTabAction"));
    close->setShortcut(keySequence(KeyShortcut::closeTab));
    connect(close, &QAction::triggered, this, [this] {
        // The tab is looked up when the key is pressed, in this window rather than in the model's
        // active one. With no tab the key does nothing.
        if (const auto tab = m_tabs.selectedTab(m_windowID))
            m_tabs.closeTab(*tab);
    });
    addAction(close);
    for (int number = 1; number <= 9; ++number) {
        auto* select = new QAction(tr("Select Tab %1").arg(number), this);
        select->setObjectName(QStringLiteral("selectTab%1Action").arg(number));
        select->setShortcuts(keySequences(selectTabShortcut(number)));
        connect(select, &QAction::triggered, this, [this, number] {
            // selectTabNumber() takes no window, so this one is made the active window first. The
            // next and previous keys below do the same.
            m_tabs.setActiveWindowID(m_windowID);
            m_tabs.selectTabNumber(number);
        });
        addAction(select);
    }
    for (const auto& [shortcut, offset, name] :
         {std::tuple {KeyShortcut::nextTab, 1, "nextTabAction"},
          std::tuple {KeyShortcut::previousTab, -1, "previousTabAction"}}) {
        auto* step = new QAction(offset > 0 ? tr("Next Tab") : tr("Previous Tab"), this);
        step->setObjectName(QString::fromLatin1(name));
        step->setShortcut(keySequence(shortcut));
        connect(step, &QAction::triggered, this, [this, offset] {
            m_tabs.setActiveWindowID(m_windowID);
            m_tabs.selectAdjacentTab(offset);
        });
        addAction(step);
    }
}

// Runs at construction, on a change of the appearance setting and, once the custom look has been
// used, whenever its resolved colours change. Each run works out the accent afresh, so a late
// signal from the custom store does no harm after the look was switched.
void ContentView::applyTint()
{
    // Only the accent is the window's own; the rest of the look is the application's.
    const AppAppearance look = currentAppAppearance(m_model.defaults());
    CustomThemeStore* customLook = look == AppAppearance::custom ? AppChrome::customLook() : nullptr;
    const auto tint = appAppearanceTint(look, customLook ? customLook->accentColor() : std::nullopt);
    QPalette own = palette();
    // palette() returns the colours with the inherited ones mixed in. Clearing the mask marks them
    // all as inherited, so that just the roles set below belong to the window. Without it the
    // present colours would stick, and a later change of the application's palette would not get
    // through. With no tint the mask stays 0, and setPalette() drops the earlier accent.
    own.setResolveMask(0);
    // The flag keeps this to a single connection; this method runs many times, and each further
    // connect would add one more call per signal.
    if (customLook && !m_followsCustomTheme) {
        // From the first use of the custom look on, its colours may change under the window.
        m_followsCustomTheme = true;
        connect(customLook, &CustomThemeStore::resolvedChanged, this, &ContentView::applyTint);
    }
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
    // An accepted close has set the flag already. A window that is deleted without one still gives
    // up its tabs here.
    if (!m_closedTabs)
        m_tabs.closeWindowTabs(m_windowID);
}

// Active in the model's sense. changeEvent() reports the gain of focus but not its loss, so this
// can stay true while another application has the focus, unlike QWidget::isActiveWindow().
bool ContentView::isActive() const
{
    return m_tabs.activeWindowID() == m_windowID;
}

// isVisibleTo() leaves out whether the window itself is on screen, so the answer also holds before
// the first show.
bool ContentView::sidebarShown() const
{
    return m_sidebar->isVisibleTo(m_split);
}

// The first call after rebuild() has reset m_sessionsPlaced hands out the kept sidebar; further
// calls in the same layout make new ones. Those belong to their place and are deleted by the next
// fill().
QWidget* ContentView::sessionsPanel()
{
    // The window's own sidebar survives layout changes with its filter, selection and scroll
    // position; only a second place in the same layout gets an instance of its own.
    if (!m_sessions) {
        m_sessions = new SessionSidebar(m_model.defaults(), m_model.sessionLibrary(), m_tabs, m_sheets,
                                        m_windowID, m_clock, this);
        m_sessions->setObjectName(QStringLiteral("sessionsPanel"));
    }
    if (!m_sessionsPlaced) {
        m_sessionsPlaced = true;
        // rebuild() hid it explicitly, and a widget hidden in that way stays hidden when its new
        // parent is shown.
        m_sessions->show();
        return m_sessions;
    }
    return new SessionSidebar(m_model.defaults(), m_model.sessionLibrary(), m_tabs, m_sheets, m_windowID,
                              m_clock, this);
}

// Makes the widget for one place, or null for an empty one, which fill() takes as the sign to hide
// the place. The combined and side-by-side panels call back into this method for their parts, so
// the sessions inside them follow the same rule about the kept sidebar.
QWidget* ContentView::makePanel(PanelContent content)
{
    switch (content) {
    case PanelContent::empty:
        return nullptr;
    case PanelContent::sessions:
        return sessionsPanel();
    case PanelContent::commands: {
        auto* commands = new CommandManagerView(m_model.defaults(), m_model.commandLibrary(),
                                                m_model.buttonBars(), m_tabs, m_sheets, this);
        commands->setObjectName(QStringLiteral("commandsPanel"));
        return commands;
    }
    case PanelContent::combined:
        // No parent is passed here; the layout in fill() gives the panel one. The commands are
        // handed over as a function, so they are built when first chosen, whereas the side-by-side
        // panel below gets both parts at once.
        return new CombinedPanel(m_model.defaults(), m_sheets, makePanel(PanelContent::sessions),
                                 [this] { return makePanel(PanelContent::commands); });
    case PanelContent::sideBySide:
        return new SideBySidePanel(m_model.defaults(), m_sheets, makePanel(PanelContent::sessions),
                                   makePanel(PanelContent::commands));
    case PanelContent::rail:
        return new CommandRail(m_model.commandLibrary(), *m_drawerState, this);
    }
    return nullptr;
}

// Replaces what a place holds. The old panel is deleted along with its children, so the kept
// sidebar must have been taken out before; rebuild() does that.
void ContentView::fill(QWidget* place, PanelContent content)
{
    auto* layout = place->layout();
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, hence
    // the two deletes.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* panel = makePanel(content);
    // A hidden place takes no room in the row, so the terminal area spreads into it.
    place->setVisible(panel != nullptr);
    if (!panel)
        return;
    layout->addWidget(panel);
}

void ContentView::applyWidths()
{
    const auto& defaults = m_model.defaults();
    const double commandsWidth = setting(defaults, settingKeys::commandsWidth);
    // The right place can hold different panels, each with its own stored width: sessions, side by
    // side, or else the commands width. The choice has to match the one in placeHandles().
    const double rightWidth = m_places.right == PanelContent::sessions
        ? setting(defaults, settingKeys::sessionsPanelWidth)
        : m_places.right == PanelContent::sideBySide ? setting(defaults, settingKeys::combinedWidth)
                                                     : commandsWidth;
    // A stored width of 0 or less leaves the place as it is. Fractions are cut off: 320.7 becomes
    // 320.
    const auto setWidth = [](QWidget* place, double width) {
        if (width > 0)
            place->setFixedWidth(int(width));
    };
    setWidth(m_left, setting(defaults, settingKeys::combinedWidth));
    setWidth(m_right, rightWidth);
    setWidth(m_commands, m_places.commands == PanelContent::rail ? CommandRail::railWidth : commandsWidth);
    // Needed here as well as in eventFilter(): beside a rail, a new commands width changes the
    // drawer but not the terminal frame, so no resize event would come.
    placeDrawer();
}

void ContentView::placeHandles()
{
    // Each panel beside the terminal is resized from its edge that faces the terminal; the rail is not.
    m_leftHandle->setVisible(m_places.left != PanelContent::empty);
    // The handle must write the same setting from which applyWidths() sizes the right place; bound
    // to another one, a drag would not move the panel.
    m_rightHandle->bind(m_places.right == PanelContent::sessions         ? PanelWidth::sessions
                            : m_places.right == PanelContent::sideBySide ? PanelWidth::combined
                                                                         : PanelWidth::commands,
                        false);
    m_rightHandle->setVisible(m_places.right != PanelContent::empty);
    m_commandsHandle->setVisible(m_places.commands == PanelContent::commands);
    // fill() has added new panels to the places since, and a later child lies on top of an earlier
    // one; without raising, the handles would be covered.
    for (PanelResizeHandle* handle : {m_leftHandle, m_rightHandle, m_commandsHandle})
        handle->raise();
}

bool ContentView::drawerShown() const
{
    return m_drawer && m_drawer->isVisibleTo(this);
}

// The drawer is built the first time it opens and is then hidden rather than deleted, so its panel
// keeps its state between openings. Called on each change of the drawer state and after each
// rebuild, it also hides the drawer when a new layout has no rail.
void ContentView::updateDrawer()
{
    const bool present = m_places.commands == PanelContent::rail && m_drawerState->expanded();
    if (!present) {
        if (m_drawer) {
            m_drawer->hide();
            m_drawerShadow->hide();
        }
        return;
    }
    if (!m_drawer) {
        // Drawer and shadow are children of the detail row but not in its layout. That lets them
        // lie over the terminal without taking any width from it.
        QWidget* detail = m_terminalFrame->parentWidget();
        m_drawerShadow = new DrawerShadow(detail);
        // Clicks on the shadow go to the terminal below it.
        m_drawerShadow->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_drawer = new QWidget(detail);
        m_drawer->setObjectName(QStringLiteral("commandsDrawer"));
        m_drawer->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(m_drawer);
        column->setContentsMargins(0, 0, 0, 0);
        auto* panel = makePanel(PanelContent::commands);
        panel->setObjectName(QStringLiteral("drawerCommandsPanel"));
        column->addWidget(panel);
        new PanelResizeHandle(m_model.defaults(), PanelWidth::commands, false, m_drawer);
        m_drawer->installEventFilter(this);
    }
    placeDrawer();
    // Must be read before show(). A rebuild with the drawer open comes through here too, and the
    // slide would otherwise be played again each time.
    const bool wasHidden = m_drawer->isHidden();
    m_drawerShadow->show();
    m_drawer->show();
    // The shadow goes up first and the drawer after it, so that both are above the terminal and
    // the drawer is on top.
    m_drawerShadow->raise();
    m_drawer->raise();
    if (wasHidden) {
        // It slides in from the trailing edge.
        auto* slide = new QPropertyAnimation(m_drawer, "pos", m_drawer);
        slide->setDuration(160);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        // With a width of 300, the drawer starts 100 points to the right of its place. The end
        // value is the position that placeDrawer() has just set, so that call has to come first.
        slide->setStartValue(m_drawer->pos() + QPoint(m_drawer->width() / 3, 0));
        slide->setEndValue(m_drawer->pos());
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ContentView::placeDrawer()
{
    if (!m_drawer)
        return;
    const int width = int(setting(m_model.defaults(), settingKeys::commandsWidth));
    const QRect frame = m_terminalFrame->geometry();
    // QRect::right() is the last column inside the frame, hence the + 1. For a frame from 0 with
    // width 948 and a drawer of 300, right() is 947, so the drawer starts at 648 and its shadow at
    // 634.
    m_drawer->setGeometry(frame.right() + 1 - width, frame.top(), width, frame.height());
    m_drawerShadow->setGeometry(m_drawer->x() - DrawerShadow::radius, frame.top(), DrawerShadow::radius,
                                frame.height());
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_terminalFrame && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeDrawer();
    // Before the drawer exists m_drawer is null and can't equal the watched object, so the pointer
    // is not used too early. Events from a drawer that is already hidden are not passed on.
    if (watched == m_drawer && m_drawer->isVisible()) {
        if (event->type() == QEvent::Enter)
            m_drawerState->panelEntered();
        else if (event->type() == QEvent::Leave)
            m_drawerState->panelLeft();
    }
    // The events are just observed here; the base class decides whether one is held back.
    return QMainWindow::eventFilter(watched, event);
}

// Works out the layout from the settings and fills the places anew. It runs for a new layout or
// Commands mode and when the Commands panel is shown or hidden, but not for widths, as it deletes
// the panels and makes new ones.
void ContentView::rebuild()
{
    const auto& defaults = m_model.defaults();
    m_layout = PanelRules::panelLayout(defaults);
    const bool commandsShown = PanelRules::commandsShownInWindow(defaults, m_sheets);
    m_places = panelPlaces(m_layout, commandsShown);
    // Collapsed, the Commands panel is a rail with a drawer.
    if (m_places.commands == PanelContent::commands
        && PanelRules::commandPanelMode(defaults) == CommandPanelMode::collapsible)
        m_places.commands = PanelContent::rail;

    // Take the window's sidebar out of the panels about to be replaced.
    if (m_sessions) {
        m_sessions->hide();
        // The new parent also takes the sidebar out of its old layout, so the deletes in fill() no
        // longer reach it.
        m_sessions->setParent(this);
    }
    // Must be reset before the first fill(), or each place would get a new sidebar and the kept
    // one would remain hidden.
    m_sessionsPlaced = false;
    // The places on screen first, so that the kept sidebar goes to one the user sees.
    const auto fillSides = [&] {
        fill(m_left, m_places.left);
        fill(m_right, m_places.right);
        fill(m_commands, m_places.commands);
    };
    // The order decides who gets the kept sidebar. With the sidebar column hidden, a side place
    // that shows sessions is filled first and takes it; with the column shown, the column comes
    // first.
    if (!m_places.sidebarShown)
        fillSides();
    fill(m_sidebar, m_places.sidebar);
    // Has to follow fill(), which shows the place whenever there is a panel for it, even in a
    // layout without the sidebar column.
    m_sidebar->setVisible(m_places.sidebarShown);
    if (m_places.sidebarShown)
        fillSides();
    // These three read m_places, so they run after it is final, and after fill(), since the
    // handles and the drawer must be raised above the new panels.
    applyWidths();
    placeHandles();
    updateDrawer();

    const bool trailing = terminalReachesTrailingEdge(m_layout, commandsShown);
    const bool leading = !m_places.sidebarShown;
    m_trailingLine->setVisible(trailing);
    m_leadingLine->setVisible(leading);
    m_terminalFrame->layout()->setContentsMargins(leading ? edgeRoom : 0, 0, trailing ? edgeRoom : 0, 0);
}

// An edge other than the left one is answered for the trailing line.
bool ContentView::terminalEdgeShown(Qt::Edge edge) const
{
    return (edge == Qt::LeftEdge ? m_leadingLine : m_trailingLine)->isVisibleTo(m_terminalFrame);
}

// Moves the title's signal connections to the tab that is selected now. The handles of the
// connections are kept in m_tabWatch, so that exactly these are cut and other connections to the
// tab remain.
void ContentView::watchSelectedTab()
{
    const auto selected = m_tabs.selectedTab(m_windowID);
    // Two null pointers are equal as well; the second test lets that case go on, so the old
    // connections are cleared when no tab is selected.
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
    // Done first on each update: the change that led here may have been a new selection, and the
    // signals of the newly selected tab must be followed from now on.
    watchSelectedTab();
    std::optional<TabTitleInfo> info;
    // Without a selected tab info stays empty, and windowTitleFor() supplies the title for that
    // case.
    if (const auto tab = m_tabs.selectedTab(m_windowID))
        info = TabTitleInfo {tab->title(), tab->remoteTitle(), addressLine(tab->session())};
    m_titles = windowTitleFor(info);
    // The desktop has no subtitle line: both go into the one title.
    setWindowTitle(m_titles.title + QStringLiteral(" — ") + m_titles.subtitle);
}

// Asks for the window to be closed when its last tab has gone, as from 1 to 0. A step from 0 to 0
// asks nothing, and the main window stays open without tabs.
void ContentView::tabsMayHaveChanged()
{
    const int before = m_tabCount;
    // Stored before the signal goes out, so that a further tabsChanged during the closing finds 0
    // as the earlier count and does not ask again.
    m_tabCount = int(m_tabs.tabsInWindow(m_windowID).size());
    updateTitle();
    if (before > 0 && m_tabCount == 0 && m_windowID != mainWindowID)
        Q_EMIT closeRequested(m_windowID);
}

void ContentView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The first show alone counts; a window that is hidden and shown again is not announced a
    // second time.
    if (m_hostKnown)
        return;
    m_hostKnown = true;
    // A window that opens in the background leaves the active one alone, unless that one has no
    // tabs.
    if (isActiveWindow() || m_tabs.tabsInWindow(m_tabs.activeWindowID()).isEmpty())
        m_tabs.setActiveWindowID(m_windowID);
    Q_EMIT appeared(m_windowID);
}

void ContentView::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event comes when activation is lost as well as gained. A loss is passed over, so the
    // model keeps its last active window while the focus is elsewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_tabs.setActiveWindowID(m_windowID);
}

void ContentView::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // The base class has handled the event by now, so a refused close leaves the tabs open.
    if (event->isAccepted() && !m_closedTabs) {
        // Set before the tabs are closed: that can lead through tabsMayHaveChanged() to
        // closeRequested and to another close of this window, which must not run this part again.
        // The destructor reads the flag too.
        m_closedTabs = true;
        m_tabs.closeWindowTabs(m_windowID);
        Q_EMIT closed(m_windowID);
    }
}

/*
 * Lays out the working column of one window and keeps it in step with the tabs and settings. The
 * constructor stacks the places from top to bottom and connects the models' change signals to
 * rebuild(), which works out afresh what shows. rebuild() leaves the content row to showContent(),
 * which swaps views, and releaseShown() gives back or deletes the old one. All areas share one
 * ComposeState pointer, which has to be set before an area is constructed for that area to get its
 * Compose widgets.
 */
#include "gui/tabs/TerminalArea.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "gui/commands/CommandWindow.h"
#include "gui/compose/ComposeCollapsedBar.h"
#include "gui/compose/ComposeFloatingBar.h"
#include "gui/compose/ComposePane.h"
#include "gui/compose/ComposeResizeHandle.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/tabs/CopiedFlash.h"
#include "gui/tabs/StatusBar.h"
#include "gui/tabs/TabBar.h"
#include "gui/tabs/WelcomeView.h"
#include "gui/terminal/TabTerminal.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/themes/AppChrome.h"
#include "gui/themes/ThemePart.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A QPointer turns null when the ComposeState is destroyed, so later readers find no model instead
// of a dangling address.
QPointer<ComposeState>& composeState()
{
    static QPointer<ComposeState> compose;
    return compose;
}

// A plain area in a colour (the content row with nothing to show).
class FilledArea : public QWidget
{
public:
    explicit FilledArea(QWidget* parent)
        : QWidget(parent)
    {
        // Tells Qt not to erase the background first, so paintEvent() must cover the whole
        // rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour); }
};

enum class ComposeMode {
    collapsible,
    docked,
    floating
};

ComposeMode composeMode(const Defaults& defaults)
{
    // A missing or unknown value falls through to collapsible, the last return.
    const QString mode = defaults.string(settingKeys::composeMode.name).value_or(QString());
    if (mode == QLatin1String("docked"))
        return ComposeMode::docked;
    if (mode == QLatin1String("floating"))
        return ComposeMode::floating;
    return ComposeMode::collapsible;
}

QWidget* makePlace(QWidget* parent)
{
    auto* place = new QWidget(parent);
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The Maximum policy keeps a place no taller than its content's size hint, so spare height
    // goes to the content row, which has the stretch.
    place->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return place;
}

} // namespace

TerminalArea::TerminalArea(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs,
                           SheetRequests& sheets, const QUuid& windowID, TerminalAreaServices services,
                           QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_services(std::move(services))
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_windowID(windowID)
    , m_chrome(AppChrome::current(defaults))
{
    // Its colours are the custom look's too.
    AppChrome::follow(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_places.insert(Place::welcome, makePlace(this));
    // The welcome place is the exception to makePlace()'s policy: it stands alone in a window
    // without tabs and has to fill it.
    m_places[Place::welcome]->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_layout->addWidget(m_places[Place::welcome], 1);
    m_welcome = new WelcomeView(defaults, library, tabs, sheets, m_places[Place::welcome]);
    m_places[Place::welcome]->layout()->addWidget(m_welcome);

    m_tabBar = new TabBar(defaults, library, tabs, sheets, windowID, this);
    m_layout->addWidget(m_tabBar);

    m_contentRow = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_contentRow);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_layout->addWidget(m_contentRow, 1);
    auto* empty = new FilledArea(m_contentRow);
    // Kept hidden and outside the layout until showContent() needs it. This one widget is reused
    // for the area's whole life, so releaseShown() must not delete it.
    empty->hide();
    m_empty = empty;

    // The order of this list is the order on screen, below the content row.
    for (Place place : {Place::bars, Place::composeDocked, Place::commandWindow, Place::composeCollapsed,
                        Place::composeFloating, Place::statusBar}) {
        m_places.insert(place, makePlace(this));
        m_layout->addWidget(m_places[place]);
    }
    // In the custom look the bars and the Compose forms take their parts' dark or light palette.
    new ThemePart(m_places[Place::bars], QStringLiteral("buttonbar"), false, defaults);
    for (Place place : {Place::composeDocked, Place::composeCollapsed, Place::composeFloating})
        new ThemePart(m_places[place], QStringLiteral("compose"), false, defaults);

    m_statusBar = new StatusBar(defaults, library, tabs, sheets, m_places[Place::statusBar]);
    m_places[Place::statusBar]->layout()->addWidget(m_statusBar);

    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &TerminalArea::rebuild);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &TerminalArea::rebuild);
    connect(&m_tabs, &TabsAndWindows::activeWindowIDChanged, this, &TerminalArea::rebuild);
    connect(&m_sheets, &SheetRequests::showCommandWindowChanged, this, &TerminalArea::rebuild);
    // Tested once, here: an area built without a model gets no Compose handle, bars or shortcut,
    // even if a model is set later.
    if (ComposeState* compose = composeState()) {
        connect(compose, &ComposeState::expandedChanged, this, &TerminalArea::rebuild);
        m_places[Place::composeDocked]->layout()->addWidget(new ComposeResizeHandle(defaults, this));
        m_places[Place::composeCollapsed]->layout()->addWidget(
            new ComposeCollapsedBar(*compose, defaults, tabs, this));
        m_places[Place::composeFloating]->layout()->addWidget(
            new ComposeFloatingBar(*compose, defaults, sheets, this));
        // Open Compose, until a menu item holds the key (the window's actions give menu keys up).
        auto* open = new QAction(tr("Open Compose"), this);
        open->setObjectName(QStringLiteral("openComposeAction"));
        open->setShortcut(keySequence(KeyShortcut::openCompose));
        connect(open, &QAction::triggered, this, [this, compose] {
            // The window is made active first because the collapsible panel opens only in the
            // active window.
            m_tabs.setActiveWindowID(m_windowID);
            compose->openComposeWindow();
        });
        addAction(open);
    }
    // Only these keys change what rebuild() reads from the settings: the Compose form, the height
    // of its docked place and the colours.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::composeMode.name || key == settingKeys::composeHeight.name
            || key == settingKeys::appearance.name)
            rebuild();
    });
    // Comes last because rebuild() uses the tab bar, the places and the status bar without testing
    // them for null.
    rebuild();
}

// Runs before QWidget's destructor deletes the children, which would otherwise take the borrowed
// container with them.
TerminalArea::~TerminalArea()
{
    // The container is the tab's: it must outlive this window.
    releaseShown();
}

void TerminalArea::setComposeState(ComposeState* compose)
{
    composeState() = compose;
}

ComposeState* TerminalArea::composeModel()
{
    return composeState();
}

bool TerminalArea::composeExpanded() const
{
    return composeState() && composeState()->expanded();
}

// Safe to call at any time after construction and as often as wanted: it derives everything from
// the current models, and an unchanged tab keeps its view.
void TerminalArea::rebuild()
{
    m_chrome = AppChrome::current(m_defaults);
    m_tabBar->setChrome(m_chrome);
    const auto tabs = m_tabs.tabsInWindow(m_windowID);
    const auto selected = m_tabs.selectedTab(m_windowID);
    m_hasTabs = !tabs.isEmpty();

    // File transfer and web are tested first; any other selected tab is treated as a terminal.
    Content content = Content::none;
    if (m_hasTabs) {
        if (!selected)
            content = Content::empty;
        else if (selected->isFileTransfer())
            content = Content::fileBrowser;
        else if (selected->isWeb())
            content = Content::web;
        else
            content = Content::terminal;
    }
    showContent(content, selected.get());

    // A file-browser or web tab has no button bars, compose or command window.
    const bool terminalLike = content == Content::terminal || content == Content::empty;
    const ComposeMode mode = composeMode(m_defaults);
    const bool activeWindow = m_tabs.activeWindowID() == m_windowID;
    // Docked mode ignores both the expanded flag and the active window. Collapsible mode needs
    // both: with the panel expanded and two windows open, only the active one shows it, and
    // activating the other moves it there through activeWindowIDChanged.
    const bool docked = terminalLike
        && (mode == ComposeMode::docked
            || (mode == ComposeMode::collapsible && composeExpanded() && activeWindow));

    m_places[Place::welcome]->setVisible(!m_hasTabs);
    m_tabBar->setVisible(m_hasTabs);
    m_contentRow->setVisible(m_hasTabs);
    m_places[Place::bars]->setVisible(m_hasTabs && terminalLike);
    // The pane is made the first time it shows: a hidden window need not carry a copy of the text.
    if (docked && m_hasTabs && !m_composePane && composeState()) {
        m_composePane = new ComposePane(*composeState(), m_defaults, m_tabs, m_sheets, false, this);
        m_places[Place::composeDocked]->layout()->addWidget(m_composePane);
    }
    m_places[Place::composeDocked]->setVisible(m_hasTabs && docked);
    // The stored height is cut off at zero and rounded before the handle's strip is added: 120.6
    // gives 121 plus the strip, and -5 gives the strip alone, so the handle stays reachable.
    m_places[Place::composeDocked]->setFixedHeight(
        int(std::lround(std::max(0.0, ComposeResizeHandle::storedHeight(m_defaults))))
        + ComposeResizeHandle::stripHeight);
    // The command window's history lives as long as it shows: it is made anew each time.
    const bool commandWindow = m_hasTabs && terminalLike && m_sheets.showCommandWindow();
    if (commandWindow && !m_commandWindow) {
        m_commandWindow = new CommandWindow(m_tabs, m_chrome, m_places[Place::commandWindow]);
        m_places[Place::commandWindow]->layout()->addWidget(m_commandWindow);
    } else if (!commandWindow && m_commandWindow) {
        // Deleted at once, which also clears the QPointer, so the test below skips setChrome() and
        // the next showing makes a new window.
        delete m_commandWindow.data();
    }
    if (m_commandWindow)
        m_commandWindow->setChrome(m_chrome);
    m_places[Place::commandWindow]->setVisible(commandWindow);
    m_places[Place::composeCollapsed]->setVisible(m_hasTabs && terminalLike
                                                  && mode == ComposeMode::collapsible);
    m_places[Place::composeFloating]->setVisible(m_hasTabs && terminalLike && mode == ComposeMode::floating);
    // Tabs without a selection hide the status bar, yet setTab() below still gets the null, so the
    // bar does not hold on to the previous tab.
    m_places[Place::statusBar]->setVisible(m_hasTabs && selected != nullptr);
    m_statusBar->setChrome(m_chrome);
    m_statusBar->setTab(selected.get());
    update();
}

void TerminalArea::releaseShown()
{
    // Also null when the view was destroyed elsewhere, since m_shown is a QPointer.
    if (!m_shown)
        return;
    // Another window may have taken the container already. When a tab moves from window A to B and
    // B rebuilds first, B has reparented the container, so A must only forget it and not hide or
    // detach it.
    if (m_shown->parentWidget() == m_contentRow) {
        m_contentLayout->removeWidget(m_shown);
        m_shown->hide();
        // A borrowed container is detached so that it lives on with its tab. A view from a factory
        // belongs to the area and goes through deleteLater(), so it is not destroyed in the middle
        // of its own event. The empty area is kept for reuse.
        if (m_shownIsBorrowed)
            m_shown->setParent(nullptr);
        else if (m_shown != m_empty)
            m_shown->deleteLater();
    }
    m_shown = nullptr;
    m_shownTab = QUuid();
    m_shownIsBorrowed = false;
}

// `tab` may be null only for `none` and `empty`; the other kinds dereference it.
void TerminalArea::showContent(Content content, TerminalSession* tab)
{
    // The cast holds because the constructor gives m_empty a FilledArea and nothing changes it
    // later.
    static_cast<FilledArea*>(m_empty)->colour = m_chrome.terminalColor;
    const QUuid tabID = tab ? tab->id() : QUuid();
    // The same tab stays as it is: the view of a tab is replaced only when another tab is selected.
    if (m_shown && content == m_content && tabID == m_shownTab && m_shown->parentWidget() == m_contentRow) {
        m_empty->update();
        return;
    }
    releaseShown();
    // Records what was asked for, not what is found: a web tab without a maker reports `web` while
    // contentView() is the empty area.
    m_content = content;

    QWidget* view = nullptr;
    bool borrowed = false;
    if (content == Content::terminal) {
        view = TabTerminal::of(*tab, m_defaults, m_tabs, m_sheets).container();
        borrowed = true;
    } else if (content == Content::fileBrowser && m_services.fileBrowser) {
        view = m_services.fileBrowser(*tab, m_contentRow);
    } else if (content == Content::web && m_services.webView) {
        view = m_services.webView(*tab, m_contentRow);
    }
    // A tab the maker has no view for shows the empty area too.
    if (!view && content != Content::none)
        view = m_empty;
    // Reached only for `none`; releaseShown() has already cleared the row.
    if (!view)
        return;
    // For a container still shown in another window this also takes it out of there, which that
    // window's releaseShown() allows for.
    if (view->parentWidget() != m_contentRow)
        view->setParent(m_contentRow);
    m_contentLayout->addWidget(view);
    // Needed because setParent() and releaseShown() both leave a widget hidden.
    view->show();
    m_shown = view;
    m_shownTab = tabID;
    m_shownIsBorrowed = borrowed;
}

void TerminalArea::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new window look arrives as a new palette; the chrome colours follow it.
    if (event->type() == QEvent::PaletteChange && AppChrome::current(m_defaults) != m_chrome)
        rebuild();
}

void TerminalArea::paintEvent(QPaintEvent*)
{
    // Without tabs the welcome place covers the area, so the terminal colour is not painted behind
    // it.
    if (!m_hasTabs)
        return;
    QPainter(this).fillRect(rect(), m_chrome.terminalColor);
}

CopiedFlash* TerminalArea::copiedNotice() const
{
    return m_statusBar->copiedNotice();
}

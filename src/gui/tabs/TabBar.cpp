/*
 * Fills the strip of one window with its tabs and keeps it in step with the shared tab model. A
 * change of the tabs or of the selection leads to rebuild(), which reuses the items it already
 * has, puts them in model order and, when the selection moved, queues scrollToSelected(). Clicks
 * and menu choices never alter the strip directly: they go to the model or the sheet requests, and
 * their result comes back through the same two signals. Both button menus are filled as they open.
 */
#include "gui/tabs/TabBar.h"

#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionOptions.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/tabs/TabItem.h"
#include "gui/tabs/TabMenu.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

QToolButton* menuButton(const QString& symbol, int width, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    button->setIconSize(QSize(12, 12));
    button->setFixedSize(width, 26);
    button->setToolTip(help);
    // No drop-down arrow: the symbol is the whole label.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

} // namespace

TabBar::TabBar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
               const QUuid& windowID, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_library(library)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_windowID(windowID)
    , m_chrome(AppChrome::current(defaults))
{
    setFixedHeight(barHeight);
    // Qt clears nothing behind the bar with this attribute set, so paintEvent() has to fill the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row takes the viewport's width while the items fit, shrinking them towards their
    // minimum; only when even the minimum widths no longer fit does it grow wider and scroll.
    m_strip->setWidgetResizable(true);
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(8, 6, 0, 0);
    m_rowLayout->setSpacing(2);
    // The stretch swallows the spare width, which keeps the tabs at the left. rebuild() counts on
    // it being the last entry.
    m_rowLayout->addStretch(1);
    m_strip->setWidget(m_row);
    // The bar paints the chrome colour behind everything: the scroll area and the row it turned
    // opaque (setWidget does) stay clear, or the strip shows the window colour.
    m_strip->setAutoFillBackground(false);
    m_strip->viewport()->setAutoFillBackground(false);
    m_row->setAutoFillBackground(false);
    layout->addWidget(m_strip, 1);

    m_openTabs = menuButton(QStringLiteral("list.bullet"), 26, tr("All open tabs"), this);
    m_openTabs->setPopupMode(QToolButton::InstantPopup);
    auto* openTabsMenu = new QMenu(m_openTabs);
    // Refilled each time it opens, so titles, order and the check mark are those of that moment.
    connect(openTabsMenu, &QMenu::aboutToShow, this,
            [this, openTabsMenu] { fillOpenTabsMenu(openTabsMenu); });
    m_openTabs->setMenu(openTabsMenu);
    // The button sits in a holder of its own so that hiding the holder also removes its margin;
    // rebuild() reaches it through the button's parent.
    auto* openTabsPlace = new QWidget(this);
    auto* openTabsLayout = new QHBoxLayout(openTabsPlace);
    openTabsLayout->setContentsMargins(0, 6, 0, 0);
    openTabsLayout->addWidget(m_openTabs);
    layout->addWidget(openTabsPlace);

    m_newTab = menuButton(QStringLiteral("plus"), 28,
                          tr("New Tab — click for a local shell; hold for Quick Connect and recent sessions"),
                          this);
    // A click runs the button's own action; pressing and holding opens the menu.
    m_newTab->setPopupMode(QToolButton::DelayedPopup);
    auto* newTabMenu = new QMenu(m_newTab);
    connect(newTabMenu, &QMenu::aboutToShow, this, [this, newTabMenu] { fillNewTabMenu(newTabMenu); });
    m_newTab->setMenu(newTabMenu);
    connect(m_newTab, &QToolButton::clicked, this, &TabBar::openLocalShell);
    auto* newTabPlace = new QWidget(this);
    auto* newTabLayout = new QHBoxLayout(newTabPlace);
    newTabLayout->setContentsMargins(6, 6, 6, 0);
    newTabLayout->addWidget(m_newTab);
    layout->addWidget(newTabPlace);

    // One animation serves all scrolling of the strip; scrollToSelected() gives it new end points
    // each time.
    m_scroll = new QPropertyAnimation(m_strip->horizontalScrollBar(), "value", this);
    m_scroll->setDuration(150);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);

    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &TabBar::rebuild);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &TabBar::rebuild);
    rebuild();
    // Only later changes of the selection scroll the strip.
    if (auto selected = m_tabs.selectedTab(m_windowID))
        m_lastSelected = selected->id();
}

// Existing items are told here; an item made later gets the stored chrome from rebuild().
void TabBar::setChrome(const AppChrome& chrome)
{
    if (m_chrome == chrome)
        return;
    m_chrome = chrome;
    for (TabItem* item : std::as_const(m_items))
        item->setChrome(chrome);
    update();
}

// Walks the layout because the hash of items has no order. The closing stretch has no widget, so
// the cast yields null and skips it.
QList<TabItem*> TabBar::items() const
{
    QList<TabItem*> out;
    for (int i = 0; i < m_rowLayout->count(); ++i)
        if (auto* item = qobject_cast<TabItem*>(m_rowLayout->itemAt(i)->widget()))
            out.append(item);
    return out;
}

// Matches the items to the window's tabs by id. Each item still wanted is taken out of m_items, so
// whatever is left there after the loop belongs to no tab of this window.
void TabBar::rebuild()
{
    const auto tabs = m_tabs.tabsInWindow(m_windowID);
    // A window without a selection gives a null id, which matches no tab and scrolls nothing.
    const QUuid selected = m_tabs.selectedTabIDs().value(m_windowID);

    QHash<QUuid, TabItem*> kept;
    for (int index = 0; index < tabs.size(); ++index) {
        TerminalSession& tab = *tabs[index];
        TabItem* item = m_items.take(tab.id());
        if (!item) {
            item = new TabItem(m_defaults, m_tabs, tab, m_row);
            item->setChrome(m_chrome);
            // With this policy a right-click arrives as a signal, which carries the position in
            // the item's own coordinates.
            item->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(item, &QWidget::customContextMenuRequested, this,
                    [this, item](const QPoint& at) { openTabMenu(item, at); });
        }
        item->setIndex(index);
        item->setSelected(tab.id() == selected);
        kept.insert(tab.id(), item);
        // Keep the layout in tab order (the stretch stays last).
        const int at = m_rowLayout->indexOf(item);
        // Positions before `index` are already right, so one move per item is enough. With A, B, C
        // and the new order C, A, B, C goes from 2 to 0, which leaves A at 1 and B at 2 untouched.
        // A new item has position -1 and is only inserted.
        if (at != index) {
            if (at >= 0)
                m_rowLayout->removeWidget(item);
            m_rowLayout->insertWidget(index, item);
        }
        item->show();
    }
    // Items of tabs that closed or moved away. A drag may still be running from one, so it goes later.
    for (TabItem* gone : std::as_const(m_items)) {
        m_rowLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    // Must follow the loop above, which needs the leftovers in the old hash.
    m_items = kept;
    m_openTabs->parentWidget()->setVisible(tabs.size() >= 2);

    // A rebuild with the same selection, such as a reorder, leaves the scroll position alone. The
    // scroll itself waits for the event loop, when the new items are in place.
    if (selected != m_lastSelected) {
        m_lastSelected = selected;
        if (!selected.isNull() && m_items.contains(selected))
            QTimer::singleShot(0, this, &TabBar::scrollToSelected);
    }
}

// Moves the strip by the least that shows the whole item. With a viewport of 300 at scroll 0, an
// item from 280 to 380 gives target 80; from there an item starting at 50 gives target 50. The
// item is looked up again because its tab may have closed since the call was queued.
void TabBar::scrollToSelected()
{
    TabItem* item = m_items.value(m_lastSelected);
    if (!item)
        return;
    // Carries out any pending layout first, or x() and width() could still be the old ones.
    m_row->layout()->activate();
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const int visibleWidth = m_strip->viewport()->width();
    const int left = item->x();
    const int right = item->x() + item->width();
    int target = bar->value();
    if (left < bar->value())
        target = left;
    else if (right > bar->value() + visibleWidth)
        target = right - visibleWidth;
    if (target == bar->value())
        return;
    // A scroll still running is cut off and the new one starts from where the strip stands, so it
    // doesn't jump.
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void TabBar::fillOpenTabsMenu(QMenu* menu) const
{
    menu->clear();
    const auto tabs = m_tabs.tabsInWindow(m_windowID);
    const QUuid selected = m_tabs.selectedTabIDs().value(m_windowID);
    TabsAndWindows* windows = &m_tabs;
    for (int index = 0; index < tabs.size(); ++index) {
        const auto& tab = tabs[index];
        // The number goes in first, so a title that itself contains "%1" is put in last and stays
        // as typed. Only the first nine rows are numbered, like the digits on the tabs.
        const QString title = index < 9 ? QStringLiteral("%1.  %2").arg(index + 1).arg(menuText(tab->title()))
                                        : menuText(tab->title());
        const bool isSelected = tab->id() == selected;
        // The tab is held weakly, as it may close while the menu is open. Its window is read on
        // the click, so a tab that has moved meanwhile is selected where it is now.
        QAction* action = menu->addAction(title, menu, [windows, id = tab->id(), weak = std::weak_ptr(tab)] {
            if (auto tab = weak.lock())
                windows->selectTab(id, tab->windowID());
        });
        action->setIcon(
            symbolIcon(isSelected ? QStringLiteral("checkmark") : symbolName(tab->session().proto)));
        action->setProperty("symbol",
                            isSelected ? QStringLiteral("checkmark") : symbolName(tab->session().proto));
    }
}

void TabBar::fillNewTabMenu(QMenu* menu)
{
    menu->clear();
    menu->addAction(tr("Local Shell"), this, &TabBar::openLocalShell);
    SheetRequests* sheets = &m_sheets;
    menu->addAction(tr("Quick Connect…"), menu, [sheets] { sheets->setShowQuickConnect(true); })
        ->setEnabled(m_sheets.hasSheet(SheetKind::quickConnect));
    TabsAndWindows* tabs = &m_tabs;
    // Without recent sessions the menu ends here, with no separator hanging at its end.
    const QList<Session> recents = m_library.recentSessions();
    if (recents.isEmpty())
        return;
    menu->addSeparator();
    // mid() copes with a short list: ten recents give the first six, two give both. Each row keeps
    // its own copy of the session.
    for (const Session& session : recents.mid(0, recentLimit))
        menu->addAction(menuText(session.name), menu, [tabs, session] { tabs->openSession(session); });
}

void TabBar::openLocalShell()
{
    Session session(m_defaults);
    session.name = QStringLiteral("Local Shell");
    session.proto = ConnProtocol::local;
    m_tabs.openSession(session);
}

void TabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Covers the whole bar, then a one-pixel line at 60 % of the divider's opacity goes along the
    // bottom edge. The child widgets paint over both.
    painter.fillRect(rect(), m_chrome.chromeColor);
    QColor line = m_chrome.dividerColor;
    line.setAlphaF(line.alphaF() * 0.6f);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

QMenu* TabBar::openTabMenu(TabItem* item, const QPoint& at)
{
    if (!item || !item->tab())
        return nullptr;
    // The menu outlives this call and rebuild() may delete the item meanwhile, so the rename
    // callback checks a guarded pointer.
    QPointer<TabItem> weak(item);
    QMenu* menu = TabMenu::make(
        {m_defaults, m_library, m_tabs, m_sheets}, *item->tab(),
        [weak] {
            if (weak)
                weak->startRename();
        },
        window());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the caller gets a menu that is still open and must not keep the
    // pointer past its closing.
    menu->popup(item->mapToGlobal(at));
    return menu;
}

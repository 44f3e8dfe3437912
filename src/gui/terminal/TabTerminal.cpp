/*
 * Ties one terminal session to the widgets that show it and carries signals both ways: typed bytes
 * go to the session, its changes come back as font and background. The object is a child of the
 * session, and its widgets are torn down as soon as the session signals its destruction. Around
 * that it fits the font to a column count, filters links, asks before a program sets the
 * clipboard, fades the scroll bar and builds the context menu. Work that runs later checks that
 * the tab still exists.
 */
#include "gui/terminal/TabTerminal.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/CommandItem.h"
#include "core/platform/Defaults.h"
#include "core/platform/FontPoints.h"
#include "core/session/TerminalSession.h"
#include "core/terminal/TerminalScreen.h"
#include "core/themes/TerminalFont.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/terminal/TerminalContainerView.h"
#include "gui/terminal/VornTerminalView.h"
#include "gui/themes/FontMenu.h"
#include "gui/themes/ThemeMenu.h"
#include "gui/waitclock/WaitClockOverlay.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

// Also the end value by which terminalScrolled() recognises a fade-in already under way.
constexpr double scrollerShown = 0.85;

QString scrollerStyle(TabTerminal::KnobStyle knob)
{
    // Drawn by us, so it looks the same on every platform style: a slim knob and no arrows.
    const QString handle = knob == TabTerminal::KnobStyle::light ? QStringLiteral("rgba(255, 255, 255, 120)")
                                                                 : QStringLiteral("rgba(0, 0, 0, 120)");
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 11px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px;"
               " margin: 2px 2px 2px 2px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(handle);
}

QColor backgroundOf(const TerminalScreen& screen)
{
    return QColor::fromRgb(QRgb(0xff000000u | screen.palette().background));
}

} // namespace

// Gives one object per session: the first call creates it, later calls find it among the session's
// children. The session owns it, so callers do not delete it.
TabTerminal& TabTerminal::of(TerminalSession& tab, Defaults& defaults, TabsAndWindows& tabs,
                             SheetRequests& sheets)
{
    if (TabTerminal* existing = find(tab))
        return *existing;
    return *new TabTerminal(tab, defaults, tabs, sheets);
}

// Only direct children are searched, matching the constructor, which makes the session the parent.
// Null if none was made yet.
TabTerminal* TabTerminal::find(const TerminalSession& tab)
{
    return tab.findChild<TabTerminal*>(QString(), Qt::FindDirectChildrenOnly);
}

TabTerminal::TabTerminal(TerminalSession& tab, Defaults& defaults, TabsAndWindows& tabs,
                         SheetRequests& sheets)
    : QObject(&tab)
    , m_tab(&tab)
    , m_clock(tab.clock())
    , m_defaults(defaults)
    , m_tabsAndWindows(tabs)
    , m_sheets(sheets)
    , m_scrollerHide(*m_clock, [this] {
        // Fires once after the last scroll. With m_hideFades set the bar fades out; otherwise the
        // pointer was holding it, and terminalScrolled() looks again and restarts the timer, which
        // polls until the pointer lets go.
        if (m_hideFades)
            animateScroller(0, 500);
        else
            terminalScrolled();
    })
{
    m_view = new VornTerminalView(&tab.screen(), m_defaults, nullptr, m_clock);
    m_container = new TerminalContainerView(m_view);
    m_waitClockOverlay = new WaitClockOverlay(tab.waitClock(), tab.session().id, m_defaults, m_container);
    m_waitClockOverlay->follow(m_view);

    QPointer<TerminalSession> weak(&tab);
    m_view->onCopied = [weak] {
        if (weak)
            weak->noteCopied();
    };
    // With the tab gone the view still gets a menu, an empty one, rather than null.
    m_view->contextMenuProvider = [this, weak]() -> QMenu* { return weak ? buildContextMenu() : new QMenu; };

    connect(m_view, &TerminalView::sendBytes, &tab, &TerminalSession::sendUserInput);
    connect(m_view, &TerminalView::terminalResized, this, &TabTerminal::terminalResized);
    connect(m_view, &TerminalView::linkActivated, this, &TabTerminal::openLink);
    connect(m_view, &TerminalView::clipboardRequested, this, &TabTerminal::copyToClipboard);
    connect(m_view, &TerminalView::bell, this, [] { QApplication::beep(); });
    connect(m_view, &TerminalView::scrolled, this, &TabTerminal::terminalScrolled);
    connect(&tab, &TerminalSession::changed, this, &TabTerminal::applyLook);
    connect(&tab, &TerminalSession::sessionChanged, this, [this] {
        if (m_tab && m_waitClockOverlay)
            m_waitClockOverlay->setSessionID(m_tab->session().id);
    });
    connect(&tab, &TerminalSession::focusRequested, this, &TabTerminal::focusTerminal);
    // Holds the view weakly, so the session may ask at any time and hears false once the view is
    // gone.
    tab.isUserLooking = [view = QPointer<VornTerminalView>(m_view)] {
        return view && view->isVisible() && view->window()->isActiveWindow();
    };
    // The screen and the tab's other children go after `destroyed`; the view must go first.
    connect(&tab, &QObject::destroyed, this, &TabTerminal::releaseView);

    // The scroller is always laid out, invisible until the terminal scrolls.
    QScrollBar* scroller = m_view->verticalScrollBar();
    m_scroller = scroller;
    m_scrollerObject = scroller;
    m_scrollerOpacity = new QGraphicsOpacityEffect(scroller);
    // An opacity of 0 only stops the painting: the bar keeps its space and still gets Enter
    // events, so moving the pointer onto it can bring it up.
    m_scrollerOpacity->setOpacity(0);
    scroller->setGraphicsEffect(m_scrollerOpacity);
    scroller->setStyleSheet(scrollerStyle(m_knob));
    scroller->setAttribute(Qt::WA_Hover);
    scroller->installEventFilter(this);
    m_scrollerAnimation = new QPropertyAnimation(m_scrollerOpacity, "opacity", this);
    m_scrollerHide.setSingleShot(true);

    m_view->setTerminalFont(tab.font());
    applyLook();
    // Output for a tab out of sight waits until its view shows (see TerminalSession::setScreenWatched).
    m_view->installEventFilter(this);
}

// The callback is reset only if the session outlives this object.
TabTerminal::~TabTerminal()
{
    releaseView();
    if (m_tab)
        m_tab->isUserLooking = {};
}

// Runs on the session's `destroyed` signal and again from the destructor, so each step here has to
// bear a second call. The filter comes off and the timer stops before the widgets go, so neither
// reaches a deleted scroll bar.
void TabTerminal::releaseView()
{
    if (m_scroller)
        m_scroller->removeEventFilter(this);
    m_scroller = nullptr;
    m_scrollerObject = nullptr;
    m_scrollerHide.stop();
    delete m_container;
    m_view = nullptr;
}

void TabTerminal::applyLook()
{
    if (!m_tab)
        return;
    // Only a change of the session's own font replaces a font that fitting chose.
    static const char* appliedFont = "vornhelmSessionFont";
    // Name and size in one string, such as "Mono/12", so a change of either shows in one
    // comparison.
    const QString wanted
        = m_tab->session().fontName + QLatin1Char('/') + QString::number(m_tab->session().fontSize);
    // The property is unset on a new view and reads as an empty string, while `wanted` holds at
    // least the slash, so the first call always sets the font. Later `changed` signals with the
    // same font leave a fitted size alone.
    if (m_view->property(appliedFont).toString() != wanted) {
        m_view->setProperty(appliedFont, wanted);
        m_view->setTerminalFont(m_tab->font());
    }
    m_container->setBackground(backgroundOf(m_tab->screen()));
    m_view->viewport()->update();
}

// A hidden view cannot take the focus yet, so the request is tried again every 50 ms. Counted from
// 0, that is twenty waits, about a second, before it gives up quietly.
void TabTerminal::focusTerminal(int attempt)
{
    if (m_view->isVisible()) {
        m_view->setFocus(Qt::OtherFocusReason);
        m_view->viewport()->update();
        return;
    }
    if (attempt > 19)
        return;
    // The retry goes through the session rather than calling this method directly.
    QTimer::singleShot(50, this, [this, attempt] {
        if (m_tab)
            m_tab->focusTerminal(attempt + 1);
    });
}

// ---------------------------------------------------------------- size, links, clipboard

std::optional<double> TabTerminal::fittedFontSize(int columns, double current, int fitColumns)
{
    // A fitColumns below 1 turns fitting off. Being one column off is accepted, or rounding to
    // whole columns could keep the font changing.
    if (fitColumns < 1 || std::abs(columns - fitColumns) < 2 || current <= 0)
        return std::nullopt;
    // Scales the size by the ratio of columns: 100 columns at 12 points, fitted to 80, give 100 *
    // 12 / 80 = 15. Results stay within 7 to 40: 40 columns at 12 points would give 6 and become
    // 7.
    const double fitted = std::min(std::max(columns * current / fitColumns, 7.0), 40.0);
    // Stops the cycle of resize and new font at the limits: at 7 points with a smaller size
    // wanted, the clamped result is 7 again and nothing changes.
    if (std::abs(fitted - current) < 0.25)
        return std::nullopt;
    return fitted;
}

void TabTerminal::terminalResized(int columns, int)
{
    // The connection already follows the screen's size (the tab resizes its transport).
    if (!m_tab)
        return;
    // The view's font size is in Qt's points and is converted first, so that it is on the same
    // scale as the size passed to terminalFont() below.
    const std::optional<double> size = fittedFontSize(
        columns, pointsFromQt(m_view->terminalFont().pointSizeF()), m_tab->session().fitColumns);
    if (!size)
        return;
    // Later, outside the resize that called us; the new font resizes again until it settles.
    QTimer::singleShot(0, this, [this, size = *size] {
        if (m_tab)
            m_view->setTerminalFont(terminalFont(m_tab->session().fontName, size, m_defaults));
    });
}

// Only web addresses reach the desktop's handler; a file: or mailto: link is dropped without a
// message.
void TabTerminal::openLink(const QString& link)
{
    // Strict parsing rejects a malformed address instead of repairing it into something else.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    QDesktopServices::openUrl(url);
}

// Decides in order: invalid UTF-8 is dropped, the general setting or an earlier "allow" copies at
// once, an earlier "deny" ignores the request, and otherwise the user is asked. Since the setting
// comes before the tab's answer, turning it on overrides a denial.
void TabTerminal::copyToClipboard(const QByteArray& data)
{
    // Stateless makes a sequence cut off at the end an error, instead of keeping it back for a
    // next piece that will not come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    // Read after the assignment to `text`, because the decoding takes place when the result is
    // turned into a string.
    if (decoder.hasError())
        return;
    if (m_defaults.boolean(allowHostClipboardKey) || m_hostClipboard == HostClipboard::allowed) {
        QGuiApplication::clipboard()->setText(text);
        return;
    }
    if (m_hostClipboard == HostClipboard::denied)
        return;
    // The host may not take the clipboard over unasked: the tab asks once, and while it asks the
    // newest request waits for the answer.
    m_pendingClipboard = text;
    // If A is waiting and B arrives, the open question stays as it is and allowing it copies B.
    if (m_clipboardQuestion)
        return;
    m_clipboardQuestion = new QMessageBox(QMessageBox::Question, QStringLiteral("Set the clipboard?"),
                                          QStringLiteral("A program in the tab “%1” wants to put text on the "
                                                         "clipboard.")
                                              .arg(m_tab ? m_tab->title() : QString()),
                                          QMessageBox::NoButton, m_view->window());
    m_clipboardQuestion->setInformativeText(
        QStringLiteral("Allow it only if you expect it: what it puts there replaces what you copied."));
    m_clipboardQuestion->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* allow
        = m_clipboardQuestion->addButton(QStringLiteral("Allow for this tab"), QMessageBox::AcceptRole);
    m_clipboardQuestion->addButton(QStringLiteral("Deny"), QMessageBox::RejectRole);
    // Any button but `allow` counts as a denial. The answer lasts as long as this object, and the
    // waiting text is let go either way.
    connect(m_clipboardQuestion, &QMessageBox::buttonClicked, this, [this, allow](QAbstractButton* button) {
        m_hostClipboard = button == allow ? HostClipboard::allowed : HostClipboard::denied;
        if (m_hostClipboard == HostClipboard::allowed)
            QGuiApplication::clipboard()->setText(m_pendingClipboard);
        m_pendingClipboard.clear();
    });
    m_clipboardQuestion->setWindowModality(Qt::WindowModal);
    // show() returns at once, so further requests can arrive while the question is up.
    m_clipboardQuestion->show();
}

// ---------------------------------------------------------------- scroller

QScrollBar* TabTerminal::findScroller() const
{
    return m_scroller;
}

double TabTerminal::scrollerOpacity() const
{
    return m_scrollerOpacity ? m_scrollerOpacity->opacity() : 0;
}

// Starts from the opacity of the moment, so turning round halfway does not jump: a fade-out caught
// at 0.4 rises from 0.4.
void TabTerminal::animateScroller(double to, int ms)
{
    if (!m_scrollerOpacity)
        return;
    m_scrollerAnimation->stop();
    m_scrollerAnimation->setDuration(ms);
    m_scrollerAnimation->setStartValue(m_scrollerOpacity->opacity());
    m_scrollerAnimation->setEndValue(to);
    m_scrollerAnimation->start();
}

void TabTerminal::setKnobStyle(KnobStyle style)
{
    // Setting a style sheet makes Qt restyle the widget, which is worth avoiding since this is
    // reached on every scroll.
    if (m_knob == style)
        return;
    m_knob = style;
    findScroller()->setStyleSheet(scrollerStyle(style));
}

// Entered from the view's scrolling, from the pointer entering or leaving the bar, and from the
// hide timer. Each call shows the bar if needed and sets the timer afresh.
void TabTerminal::terminalScrolled()
{
    QScrollBar* scroller = findScroller();
    // Without scrollback the range is empty and the bar stays hidden; no timer is started either.
    if (!scroller || !scroller->isEnabled() || scroller->maximum() <= scroller->minimum())
        return;
    const QColor background = m_tab ? backgroundOf(m_tab->screen()) : QColor();
    // The value is the largest of the three colour parts: a background of 0x202020 has about 0.13
    // and gets the light knob, white has 1 and gets the dark one. Without a tab the colour is
    // invalid, which counts as dark.
    setKnobStyle(!background.isValid() || background.valueF() < 0.5 ? KnobStyle::light : KnobStyle::dark);
    // A fade-in already on its way is left to finish; restarting it at each step of a fast scroll
    // would hold it back. A running fade-out ends at 0, so it does not match and is turned round.
    if (m_scrollerOpacity->opacity() < scrollerShown
        && !(m_scrollerAnimation->state() == QAbstractAnimation::Running
             && m_scrollerAnimation->endValue().toDouble() == scrollerShown))
        animateScroller(scrollerShown, 120);
    m_scrollerHide.stop();
    // A pressed button counts as a drag only while the bar is more than half visible. This covers
    // a drag whose pointer has slid off the bar.
    const bool dragging
        = QGuiApplication::mouseButtons() != Qt::NoButton && m_scrollerOpacity->opacity() > 0.5;
    // Stays while the pointer is on it or drags it; otherwise fades a while after the last scroll.
    m_hideFades = !(m_hoveringScroller || dragging);
    // The long wait ends in the fade; the short one only leads back here to see whether the
    // pointer has gone.
    m_scrollerHide.start(m_hideFades ? 1200 : 600);
}

bool TabTerminal::eventFilter(QObject* watched, QEvent* event)
{
    // The view may be on its way out (its window closing): only its address is compared. A view
    // painted while hidden (grabbed into a picture) paints the screen up to date too.
    if (watched == m_view && m_tab) {
        // Tells the session when the view appears and disappears, so that it can hold back output
        // nobody sees.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            m_tab->setScreenWatched(event->type() == QEvent::Show);
        else if (event->type() == QEvent::Paint)
            m_tab->screen();
    }
    if (watched == m_scrollerObject) {
        if (event->type() == QEvent::Enter) {
            m_hoveringScroller = true;
            terminalScrolled();
        } else if (event->type() == QEvent::Leave) {
            m_hoveringScroller = false;
            terminalScrolled();
        }
    }
    // Events are only observed: passing them on lets the view and the bar handle them as usual.
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- context menu

QMenu* TabTerminal::buildContextMenu()
{
    // Made without a parent, so whoever asks for the menu has to delete it. The actions are owned
    // by the menu and go with it.
    auto* menu = new QMenu;
    if (!m_tab)
        return menu;
    // Actions run when chosen, by which time the tab or its view may have closed; each handler
    // checks its weak pointer first.
    QPointer<TerminalSession> tab(m_tab);
    QPointer<VornTerminalView> view(m_view);
    // Taken once while the menu is built, so the copied text is what was selected then, even if
    // new output changes the selection meanwhile.
    const QString selection = m_view->selectedText();

    QAction* copy = menu->addAction(tr("Copy"), menu, [tab, selection] {
        QGuiApplication::clipboard()->setText(selection);
        if (tab)
            tab->noteCopied();
    });
    copy->setShortcut(keySequence(KeyShortcut::copy));
    copy->setEnabled(!selection.isEmpty());
    menu->addAction(tr("Paste"), menu,
                    [view] {
                        if (view)
                            view->paste();
                    })
        ->setShortcut(keySequence(KeyShortcut::paste));
    menu->addAction(tr("Select All"), menu, [view] {
        if (view)
            view->selectAll();
    });
    menu->addSeparator();

    if (!selection.isEmpty()) {
        // Captured as a plain pointer, so the sheet requests have to outlive the menu.
        SheetRequests* sheets = &m_sheets;
        menu->addAction(tr("Add Selection to Commands…"), menu, [sheets, selection] {
            CommandItem command;
            command.name.clear();
            command.group = QStringLiteral("General");
            // Trimming takes off line ends picked up with the selection; the Enter is set
            // separately by appendEnter.
            command.text = selection.trimmed();
            command.appendEnter = true;
            sheets->setEditingCommand(command);
        });
    }
    menu->addAction(tr("Find…"), menu,
                    [view] {
                        if (view)
                            view->showFindBar();
                    })
        ->setShortcut(keySequence(KeyShortcut::find));

    menu->addMenu(new ThemeMenu(m_tabsAndWindows, m_sheets, *m_tab, menu));
    menu->addMenu(new FontMenu(m_defaults, m_tabsAndWindows, m_sheets, *m_tab, menu));

    // The three sequences move the cursor home, erase the screen and erase the scrollback, in that
    // order.
    menu->addAction(tr("Clear Screen and Scrollback"), menu, [tab] {
        // Local only: nothing reaches the host.
        if (tab)
            tab->screen().feed(QByteArrayLiteral("\x1b[H\x1b[2J\x1b[3J"));
    });
    menu->addSeparator();

    using Kind = TerminalSession::Status::Kind;
    const bool connected = m_tab->status().kind == Kind::connected;
    const bool logging = m_tab->logs().isLogging();
    // `logging` is captured with the label, so the action does what its text says even if the log
    // starts or stops while the menu is open.
    QAction* log = menu->addAction(logging ? tr("Stop Logging") : tr("Start Logging"), menu, [tab, logging] {
        if (!tab)
            return;
        if (logging)
            tab->logs().stopLogging(false);
        else
            tab->logs().startLogging();
    });
    // A log that is still running can be stopped after the connection is lost, but a new one needs
    // a connection.
    log->setEnabled(connected || logging);
    QAction* sendBreak = menu->addAction(tr("Send Break"), menu, [tab] {
        if (tab && tab->transport())
            tab->transport()->sendBreak();
    });
    sendBreak->setEnabled(connected);
    // Every state other than disconnected offers "Disconnect". The captured value keeps label and
    // action together here too.
    const bool disconnected = m_tab->status().kind == Kind::disconnected;
    menu->addAction(disconnected ? tr("Reconnect") : tr("Disconnect"), menu, [tab, disconnected] {
        if (!tab)
            return;
        if (disconnected)
            tab->connect();
        else
            tab->disconnect();
    });
    return menu;
}

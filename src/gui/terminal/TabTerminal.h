#pragma once

#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/waitclock/WaitClockOverlay.h"

#include <QColor>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QScrollBar>

#include <memory>
#include <optional>

class SheetRequests;
class TabsAndWindows;
class Defaults;
class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;
class QScrollBar;
class QUrl;
class TerminalContainerView;

class VornTerminalView;

// The view side of one terminal tab: its terminal view and the container that hosts it, the tab's
// context menu, the scroller that shows while the terminal scrolls, fitting a fixed number of
// columns, links, the host's clipboard requests and the bell.
//
// Main thread only. A TabTerminal is a child of its tab and lives exactly as long as the tab; the
// container and view are made once and never again, so a window that shows the tab only borrows
// the container (see TerminalContainerView). Every callback holds the tab weakly. The view's frames
// and the scroller's hiding run on the tab's clock.
class TabTerminal : public QObject
{
    Q_OBJECT
public:
    // The setting "Allow programs to set the clipboard" (off when absent): the host's requests
    // (OSC 52) go to the clipboard unasked. Off, each tab asks once.
    static inline const QString& allowHostClipboardKey = settingKeys::allowHostClipboard.name;

    enum class KnobStyle {
        light,
        dark
    };

    // The tab's view side, made on first use.
    static TabTerminal& of(TerminalSession& tab, Defaults& defaults, TabsAndWindows& tabs,
                           SheetRequests& sheets);
    // The view side when it has been made.
    static TabTerminal* find(const TerminalSession& tab);

    ~TabTerminal() override;

    TerminalSession& tab() const { return *m_tab; }
    VornTerminalView* view() const { return m_view; }
    TerminalContainerView* container() const { return m_container; }
    // The big wait clock's layer over the terminal view.
    WaitClockOverlay* waitClockOverlay() const { return m_waitClockOverlay; }

    // The font size that shows about `fitColumns` columns where `columns` show at `current`
    // points, kept within 7...40; none when the columns are close enough or the step is too small.
    static std::optional<double> fittedFontSize(int columns, double current, int fitColumns);

    // Callbacks of the view.
    void terminalResized(int columns, int rows);
    void openLink(const QString& link);
    // The host's request to set the clipboard; asks the user first unless allowed.
    void copyToClipboard(const QByteArray& data);
    // The question it asks, while it is shown.
    QMessageBox* clipboardQuestion() const { return m_clipboardQuestion; }
    void terminalScrolled();
    QScrollBar* findScroller() const;
    // A new menu for the tab's current state; the caller owns it.
    QMenu* buildContextMenu();

    // The scroller's look: its knob style and how opaque it is now.
    KnobStyle knobStyle() const { return m_knob; }
    double scrollerOpacity() const;
    bool isScrollerHideScheduled() const { return m_scrollerHide.isActive(); }

private:
    TabTerminal(TerminalSession& tab, Defaults& defaults, TabsAndWindows& tabs, SheetRequests& sheets);
    void applyLook();
    void focusTerminal(int attempt);
    void animateScroller(double to, int ms);
    void setKnobStyle(KnobStyle style);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Deletes the container and the view, which no callback may reach any more.
    void releaseView();

    QPointer<TerminalSession> m_tab;
    // The tab's, kept for the timers here, which may outlive the tab's own hold on it.
    std::shared_ptr<WaitScheduler> m_clock;
    Defaults& m_defaults;
    TabsAndWindows& m_tabsAndWindows;
    SheetRequests& m_sheets;
    VornTerminalView* m_view = nullptr;
    QPointer<TerminalContainerView> m_container;
    QPointer<WaitClockOverlay> m_waitClockOverlay;

    // The view's scroller. Its events keep coming while it and the view are destroyed, so the
    // filter only compares addresses (m_scrollerObject) and calls nothing.
    QPointer<QScrollBar> m_scroller;
    const QObject* m_scrollerObject = nullptr;
    QPointer<QGraphicsOpacityEffect> m_scrollerOpacity;
    QPropertyAnimation* m_scrollerAnimation = nullptr;
    ClockTimer m_scrollerHide;
    bool m_hoveringScroller = false;
    bool m_hideFades = true; // the pending task fades out (else it looks again)
    KnobStyle m_knob = KnobStyle::light;

    enum class HostClipboard {
        ask,
        allowed,
        denied
    };
    HostClipboard m_hostClipboard = HostClipboard::ask;
    QPointer<QMessageBox> m_clipboardQuestion;
    QString m_pendingClipboard;
};

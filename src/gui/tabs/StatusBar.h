#pragma once

#include "core/session/TerminalSession.h"
#include "gui/platform/FileManager.h"
#include "gui/themes/AppChrome.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class CopiedFlash;
class Defaults;
class QHBoxLayout;
class QLabel;
class QToolButton;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;

// The connection dot of a tab drawn as a widget: 7 × 7 points and room for the connected glow.
class StatusDotView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int side = 13;
    explicit StatusDotView(QWidget* parent = nullptr);
    TerminalSession::Status status() const { return m_status; }
    void setStatus(const TerminalSession::Status& status);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TerminalSession::Status m_status;
};

// The 24-point strip under the selected tab: its state, protocol, address and SSH cipher mode, the
// monitoring, wait-clock and steps chips, the copied notice, Save Session, the recording indicator
// and, for terminal tabs, the text size, the encoding and the terminal size.
//
// Main thread only. The terminal area owns one bar and hands it the selected tab (weakly held).
// The bar keeps no state of its own: the items are worked out from the tab, its session, the
// libraries and the settings whenever one of their signals says something changed (never per
// output chunk), and only items whose look changed are touched. Clicks call the tabs model or the
// tab. The chips belong to their features, which register a factory; until then their slot is
// empty.
class StatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 24;
    static inline const QColor orange = QColor(255, 149, 0);
    static inline const QColor red = QColor(255, 59, 48);

    enum class Chip {
        monitoring,
        waitClock,
        steps
    };
    // Makes a chip for the tab, parented to `parent`; the chip follows what it shows itself.
    using ChipFactory = std::function<QWidget*(TerminalSession& tab, QWidget* parent)>;
    static void setChipFactory(Chip chip, ChipFactory factory);

    StatusBar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
              QWidget* parent = nullptr);

    TerminalSession* tab() const { return m_tab.data(); }
    void setTab(TerminalSession* tab);
    void setChrome(const AppChrome& chrome);
    CopiedFlash* copiedNotice() const { return m_copied; }
    // The place of a chip (empty while no feature made one).
    QWidget* chipSlot(Chip chip) const { return m_chipSlots.value(chip); }

    // The size the middle button shows for a stored size: within 8…48, its whole-number part.
    static int shownPoints(double size);
    // The size "default" gives: `defaultFontSize` when at least 8, else 14.
    static double defaultSize(const Defaults& defaults);
    // Shows the tab's log file in the file manager; nothing without one.
    static void revealLog(const TerminalSession& tab, const FileManagerReveal& how = {});
    // The file manager the recording indicator asks (tests give one of their own).
    void setFileManager(FileManagerReveal how) { m_reveal = std::move(how); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshSize();
    void rebuildChips();
    void fillChip(Chip chip, bool wanted);
    void changeFont(double size);

    Defaults& m_defaults;
    SessionLibrary& m_library;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    AppChrome m_chrome;
    QPointer<TerminalSession> m_tab;
    FileManagerReveal m_reveal;
    QList<QMetaObject::Connection> m_tabWatch;

    QHBoxLayout* m_row = nullptr;
    QWidget* m_connection = nullptr;
    StatusDotView* m_dot = nullptr;
    QLabel* m_connectionText = nullptr;
    QWidget* m_protocol = nullptr;
    QLabel* m_protocolIcon = nullptr;
    QLabel* m_protocolText = nullptr;
    QWidget* m_address = nullptr;
    QLabel* m_addressText = nullptr;
    QWidget* m_cipher = nullptr;
    QLabel* m_cipherIcon = nullptr;
    QLabel* m_cipherText = nullptr;
    QHash<Chip, QWidget*> m_chipSlots;
    QHash<Chip, QPointer<QWidget>> m_chips;
    CopiedFlash* m_copied = nullptr;
    QWidget* m_saveItem = nullptr;
    QToolButton* m_save = nullptr;
    QWidget* m_recordItem = nullptr;
    QToolButton* m_record = nullptr;
    QWidget* m_terminalGroup = nullptr;
    QToolButton* m_smaller = nullptr;
    QToolButton* m_sizeButton = nullptr;
    QToolButton* m_bigger = nullptr;
    QLabel* m_encoding = nullptr;
    QLabel* m_terminalSize = nullptr;
    // The kind of tab the chips were made for (a new tab or kind makes them again).
    QUuid m_chipsTab;
    bool m_chipsScript = false;
};

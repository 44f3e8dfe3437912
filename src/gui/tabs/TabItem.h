#pragma once

#include "core/session/TerminalSession.h"
#include "gui/themes/AppChrome.h"

#include <QPointer>
#include <QWidget>

class Defaults;
class QMimeData;
class TabsAndWindows;
class QToolButton;
class ReorderDrop;
class WaitClockDot;

// One tab in a window's tab strip: kind icon or colour swatch, the title elided in the middle,
// the shortcut digit or (hovered or selected) the close button, and a tooltip of the tab's name,
// address, state and key. A click
// selects the tab; dragging carries "tab:<id>", and a tab dropped on the item moves before or
// after it, also from another window.
//
// Main thread only. The tab bar owns the item; the item refers to its tab weakly.
class TabItem : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumWidth = 130;
    static constexpr int idealWidth = 180;
    static constexpr int maximumWidth = 220;
    static constexpr int itemHeight = 32;

    TabItem(Defaults& defaults, TabsAndWindows& tabs, TerminalSession& tab, QWidget* parent = nullptr);

    TerminalSession* tab() const { return m_tab; }
    QUuid tabID() const { return m_tabID; }
    int index() const { return m_index; }
    void setIndex(int index);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    void setChrome(const AppChrome& chrome);
    bool isHovering() const { return m_hovering; }
    WaitClockDot* waitClockDot() const { return m_dot; }

    // What the item shows now.
    QString shortcutHint() const;
    bool showsCloseButton() const;
    QString elidedTitle() const;
    QString tooltipText() const;
    // The tooltip's third line for a status.
    static QString statusLine(const TerminalSession::Status& status);

    // The drag text of a tab, and what a drag of it carries (the caller owns it).
    static QString dragText(const QUuid& tabID);
    static QMimeData* dragData(const QUuid& tabID);
    // Moves the tab named by the first "tab:" text before or after `target`; false when there is none.
    static bool dropTab(TabsAndWindows& tabs, const TerminalSession& target, const QStringList& texts,
                        bool after);

    // Opens the rename alert with the current title.
    void startRename();
    // "Rename" in the alert: a name of the tab's own, or the session's name again when blank.
    void rename(const QString& text);
    QString renameText() const { return m_renameText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    QRect trailingSlot() const;
    QRect titleRect() const;
    QRect titleRect(bool withSlot) const;

    TabsAndWindows& m_tabs;
    QPointer<TerminalSession> m_tab;
    QUuid m_tabID;
    WaitClockDot* m_dot = nullptr;
    int m_index = 0;
    bool m_selected = false;
    bool m_hovering = false;
    AppChrome m_chrome;
    QString m_renameText;
    QToolButton* m_close = nullptr;
    ReorderDrop* m_drop = nullptr;
    QPoint m_pressPosition;
    bool m_pressed = false;
};

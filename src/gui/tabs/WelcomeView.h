#pragma once

#include "core/model/Session.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

#include <functional>

class Defaults;
class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;

// A card of the welcome page: the rounded surface that lifts while the pointer is over it, and a
// click that runs its action.
class WelcomeCard : public QAbstractButton
{
    Q_OBJECT
public:
    explicit WelcomeCard(QWidget* parent = nullptr);
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool m_hovering = false;
};

// One of the saved sessions on the page: its badge, name and address; a drag carries
// "recent:" + its id, and a drop on it reorders the recents.
class RecentCard : public WelcomeCard
{
    Q_OBJECT
public:
    RecentCard(const Session& session, bool recentMode, QWidget* parent = nullptr);
    QUuid sessionID() const { return m_session.id; }
    const Session& session() const { return m_session; }
    // The remove button (recent mode only, else null).
    QToolButton* removeButton() const { return m_remove; }
    // The drag text: "recent:" and the id in upper case.
    static QString dragText(const QUuid& id);

Q_SIGNALS:
    void removeRequested();
    void contextMenuRequested(const QPoint& globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Session m_session;
    QToolButton* m_remove = nullptr;
    QPoint m_pressPosition;
    bool m_pressed = false;
};

// The page a main window shows while it holds no tab: the header, the Quick Connect, New Session and
// Local Shell cards, and at most six session cards (the recents, or the first saved sessions when
// no recent one is left).
//
// Main thread only. The page keeps no data: it reads the session library and the sheet requests
// and is rebuilt whenever they change. Everything it opens goes to the active window.
class WelcomeView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int maxCards = 6;
    static constexpr int minColumnWidth = 230;
    static constexpr int cardSpacing = 12;
    static constexpr int rowWidth = 760;

    WelcomeView(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
                QWidget* parent = nullptr);

    bool isRecentMode() const { return m_recentMode; }
    // The section's title ("RECENT" or "SAVED SESSIONS"); empty while there is no section.
    QString sectionTitle() const;
    QList<RecentCard*> sessionCards() const { return m_cards; }
    QList<WelcomeCard*> actionCards() const { return m_actions; }
    QToolButton* clearRecentButton() const { return m_clearRecent; }
    int columnCount() const { return m_columns; }
    // The context menu of a card, as it would open (its items are live).
    QMenu* makeCardMenu(RecentCard& card, QWidget* parent);

    // A drop of dragged texts on the card of `target`: in recent mode the first "recent:" text is
    // moved before or after it; refused in saved mode, for a text that names no id, or with none.
    static bool dropOnCard(SessionLibrary& library, bool recentMode, const QUuid& target,
                           const QStringList& texts, bool after);
    // How many card columns fit a width.
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layOutCards();
    void openCardSession(const QUuid& id);

    Defaults& m_defaults;
    SessionLibrary& m_library;
    TabsAndWindows& m_tabs;
    SheetRequests& m_sheets;
    QWidget* m_page = nullptr;
    QWidget* m_section = nullptr;
    QLabel* m_sectionTitle = nullptr;
    QToolButton* m_clearRecent = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<WelcomeCard*> m_actions;
    QList<RecentCard*> m_cards;
    bool m_recentMode = false;
    int m_columns = 0;
};

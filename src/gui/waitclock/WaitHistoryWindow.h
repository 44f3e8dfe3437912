#pragma once

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <memory>

class Defaults;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class WaitClock;
class WaitHistoryModel;
class WaitHistoryStore;
class WaitScheduler;

// "Wait History — <tab>": for one saved session, the usual time of each command timed in it and
// the recent waits, newest first, with Clear History and Close. An ordinary window of its own,
// one per saved session: opening it again (from any tab of that session) raises the open one.
//
// Main thread only. The window reads the history store, not a tab, so it follows every tab of its
// session and keeps working after the tab it was opened from has closed. It deletes itself when
// closed, which also takes it out of the registry.
class WaitHistoryWindow : public QDialog
{
    Q_OBJECT
public:
    static constexpr QSize startSize {560, 420};
    static constexpr QSize smallestSize {460, 300};

    // The window of the clock's saved session, opened or raised; its title names `tabTitle` when
    // it is new.
    static WaitHistoryWindow* open(WaitClock& clock, const QString& tabTitle, Defaults& defaults);
    // The open window of a saved session, if any.
    static WaitHistoryWindow* openFor(const QUuid& sessionID);
    // Closes and deletes every open window (the application's settings are going).
    static void closeAll();

    // "When" in the recent waits is read against `clock`'s time.
    WaitHistoryWindow(WaitHistoryStore& store, const QUuid& sessionID,
                      std::shared_ptr<const WaitScheduler> clock, const QString& tabTitle, Defaults& defaults,
                      QWidget* parent = nullptr);
    ~WaitHistoryWindow() override;

    QUuid sessionID() const { return m_sessionID; }
    WaitHistoryModel* recentWaits() const { return m_model; }
    QTableView* recentView() const { return m_table; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* closeButton() const { return m_close; }
    // Shown while the history is empty.
    QLabel* emptyText() const { return m_empty; }
    // The usual-times rows as shown: command, "usually 0:10", "3 runs".
    QList<QStringList> usualRows() const;

private:
    void refresh();
    void clearHistory();

    static QHash<QUuid, QPointer<QWidget>>& windows();

    QPointer<WaitHistoryStore> m_store;
    QUuid m_sessionID;
    Defaults& m_defaults;
    WaitHistoryModel* m_model = nullptr;
    QWidget* m_lists = nullptr;
    QScrollArea* m_usualScroll = nullptr;
    QGridLayout* m_usualGrid = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_emptyPage = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_close = nullptr;
};

#pragma once

#include "core/model/BarRequests.h"
#include "core/model/CommandBar.h"
#include "core/model/CommandItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class DataStores;

// The button bars and their buttons. A main-thread object; every change assigns `bars` once, which
// publishes it and, once storing has started, rewrites bars.json.
class ButtonBars : public QObject
{
    Q_OBJECT
public:
    explicit ButtonBars(DataStores& stores, QObject* parent = nullptr);

    const QList<CommandBar>& bars() const { return m_bars; }
    void setBars(QList<CommandBar> bars);
    // From now on every assignment is written; start-up assigns before that.
    void startStoring() { m_storing = true; }

    std::optional<CommandBar> bar(const QUuid& barID) const;
    bool isCommandOnBar(const QUuid& commandID) const;
    // A blank name becomes "Bar <n>"; any other is kept exactly as given.
    QUuid addBar(const QString& name, bool visible);
    // Stores the name trimmed; a blank name changes nothing.
    void renameBar(const QUuid& barID, const QString& name);
    void deleteBar(const QUuid& barID);
    void setBarVisible(const QUuid& barID, bool visible);
    // Every bar at once, in one assignment (one write of the store).
    void setAllBarsVisible(bool visible);
    // Puts the target in the bar's place: exchanged with a visible target; a hidden target is shown
    // there and the bar, now hidden, follows it.
    void swapBars(const QUuid& barID, const QUuid& targetID);
    // Exchanges the bar with the one `offset` places away (limited to the list).
    void moveBar(const QUuid& barID, int offset);
    // Saves the button on that bar (in place, or appended) and takes it off every other bar. A bar
    // that no longer exists (deleted in another window) changes nothing, so the button is not lost
    // from the bars it is on: false.
    bool putButton(const BarButton& button, const QUuid& barID);
    void removeButton(const QUuid& buttonID);
    // Drag and drop: onto the bar, in front of `beforeID` when that is on it, else at the end.
    void moveButton(const QUuid& buttonID, const QUuid& barID, const std::optional<QUuid>& beforeID);
    // A linked button for the command, unless the bar has one for it already.
    void addCommandToBar(const CommandItem& command, const QUuid& barID);
    // Commits a naming request: a new bar (then the request's command as its first button), or the
    // rename of its bar.
    void commitNaming(const BarNaming& naming);

Q_SIGNALS:
    void barsChanged();

private:
    DataStores& m_stores;
    bool m_storing = false;
    QList<CommandBar> m_bars;
};

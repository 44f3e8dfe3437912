/*
 * Keeps the list of button bars and carries out every edit on it by the same path: look up the ids
 * in m_bars, change a copy, and pass the copy to setBars. That setter is the one place that
 * replaces the list, announces it and saves it, so a half-finished edit is never seen. Edits that
 * name a missing bar mostly return before reaching it, which leaves both the list and the file
 * alone. A button belongs to one bar at a time, and moving or saving it takes it off the others.
 */
#include "core/app/ButtonBars.h"

#include "core/model/DataStores.h"
#include "core/model/TextTrim.h"

#include <algorithm>

namespace {

qsizetype indexOfBar(const QList<CommandBar>& bars, const QUuid& id)
{
    for (qsizetype i = 0; i < bars.size(); ++i) {
        if (bars[i].id == id)
            return i;
    }
    return -1;
}

void removeButtonFrom(QList<BarButton>& buttons, const QUuid& id)
{
    buttons.removeIf([&id](const BarButton& b) { return b.id == id; });
}

} // namespace

ButtonBars::ButtonBars(DataStores& stores, QObject* parent)
    : QObject(parent)
    , m_stores(stores)
{ }

void ButtonBars::setBars(QList<CommandBar> bars)
{
    // The list is replaced before the signal, so listeners already read the new bars. The save
    // uses m_bars because the argument has been moved from.
    m_bars = std::move(bars);
    Q_EMIT barsChanged();
    if (m_storing)
        m_stores.saveBarsFile(m_bars);
}

std::optional<CommandBar> ButtonBars::bar(const QUuid& barID) const
{
    const qsizetype i = indexOfBar(m_bars, barID);
    return i < 0 ? std::nullopt : std::optional<CommandBar>(m_bars[i]);
}

bool ButtonBars::isCommandOnBar(const QUuid& commandID) const
{
    // Hidden bars count as well.
    return std::any_of(m_bars.begin(), m_bars.end(), [&commandID](const CommandBar& bar) {
        return std::any_of(bar.buttons.begin(), bar.buttons.end(),
                           [&commandID](const BarButton& b) { return b.commandID == commandID; });
    });
}

QUuid ButtonBars::addBar(const QString& name, bool visible)
{
    // The bar's id is there from construction and is what callers get back. A blank name is
    // numbered from the current count, so with three bars the new one is "Bar 4".
    CommandBar bar;
    // Only renaming stores a trimmed name.
    bar.name = text::trimHorizontal(name).isEmpty() ? QStringLiteral("Bar %1").arg(m_bars.size() + 1) : name;
    bar.visible = visible;
    setBars(m_bars + QList<CommandBar> {bar});
    return bar.id;
}

void ButtonBars::renameBar(const QUuid& barID, const QString& name)
{
    const QString trimmed = text::trimHorizontal(name);
    const qsizetype i = indexOfBar(m_bars, barID);
    if (trimmed.isEmpty() || i < 0)
        return;
    QList<CommandBar> bars = m_bars;
    bars[i].name = trimmed;
    setBars(std::move(bars));
}

void ButtonBars::deleteBar(const QUuid& barID)
{
    QList<CommandBar> bars = m_bars;
    bars.removeIf([&barID](const CommandBar& b) { return b.id == barID; });
    setBars(std::move(bars));
}

void ButtonBars::setBarVisible(const QUuid& barID, bool visible)
{
    const qsizetype i = indexOfBar(m_bars, barID);
    if (i < 0)
        return;
    QList<CommandBar> bars = m_bars;
    bars[i].visible = visible;
    setBars(std::move(bars));
}

void ButtonBars::setAllBarsVisible(bool visible)
{
    QList<CommandBar> bars = m_bars;
    for (CommandBar& bar : bars)
        bar.visible = visible;
    setBars(std::move(bars));
}

void ButtonBars::swapBars(const QUuid& barID, const QUuid& targetID)
{
    const qsizetype i = indexOfBar(m_bars, barID);
    const qsizetype j = indexOfBar(m_bars, targetID);
    if (barID == targetID || i < 0 || j < 0)
        return;
    QList<CommandBar> bars = m_bars;
    if (bars[j].visible) {
        bars.swapItemsAt(i, j);
    } else {
        CommandBar target = bars.takeAt(j);
        target.visible = true;
        // Taking out the target shifts the bar one place down if the target stood before it. In A,
        // B, C with A as the bar and hidden C as the target, t is 0 and the result is C, A, B.
        // With C as the bar and hidden A as the target, B, C remain, t is 1 and the result is B,
        // A, C.
        const qsizetype t = j > i ? i : i - 1;
        bars[t].visible = false;
        bars.insert(t, std::move(target));
    }
    setBars(std::move(bars));
}

void ButtonBars::moveBar(const QUuid& barID, int offset)
{
    const qsizetype i = indexOfBar(m_bars, barID);
    if (i < 0)
        return;
    // A found bar means the list is not empty, so the upper limit is at least 0 as clamp requires.
    // Moving the last bar further on gives its own index, and nothing is assigned or saved.
    const qsizetype t = std::clamp<qsizetype>(i + offset, 0, m_bars.size() - 1);
    if (t == i)
        return;
    QList<CommandBar> bars = m_bars;
    bars.swapItemsAt(i, t);
    setBars(std::move(bars));
}

bool ButtonBars::putButton(const BarButton& button, const QUuid& barID)
{
    const qsizetype i = indexOfBar(m_bars, barID);
    if (i < 0)
        return false;
    QList<CommandBar> bars = m_bars;
    for (CommandBar& bar : bars) {
        // The target bar is left out so that a button already on it can be replaced where it
        // stands instead of going to the end.
        if (bar.id != barID)
            removeButtonFrom(bar.buttons, button.id);
    }
    QList<BarButton>& buttons = bars[i].buttons;
    auto same = std::find_if(buttons.begin(), buttons.end(),
                             [&button](const BarButton& b) { return b.id == button.id; });
    if (same != buttons.end())
        *same = button;
    else
        buttons.append(button);
    setBars(std::move(bars));
    return true;
}

void ButtonBars::removeButton(const QUuid& buttonID)
{
    QList<CommandBar> bars = m_bars;
    for (CommandBar& bar : bars)
        removeButtonFrom(bar.buttons, buttonID);
    setBars(std::move(bars));
}

void ButtonBars::moveButton(const QUuid& buttonID, const QUuid& barID, const std::optional<QUuid>& beforeID)
{
    if (beforeID == buttonID)
        return;
    // The button is copied out before it is removed anywhere, as the copy is what gets inserted
    // later. An unknown id ends the call unchanged.
    std::optional<BarButton> moved;
    for (const CommandBar& bar : m_bars) {
        auto found = std::find_if(bar.buttons.begin(), bar.buttons.end(),
                                  [&buttonID](const BarButton& b) { return b.id == buttonID; });
        if (found != bar.buttons.end()) {
            moved = *found;
            break;
        }
    }
    if (!moved)
        return;
    QList<CommandBar> bars = m_bars;
    for (CommandBar& bar : bars)
        removeButtonFrom(bar.buttons, buttonID);
    const qsizetype i = indexOfBar(bars, barID);
    // The button has been removed only from the local copy so far, so returning here leaves it on
    // its old bar.
    if (i < 0)
        return;
    QList<BarButton>& buttons = bars[i].buttons;
    // The search comes after the removal, because that would invalidate an iterator taken earlier.
    // When the button to go before is not on this bar, the search yields the end and the insert
    // appends.
    auto before = beforeID ? std::find_if(buttons.begin(), buttons.end(),
                                          [&beforeID](const BarButton& b) { return b.id == *beforeID; })
                           : buttons.end();
    buttons.insert(before, *moved);
    setBars(std::move(bars));
}

void ButtonBars::addCommandToBar(const CommandItem& command, const QUuid& barID)
{
    const qsizetype i = indexOfBar(m_bars, barID);
    if (i < 0)
        return;
    const QList<BarButton>& existing = m_bars[i].buttons;
    if (std::any_of(existing.begin(), existing.end(),
                    [&command](const BarButton& b) { return b.commandID == command.id; }))
        return;
    QList<CommandBar> bars = m_bars;
    bars[i].buttons.append(BarButton::forCommand(command));
    setBars(std::move(bars));
}

void ButtonBars::commitNaming(const BarNaming& naming)
{
    if (naming.barID) {
        renameBar(*naming.barID, naming.name);
        return;
    }
    // The new bar must be in the list before addCommandToBar can find it by id, so a new bar with
    // a command makes two assignments and two signals.
    const QUuid barID = addBar(naming.name, true);
    if (naming.addCommand)
        addCommandToBar(*naming.addCommand, barID);
}

#pragma once

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class QMimeData;
class QWidget;
class WaitScheduler;

// Which item of all reorderable lists shows the insertion line: one for the whole program.
//
// Main thread only. While an item is the target, a watchdog looks at the mouse every 0.2 s (on the
// clock given; a system clock of its own when null) and clears the target once no button is held,
// so a drag that ended elsewhere leaves no line behind.
class ReorderDropState : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 watchMs = 200;

    explicit ReorderDropState(std::shared_ptr<WaitScheduler> clock = {});
    ~ReorderDropState() override;
    static ReorderDropState& shared();

    const std::optional<QString>& target() const { return m_target; }
    void setTarget(const std::optional<QString>& target);
    bool after() const { return m_after; }
    void setAfter(bool after);
    bool isWatching() const;

    // The pressed mouse buttons, as the watchdog sees them; tests replace it.
    std::function<Qt::MouseButtons()> mouseButtons = [] { return QGuiApplication::mouseButtons(); };

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_target;
    bool m_after = false;
    std::shared_ptr<WaitScheduler> m_clock;
    std::unique_ptr<ClockTimer> m_watchdog;
};

// Makes one item of a list a drop target for reordering: it tracks whether the pointer is before or
// after the item's middle, draws the insertion line and tint while the item is the target, and
// hands the dropped text (plain, or of the private item type) and the after flag to the list's
// handler.
//
// Main thread only. A child of the item; the handler runs on a later turn of the event loop, so it
// may rebuild the list (and delete the item) safely.
class ReorderDrop : public QObject
{
    Q_OBJECT
public:
    enum class Axis {
        vertical,
        horizontal
    };
    // Items that only our own lists take (a tab) travel as this type instead of plain text, so that
    // text fields and the terminal do not take them for typed text.
    static constexpr const char* itemType = "application/x-vornhelm-item";
    // The item text of a drop: the private type when present, else the plain text.
    static QString droppedText(const QMimeData* mime);

    // The dropped texts (as read, unchanged) and whether they go after the item; returns whether the
    // drop was taken.
    using Handler = std::function<bool(const QStringList& texts, bool after)>;

    ReorderDrop(QWidget* item, const QString& id, Axis axis, Handler onDrop,
                ReorderDropState& state = ReorderDropState::shared());

    QString id() const { return m_id; }
    bool isTarget() const;
    // After when past the middle along the axis (an item not measured yet: anything past 0).
    static bool isAfter(Axis axis, const QPointF& position, const QSizeF& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void track(const QPointF& position);

    QWidget* m_item;
    QString m_id;
    Axis m_axis;
    Handler m_onDrop;
    ReorderDropState& m_state;
    QWidget* m_overlay = nullptr;
};

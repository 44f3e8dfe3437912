/*
 * Sets the vertical scroll bar policy of scroll areas below a root widget and keeps doing so as
 * the tree grows. One watcher object filters the events of every widget it has visited. Each
 * ChildPolished event leads it to the new child, whose whole subtree it then visits, so additions
 * at any depth are heard.
 */
#include "gui/platform/ClassicScrollers.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QWidget>

namespace {

class ClassicScrollersWatch : public QObject
{
public:
    ClassicScrollersWatch(QWidget* root, bool alwaysShow)
        : QObject(root)
        , m_root(root)
        , m_alwaysShow(alwaysShow)
    {
        watch(root);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each show of the root repeats the whole walk, which also resets policies changed since
        // the last one.
        if (event->type() == QEvent::Show && watched == m_root) {
            watch(m_root);
        } else if (event->type() == QEvent::ChildPolished) {
            // A child is fully built once it is polished, whatever it was added as.
            auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            if (child)
                watch(child);
        }
        return false;
    }

private:
    // Applies the rule to the widget and everything under it, and hears of children added later.
    void watch(QWidget* widget)
    {
        QList<QWidget*> widgets = widget->findChildren<QWidget*>();
        widgets.prepend(widget);
        for (QWidget* w : std::as_const(widgets)) {
            w->removeEventFilter(this);
            w->installEventFilter(this);
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (!area)
                continue;
            // With the flag off, a scroll area that is not an item view keeps the policy it
            // already has.
            if (m_alwaysShow)
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            else if (qobject_cast<QAbstractItemView*>(area))
                area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
    }

    QWidget* m_root;
    bool m_alwaysShow;
};

} // namespace

void applyClassicScrollers(QWidget* root, bool alwaysShow)
{
    if (root)
        new ClassicScrollersWatch(root, alwaysShow);
}

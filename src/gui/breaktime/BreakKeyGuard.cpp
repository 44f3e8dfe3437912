/*
 * Swallows key events across the application according to BreakTime's playing state. The changed
 * signal drives follow(), which settles on install() or remove(), and both do nothing when the
 * filter is already as wanted. The filter asks BreakTime again on each key event, so keys pass
 * once nothing plays, even while the filter is still in place.
 */
#include "gui/breaktime/BreakKeyGuard.h"

#include "core/breaktime/BreakTime.h"

#include <QCoreApplication>
#include <QKeyEvent>

BreakKeyGuard::BreakKeyGuard(BreakTime& breakTime, QObject* parent)
    : QObject(parent)
    , m_breakTime(&breakTime)
{
    connect(&breakTime, &BreakTime::changed, this, &BreakKeyGuard::follow);
    // A break may already be playing when the guard is built, and no signal would report that.
    follow();
}

BreakKeyGuard::~BreakKeyGuard()
{
    remove();
}

void BreakKeyGuard::follow()
{
    if (m_breakTime && m_breakTime->isPlaying())
        install();
    else
        remove();
}

void BreakKeyGuard::install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void BreakKeyGuard::remove()
{
    if (!m_installed)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool BreakKeyGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    if (!m_breakTime || !m_breakTime->isPlaying())
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Accepted, the override keeps the key from every shortcut; the press that follows is
        // dropped below.
        event->accept();
        return true;
    }
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        m_breakTime->stop();
    return true;
}

#include "platform/KeyShortcuts.h"

#include <QKeyEvent>

namespace {

// A Command shortcut on this platform.
QKeySequence command(Qt::Key key)
{
#ifdef Q_OS_MACOS
    return QKeySequence(Qt::ControlModifier | key);
#else
    return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key);
#endif
}

} // namespace

QKeySequence keySequence(KeyShortcut shortcut)
{
    switch (shortcut) {
    case KeyShortcut::copy:
        return command(Qt::Key_C);
    case KeyShortcut::paste:
        return command(Qt::Key_V);
    case KeyShortcut::selectAll:
        return command(Qt::Key_A);
    case KeyShortcut::find:
        return command(Qt::Key_F);
    }
    return {};
}

bool matchesShortcut(const QKeyEvent* event, KeyShortcut shortcut)
{
    const QKeyCombination wanted = keySequence(shortcut)[0];
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return event->key() == wanted.key() && modifiers == wanted.keyboardModifiers();
}

#include "gui/platform/KeyShortcuts.h"

#include <QKeyEvent>

#include <algorithm>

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

// Option+Command: Alt on top of the platform's Command keys.
QKeySequence optionCommand(Qt::Key key)
{
    return QKeySequence(command(key)[0].keyboardModifiers() | Qt::AltModifier | key);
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
    case KeyShortcut::quickConnect:
        // Shift+Command+K.
        return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_K);
    case KeyShortcut::newSession:
        return command(Qt::Key_N);
    case KeyShortcut::networkAdapters:
        return optionCommand(Qt::Key_N);
    case KeyShortcut::sendToAllTabs:
        return optionCommand(Qt::Key_A);
    case KeyShortcut::toggleCommandManager:
        // Shift+Command+M.
        return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_M);
    case KeyShortcut::toggleLogging:
        // Shift+Command+L.
        return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_L);
    case KeyShortcut::closeTab:
        // Shift+Command+W; on Linux the Shift is part of every Command shortcut already.
        return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_W);
    case KeyShortcut::selectTab1:
    case KeyShortcut::selectTab2:
    case KeyShortcut::selectTab3:
    case KeyShortcut::selectTab4:
    case KeyShortcut::selectTab5:
    case KeyShortcut::selectTab6:
    case KeyShortcut::selectTab7:
    case KeyShortcut::selectTab8:
    case KeyShortcut::selectTab9:
        return command(Qt::Key(Qt::Key_1 + (int(shortcut) - int(KeyShortcut::selectTab1))));
    }
    return {};
}

KeyShortcut selectTabShortcut(int number)
{
    return KeyShortcut(int(KeyShortcut::selectTab1) + std::clamp(number, 1, 9) - 1);
}

bool matchesShortcut(const QKeyEvent* event, KeyShortcut shortcut)
{
    const QKeyCombination wanted = keySequence(shortcut)[0];
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return event->key() == wanted.key() && modifiers == wanted.keyboardModifiers();
}

/*
 * Maps each named command to its key combination on the running platform and tests key events
 * against that table. The helpers at the top build the modifier sets, keySequence() picks one per
 * command, and keySequences() adds a second spelling for shifted digits and symbols.
 * matchesShortcut() compares an event with those spellings, and matchesAnyShortcut() tries it on
 * the whole table.
 */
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
    // Takes the modifiers from command(), so on Linux the result is Ctrl+Alt+Shift plus the key,
    // and on macOS Command+Option plus the key.
    return QKeySequence(command(key)[0].keyboardModifiers() | Qt::AltModifier | key);
}

// Shift+Command; on Linux, where Command already holds Shift, it takes Alt too (the plain Command
// key of that letter is another command's).
QKeySequence shiftCommandBesideCommand(Qt::Key key)
{
#ifdef Q_OS_MACOS
    return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key);
#else
    // These are the same modifiers that optionCommand() gives on Linux, so a key used through one
    // helper is taken for the other as well.
    return QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | key);
#endif
}

// The character Shift makes of a digit or symbol key on a US keyboard; none for others.
Qt::Key usShifted(Qt::Key key)
{
    // Keys without an entry, letters and brackets among them, give Key_unknown, which
    // keySequences() reads as "no second spelling".
    switch (key) {
    case Qt::Key_1:
        return Qt::Key_Exclam;
    case Qt::Key_2:
        return Qt::Key_At;
    case Qt::Key_3:
        return Qt::Key_NumberSign;
    case Qt::Key_4:
        return Qt::Key_Dollar;
    case Qt::Key_5:
        return Qt::Key_Percent;
    case Qt::Key_6:
        return Qt::Key_AsciiCircum;
    case Qt::Key_7:
        return Qt::Key_Ampersand;
    case Qt::Key_8:
        return Qt::Key_Asterisk;
    case Qt::Key_9:
        return Qt::Key_ParenLeft;
    case Qt::Key_0:
        return Qt::Key_ParenRight;
    case Qt::Key_Equal:
        return Qt::Key_Plus;
    case Qt::Key_Minus:
        return Qt::Key_Underscore;
    case Qt::Key_Comma:
        return Qt::Key_Less;
    default:
        return Qt::Key_unknown;
    }
}

} // namespace

// Walks the enum by number, from copy to buttonBar9. An entry added after buttonBar9 would be left
// out, and matchesAnyShortcut() would then miss it, unless the end of this loop moves too.
QList<KeyShortcut> allKeyShortcuts()
{
    QList<KeyShortcut> all;
    for (int each = int(KeyShortcut::copy); each <= int(KeyShortcut::buttonBar9); ++each)
        all.append(KeyShortcut(each));
    return all;
}

// On Linux command() and shiftCommand() yield the same Ctrl+Shift keys, and optionCommand() and
// shiftCommandBesideCommand() the same Ctrl+Alt+Shift keys. A new entry therefore needs a key that
// is free in its whole pair of helpers, not just in the one it calls.
QKeySequence keySequence(KeyShortcut shortcut)
{
    // On Linux the Shift+Command ones are Ctrl+Shift as well; the comments give the design's keys.
    const auto shiftCommand
        = [](Qt::Key key) { return QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | key); };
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
        // Shift+Command+K; Command+K clears the scrollback.
        return shiftCommandBesideCommand(Qt::Key_K);
    case KeyShortcut::newSession:
        return command(Qt::Key_N);
    case KeyShortcut::networkAdapters:
        return optionCommand(Qt::Key_N);
    case KeyShortcut::sendToAllTabs:
        return optionCommand(Qt::Key_A);
    case KeyShortcut::toggleCommandManager:
        // Shift+Command+M.
        return shiftCommand(Qt::Key_M);
    case KeyShortcut::toggleLogging:
        // Shift+Command+L.
        return shiftCommand(Qt::Key_L);
    case KeyShortcut::openCompose:
        // Shift+Command+E.
        return shiftCommand(Qt::Key_E);
    case KeyShortcut::closeTab:
        // Shift+Command+W; on Linux the Shift is part of every Command shortcut already.
        return shiftCommand(Qt::Key_W);
    case KeyShortcut::selectTab1:
    case KeyShortcut::selectTab2:
    case KeyShortcut::selectTab3:
    case KeyShortcut::selectTab4:
    case KeyShortcut::selectTab5:
    case KeyShortcut::selectTab6:
    case KeyShortcut::selectTab7:
    case KeyShortcut::selectTab8:
    case KeyShortcut::selectTab9:
        // The tab entries must stay consecutive in the enum, as the digit keys are in Qt:
        // selectTab4 lies 3 after selectTab1, and Key_1 + 3 is Key_4.
        return command(Qt::Key(Qt::Key_1 + (int(shortcut) - int(KeyShortcut::selectTab1))));
    case KeyShortcut::compareConfigs:
        return optionCommand(Qt::Key_D);
    case KeyShortcut::monitoring:
        return optionCommand(Qt::Key_M);
    case KeyShortcut::newLocalShellTab:
        return command(Qt::Key_T);
    case KeyShortcut::newWindow:
        // Shift+Command+N: Command+N makes a session and Option+Command+N is Network Adapters.
#ifdef Q_OS_MACOS
        return shiftCommand(Qt::Key_N);
#else
        // On Linux Ctrl+Shift+N is newSession and Ctrl+Alt+Shift+N is networkAdapters, so N is
        // used up and W steps in.
        return optionCommand(Qt::Key_W);
#endif
    case KeyShortcut::saveOutput:
        return command(Qt::Key_S);
    case KeyShortcut::copyAllOutput:
        // Shift+Command+C: Command+C copies and Option+Command+C clones.
#ifdef Q_OS_MACOS
        return shiftCommand(Qt::Key_C);
#else
        // C is used up on Linux in the same way, by copy and cloneSession, hence O.
        return optionCommand(Qt::Key_O);
#endif
    case KeyShortcut::importData:
        return shiftCommand(Qt::Key_I);
    case KeyShortcut::settings:
        return command(Qt::Key_Comma);
    case KeyShortcut::closeWindow:
#ifdef Q_OS_MACOS
        return QKeySequence(Qt::ControlModifier | Qt::Key_W);
#else
        // Ctrl+Shift+W already closes a tab here, so the window takes Q.
        return shiftCommand(Qt::Key_Q);
#endif
    case KeyShortcut::reconnect:
        return shiftCommand(Qt::Key_R);
    case KeyShortcut::disconnect:
        return shiftCommand(Qt::Key_D);
    case KeyShortcut::cloneSession:
        return optionCommand(Qt::Key_C);
    case KeyShortcut::editSessionSettings:
        // Shift+Command+, ; Command+, opens the settings.
        return shiftCommandBesideCommand(Qt::Key_Comma);
    case KeyShortcut::saveTabToSessionList:
        return optionCommand(Qt::Key_S);
    case KeyShortcut::logSessionAs:
        return optionCommand(Qt::Key_L);
    case KeyShortcut::sendBreak:
        return shiftCommand(Qt::Key_B);
    case KeyShortcut::biggerText:
        return command(Qt::Key_Equal);
    case KeyShortcut::smallerText:
        return command(Qt::Key_Minus);
    case KeyShortcut::defaultTextSize:
        return command(Qt::Key_0);
    case KeyShortcut::clearScrollback:
        return command(Qt::Key_K);
    case KeyShortcut::nextTab:
#ifdef Q_OS_MACOS
        return shiftCommand(Qt::Key_BracketRight);
#else
        return QKeySequence(Qt::ControlModifier | Qt::Key_PageDown);
#endif
    case KeyShortcut::previousTab:
#ifdef Q_OS_MACOS
        return shiftCommand(Qt::Key_BracketLeft);
#else
        return QKeySequence(Qt::ControlModifier | Qt::Key_PageUp);
#endif
    case KeyShortcut::showCommandWindow:
        return shiftCommand(Qt::Key_J);
    case KeyShortcut::cheatSheets:
        return shiftCommand(Qt::Key_Y);
    case KeyShortcut::runOnMany:
        // Option+Command+R; Ctrl+Alt+Shift+R records the screen on GNOME.
#ifdef Q_OS_MACOS
        return optionCommand(Qt::Key_R);
#else
        return optionCommand(Qt::Key_P);
#endif
    case KeyShortcut::breakTime:
        // Control+Command+B; on Linux Ctrl+Shift+B sends a break.
#ifdef Q_OS_MACOS
        return QKeySequence(Qt::MetaModifier | Qt::ControlModifier | Qt::Key_B);
#else
        return shiftCommandBesideCommand(Qt::Key_B);
#endif
    case KeyShortcut::fullScreen:
#ifdef Q_OS_MACOS
        return QKeySequence(Qt::MetaModifier | Qt::ControlModifier | Qt::Key_F);
#else
        return QKeySequence(Qt::Key_F11);
#endif
    case KeyShortcut::buttonBar1:
    case KeyShortcut::buttonBar2:
    case KeyShortcut::buttonBar3:
    case KeyShortcut::buttonBar4:
    case KeyShortcut::buttonBar5:
    case KeyShortcut::buttonBar6:
    case KeyShortcut::buttonBar7:
    case KeyShortcut::buttonBar8:
    case KeyShortcut::buttonBar9:
        // The same arithmetic as for the tabs, so these entries must stay consecutive too:
        // buttonBar3 gives the digit 3.
        return optionCommand(Qt::Key(Qt::Key_1 + (int(shortcut) - int(KeyShortcut::buttonBar1))));
    }
    // The switch has no default, so a compiler that checks enum switches can point out an entry
    // without a case. Only a number outside the enum gets here, and it yields an empty sequence.
    return {};
}

// On Linux biggerText gives Ctrl+Shift+= and also Ctrl+Shift++, while copy gives one sequence
// because letters have no shifted form. On macOS biggerText is Command+= without Shift, so it
// stays single as well.
QList<QKeySequence> keySequences(KeyShortcut shortcut)
{
    const QKeySequence main = keySequence(shortcut);
    QList<QKeySequence> all {main};
    // Table entries are single chords, so element 0 is the whole shortcut.
    const QKeyCombination keys = main[0];
    const Qt::Key shifted = usShifted(keys.key());
    if ((keys.keyboardModifiers() & Qt::ShiftModifier) && shifted != Qt::Key_unknown)
        all.append(QKeySequence(keys.keyboardModifiers() | shifted));
    return all;
}

// Numbers out of range are pulled to the nearest end: 0 gives selectTab1, and 12 becomes 9 and
// gives selectTab9.
KeyShortcut selectTabShortcut(int number)
{
    return KeyShortcut(int(KeyShortcut::selectTab1) + std::clamp(number, 1, 9) - 1);
}

// Clamped like the tab numbers, so the result is a button bar entry for any number.
KeyShortcut buttonBarShortcut(int number)
{
    return KeyShortcut(int(KeyShortcut::buttonBar1) + std::clamp(number, 1, 9) - 1);
}

bool matchesShortcut(const QKeyEvent* event, KeyShortcut shortcut)
{
    // Other flags, such as the one for keypad keys, are dropped, so the keypad's minus works like
    // the main one.
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const QKeySequence& sequence : keySequences(shortcut)) {
        const QKeyCombination wanted = sequence[0];
        // The modifiers must be equal, not merely included; otherwise Ctrl+Alt+Shift+K would also
        // count as Ctrl+Shift+K and quickConnect would pass for clearScrollback.
        if (event->key() == wanted.key() && modifiers == wanted.keyboardModifiers())
            return true;
    }
    return false;
}

// Builds the table's sequences anew on each call and stops at the first match. The event must not
// be null.
bool matchesAnyShortcut(const QKeyEvent* event)
{
    const QList<KeyShortcut> all = allKeyShortcuts();
    return std::any_of(all.begin(), all.end(),
                       [event](KeyShortcut each) { return matchesShortcut(event, each); });
}

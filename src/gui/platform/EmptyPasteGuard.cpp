/*
 * Filters the events of the whole application and swallows a paste that has no data behind it. An
 * event is taken only if it is a paste action, its target is a writable text editor and the
 * matching clipboard mode offers no formats. The tests run in that order, so the clipboard is
 * asked only for a real paste into an editor.
 */
#include "gui/platform/EmptyPasteGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The editor that takes a paste arriving at `target`: the editor itself for keys, its viewport for
// the mouse. Null for anything else and for editors that take no typing.
QWidget* editableEditor(QObject* target, bool viaViewport)
{
    // Mouse events arrive at the viewport, whose parent is the editor. The viewport() comparison
    // below rules out other children of the editor, such as its scroll bars.
    QObject* editor = viaViewport ? target->parent() : target;
    if (!editor)
        return nullptr;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor);
        plain && !plain->isReadOnly() && (!viaViewport || plain->viewport() == target))
        return plain;
    if (auto* rich = qobject_cast<QTextEdit*>(editor);
        rich && !rich->isReadOnly() && (!viaViewport || rich->viewport() == target))
        return rich;
    return nullptr;
}

// Only an empty format list counts. Data with a format but no content passes, and so does a null
// pointer.
bool holdsNothing(QClipboard::Mode mode)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
    return data && data->formats().isEmpty();
}

} // namespace

EmptyPasteGuard::EmptyPasteGuard(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

EmptyPasteGuard::~EmptyPasteGuard()
{
    // The application object may be gone before the guard, and qApp is null then.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool EmptyPasteGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste) && editableEditor(watched, false)
            && holdsNothing(QClipboard::Clipboard))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        // These editors paste the selection when the middle button is released, so the release is
        // the event to stop. Platforms without a selection clipboard skip this.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton
            && QGuiApplication::clipboard()->supportsSelection() && editableEditor(watched, true)
            && holdsNothing(QClipboard::Selection))
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

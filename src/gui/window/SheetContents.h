#pragma once

#include "core/app/SheetRequests.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

class QDialog;
class QWidget;

// The contents of the main windows' sheets, one factory per kind, and which sheet is up where.
// One per SheetRequests (made on first use as its child); every window's SheetPresenter shares it,
// so that a request shown in one window is never shown again in another. Main thread.
//
// A feature registers its sheet once at start-up, reading the request's value from the sheet
// requests it captured:
//
//     SheetContents::of(model.sheetRequests()).add(SheetKind::sessionEditor, [&](QWidget* window) {
//         return new SessionEditor(*requests.editingSession(), …, window);
//     });
//
// The presenter opens the dialog window-modal with open() and clears the request when it finishes
// (accepted or rejected) or goes; the dialog only has to close itself. When the model clears the
// request first, the presenter closes the dialog.
class SheetContents : public QObject
{
    Q_OBJECT
public:
    // Makes the sheet for the pending request as a child of `window`; null clears the request.
    using Factory = std::function<QDialog*(QWidget* window)>;

    static SheetContents& of(SheetRequests& requests);

    // Registers (or replaces) the kind's content; SheetRequests::hasSheet(kind) turns true.
    void add(SheetKind kind, Factory make);
    bool has(SheetKind kind) const { return m_factories.contains(kind); }
    // The sheet of that kind that is up, in whichever window, or null.
    QDialog* shown(SheetKind kind) const;
    // The window the kind's sheet is up in (null when none).
    QUuid shownIn(SheetKind kind) const;

Q_SIGNALS:
    void contentsChanged();

private:
    friend class SheetPresenter;
    explicit SheetContents(SheetRequests& requests);

    struct Shown
    {
        QPointer<QDialog> dialog;
        QUuid window;
        // Still set while the dialog is being destroyed, when `dialog` already reads null.
        const QDialog* raw = nullptr;
    };

    SheetRequests& m_requests;
    QHash<SheetKind, Factory> m_factories;
    QHash<SheetKind, Shown> m_shown;
};

/*
 * Opens a dialog for each requested sheet kind over one window and keeps request and dialog in
 * step. Signals from the requests, the contents and the active window all end in update(), which
 * closes, leaves alone or opens the sheet of one kind. The record of open sheets is shared through
 * SheetContents, so presenters of several windows see each other's dialogs. Wherever a sheet ends,
 * its record is removed before the request is cleared or the dialog closed.
 */
#include "gui/window/SheetPresenter.h"

#include "core/app/TabsAndWindows.h"
#include "gui/window/SheetContents.h"

#include <QDialog>

namespace {
// A kind missing from this list would still open through requestChanged, but updateAll() and the
// destructor would pass it over.
constexpr SheetKind allKinds[] = {
    SheetKind::servers,      SheetKind::sessionEditor,   SheetKind::shareLog,  SheetKind::commandEditor,
    SheetKind::buttonEditor, SheetKind::fillInTheBlanks, SheetKind::barNaming, SheetKind::quickConnect,
    SheetKind::import,       SheetKind::exportData,      SheetKind::update,
};
} // namespace

SheetPresenter::SheetPresenter(QWidget& window, const QUuid& windowID, TabsAndWindows& tabs,
                               SheetRequests& requests)
    : QObject(&window)
    , m_window(window)
    , m_windowID(windowID)
    , m_tabs(tabs)
    , m_requests(requests)
    , m_contents(SheetContents::of(requests))
{
    connect(&m_requests, &SheetRequests::requestChanged, this, &SheetPresenter::update);
    connect(&m_contents, &SheetContents::contentsChanged, this, &SheetPresenter::updateAll);
    connect(&m_tabs, &TabsAndWindows::activeWindowIDChanged, this, &SheetPresenter::updateAll);
    // Picks up requests that were already pending before this window existed.
    updateAll();
}

SheetPresenter::~SheetPresenter()
{
    // The window goes with its sheets: they count as dismissed.
    for (SheetKind kind : allKinds) {
        auto shown = m_contents.m_shown.constFind(kind);
        if (shown == m_contents.m_shown.cend() || shown->window != m_windowID)
            continue;
        QPointer<QDialog> dialog = shown->dialog;
        m_contents.m_shown.remove(kind);
        if (dialog)
            dialog->deleteLater();
        m_requests.clearRequest(kind);
    }
}

QDialog* SheetPresenter::sheet(SheetKind kind) const
{
    return m_contents.shownIn(kind) == m_windowID ? m_contents.shown(kind) : nullptr;
}

void SheetPresenter::updateAll()
{
    for (SheetKind kind : allKinds)
        update(kind);
}

void SheetPresenter::update(SheetKind kind)
{
    const auto shown = m_contents.m_shown.value(kind);
    if (!m_requests.isRequested(kind)) {
        // Cleared by the model: the sheet closes wherever it is; its own window closes it.
        if (shown.dialog && shown.window == m_windowID) {
            // Removed first, so that the finished signal set off by close() finds no record in
            // `dismissed` and does not clear the request again.
            m_contents.m_shown.remove(kind);
            shown.dialog->close();
            shown.dialog->deleteLater();
        }
        return;
    }
    // With windows A and B and B active, only B's presenter gets past this line, and neither does
    // while a sheet of the kind is up in A.
    if (shown.dialog || m_tabs.activeWindowID() != m_windowID)
        return;
    // An unregistered kind yields an empty function, which is treated like a factory that returned
    // null.
    const auto factory = m_contents.m_factories.value(kind);
    QDialog* dialog = factory ? factory(&m_window) : nullptr;
    if (!dialog) {
        m_requests.clearRequest(kind);
        return;
    }
    // setParent() replaces the window flags, so Qt::Dialog is passed along to keep the dialog a
    // window of its own.
    if (dialog->parentWidget() != &m_window)
        dialog->setParent(&m_window, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    m_contents.m_shown.insert(kind, {dialog, m_windowID, dialog});
    // Dismissed by the user (or by itself): the request is cleared, unless the model already
    // replaced the record by clearing the request first.
    const auto dismissed = [this, kind, dialog] {
        // Both finished and destroyed lead here. The first removes the record, so the second finds
        // nothing, or a newer dialog of the same kind, and returns.
        const auto current = m_contents.m_shown.value(kind);
        if (current.raw != dialog)
            return;
        m_contents.m_shown.remove(kind);
        if (current.dialog)
            current.dialog->deleteLater();
        m_requests.clearRequest(kind);
    };
    connect(dialog, &QDialog::finished, this, dismissed);
    connect(dialog, &QObject::destroyed, this, dismissed);
    dialog->open();
}

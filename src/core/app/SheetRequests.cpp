/*
 * Keeps one pending request per sheet, the sets of sheets and windows that can be shown, and the
 * notices for the user. The setters of the sheet requests go through setRequest(), which stores a
 * changed value and then sends the field's own signal followed by requestChanged(). isRequested()
 * and clearRequest() lead from a kind back to its field, or for the servers and update kinds to
 * the functions handed over with setOutsideRequest(). Calls to open or dismiss a window become
 * signals only for identifiers registered before the call.
 */
#include "core/app/SheetRequests.h"

#include "core/app/Publish.h"

SheetRequests::SheetRequests(QObject* parent)
    : QObject(parent)
{ }

// The field is assigned before either signal goes out, so a slot that calls the getter or
// isRequested() already sees the new value.
template<typename T>
void SheetRequests::setRequest(T& field, T value, void (SheetRequests::*signal)(), SheetKind kind)
{
    // Two empty optionals are equal, so clearing a request that is already clear ends here without
    // a signal. The held types need an operator== for this.
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*signal)();
    Q_EMIT requestChanged(kind);
}

bool SheetRequests::isRequested(SheetKind kind) const
{
    switch (kind) {
    case SheetKind::servers:
    case SheetKind::update: {
        // A kind nobody has handed over, or one with an empty `pending`, counts as not requested.
        // constFind() looks it up without adding an entry.
        const auto outside = m_outside.constFind(kind);
        return outside != m_outside.cend() && outside->pending && outside->pending();
    }
    case SheetKind::sessionEditor:
        return m_editingSession.has_value();
    case SheetKind::shareLog:
        return m_shareLogRequest.has_value();
    case SheetKind::commandEditor:
        return m_editingCommand.has_value();
    case SheetKind::buttonEditor:
        return m_editingButton.has_value();
    case SheetKind::fillInTheBlanks:
        return m_fillingTemplate.has_value();
    case SheetKind::barNaming:
        return m_namingBar.has_value();
    case SheetKind::quickConnect:
        return m_showQuickConnect;
    case SheetKind::import:
        return m_showImport;
    case SheetKind::exportData:
        return m_showExport;
    }
    return false;
}

// Goes through the public setters so that a dismissal sends the same signals as any other change.
// For the two outside kinds nothing is sent from here: `clear` changes the flag, and its owner
// reports that through outsideRequestChanged().
void SheetRequests::clearRequest(SheetKind kind)
{
    switch (kind) {
    case SheetKind::servers:
    case SheetKind::update:
        if (const auto outside = m_outside.constFind(kind); outside != m_outside.cend() && outside->clear)
            outside->clear();
        return;
    case SheetKind::sessionEditor:
        return setEditingSession(std::nullopt);
    case SheetKind::shareLog:
        return setShareLogRequest(std::nullopt);
    case SheetKind::commandEditor:
        return setEditingCommand(std::nullopt);
    case SheetKind::buttonEditor:
        return setEditingButton(std::nullopt);
    case SheetKind::fillInTheBlanks:
        return setFillingTemplate(std::nullopt);
    case SheetKind::barNaming:
        return setNamingBar(std::nullopt);
    case SheetKind::quickConnect:
        return setShowQuickConnect(false);
    case SheetKind::import:
        return setShowImport(false);
    case SheetKind::exportData:
        return setShowExport(false);
    }
}

// A second call for a kind replaces the first. The signal is needed because the flag may be on
// already, while isRequested() has answered false until now.
void SheetRequests::setOutsideRequest(SheetKind kind, OutsideRequest request)
{
    m_outside.insert(kind, std::move(request));
    Q_EMIT requestChanged(kind);
}

void SheetRequests::outsideRequestChanged(SheetKind kind)
{
    Q_EMIT requestChanged(kind);
}

void SheetRequests::registerSheet(SheetKind kind)
{
    if (m_sheets.contains(kind))
        return;
    m_sheets.insert(kind);
    Q_EMIT sheetsChanged();
}

void SheetRequests::registerWindow(const QString& id)
{
    if (m_windows.contains(id))
        return;
    m_windows.insert(id);
    Q_EMIT windowsChanged();
}

// A request for an unregistered identifier is dropped, not kept: registering the window later does
// not open it.
void SheetRequests::openWindow(const QString& id, const QString& tag)
{
    if (canOpenWindow(id))
        Q_EMIT windowRequested(id, tag);
}

void SheetRequests::openWindow(const QString& id, const QUuid& value)
{
    if (canOpenWindow(id))
        Q_EMIT windowValueRequested(id, value);
}

void SheetRequests::dismissWindow(const QString& id)
{
    if (canOpenWindow(id))
        Q_EMIT windowDismissRequested(id);
}

// The command manager and the command window have no SheetKind, so requestChanged() does not go
// with their signals.
void SheetRequests::setShowCommandManager(bool on)
{
    publish(this, m_showCommandManager, on, &SheetRequests::showCommandManagerChanged);
}

void SheetRequests::setShowCommandWindow(bool on)
{
    publish(this, m_showCommandWindow, on, &SheetRequests::showCommandWindowChanged);
}

void SheetRequests::setShowQuickConnect(bool on)
{
    setRequest(m_showQuickConnect, on, &SheetRequests::showQuickConnectChanged, SheetKind::quickConnect);
}

void SheetRequests::setShowImport(bool on)
{
    setRequest(m_showImport, on, &SheetRequests::showImportChanged, SheetKind::import);
}

void SheetRequests::setShowExport(bool on)
{
    setRequest(m_showExport, on, &SheetRequests::showExportChanged, SheetKind::exportData);
}

void SheetRequests::setEditingButton(std::optional<ButtonEdit> edit)
{
    setRequest(m_editingButton, std::move(edit), &SheetRequests::editingButtonChanged,
               SheetKind::buttonEditor);
}

void SheetRequests::setNamingBar(std::optional<BarNaming> naming)
{
    setRequest(m_namingBar, std::move(naming), &SheetRequests::namingBarChanged, SheetKind::barNaming);
}

void SheetRequests::setEditingSession(std::optional<Session> session)
{
    setRequest(m_editingSession, std::move(session), &SheetRequests::editingSessionChanged,
               SheetKind::sessionEditor);
}

void SheetRequests::setEditingCommand(std::optional<CommandItem> command)
{
    setRequest(m_editingCommand, std::move(command), &SheetRequests::editingCommandChanged,
               SheetKind::commandEditor);
}

void SheetRequests::setFillingTemplate(std::optional<TemplateRequest> request)
{
    setRequest(m_fillingTemplate, std::move(request), &SheetRequests::fillingTemplateChanged,
               SheetKind::fillInTheBlanks);
}

void SheetRequests::setShareLogRequest(std::optional<ShareLogRequest> request)
{
    setRequest(m_shareLogRequest, std::move(request), &SheetRequests::shareLogRequestChanged,
               SheetKind::shareLog);
}

void SheetRequests::addStoreNotice(const QString& message)
{
    // Each text once per run, also after it was dismissed.
    if (message.isEmpty() || m_noticesGiven.contains(message))
        return;
    m_noticesGiven.insert(message);
    // The list is what the user still has to see, the set what was ever given; clearStoreNotices()
    // empties only the list.
    m_storeNotices.append(message);
    Q_EMIT storeNoticesChanged();
}

void SheetRequests::clearStoreNotices()
{
    if (m_storeNotices.isEmpty())
        return;
    m_storeNotices.clear();
    Q_EMIT storeNoticesChanged();
}

#include "core/app/SheetRequests.h"

#include "core/app/Publish.h"

SheetRequests::SheetRequests(QObject* parent)
    : QObject(parent)
{ }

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
    publish(this, m_showQuickConnect, on, &SheetRequests::showQuickConnectChanged);
}

void SheetRequests::setShowImport(bool on)
{
    publish(this, m_showImport, on, &SheetRequests::showImportChanged);
}

void SheetRequests::setShowExport(bool on)
{
    publish(this, m_showExport, on, &SheetRequests::showExportChanged);
}

void SheetRequests::setEditingButton(std::optional<ButtonEdit> edit)
{
    publish(this, m_editingButton, std::move(edit), &SheetRequests::editingButtonChanged);
}

void SheetRequests::setNamingBar(std::optional<BarNaming> naming)
{
    publish(this, m_namingBar, std::move(naming), &SheetRequests::namingBarChanged);
}

void SheetRequests::setEditingSession(std::optional<Session> session)
{
    publish(this, m_editingSession, std::move(session), &SheetRequests::editingSessionChanged);
}

void SheetRequests::setEditingCommand(std::optional<CommandItem> command)
{
    publish(this, m_editingCommand, std::move(command), &SheetRequests::editingCommandChanged);
}

void SheetRequests::setFillingTemplate(std::optional<TemplateRequest> request)
{
    publish(this, m_fillingTemplate, std::move(request), &SheetRequests::fillingTemplateChanged);
}

void SheetRequests::setShareLogRequest(std::optional<ShareLogRequest> request)
{
    publish(this, m_shareLogRequest, std::move(request), &SheetRequests::shareLogRequestChanged);
}

void SheetRequests::addStoreNotice(const QString& message)
{
    // Each text once per run, also after it was dismissed.
    if (message.isEmpty() || m_noticesGiven.contains(message))
        return;
    m_noticesGiven.insert(message);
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

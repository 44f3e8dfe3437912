#include "core/import/AnsibleHelpers.h"

#include "core/app/TabsAndWindows.h"
#include "core/import/ImportEngine.h"
#include "core/model/JsonRead.h"
#include "core/session/TerminalSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace AnsibleHelpers {

namespace {

const QString noRecap = QStringLiteral(
    "No PLAY RECAP was found in this tab. Run ansible-playbook here first (or make sure it’s still in the "
    "scrollback).");
const QString noneHasSession = QStringLiteral(
    "None of these hosts has a session in Vornhelm yet. Import your inventory in File ▸ Import first.");

bool isTerminalTab(const TerminalSession& tab)
{
    switch (tab.session().proto) {
    case ConnProtocol::sftp:
    case ConnProtocol::ftp:
    case ConnProtocol::web:
        return false;
    default:
        return !tab.fileBrowser() && !tab.webPage();
    }
}

QString hostsCount(qsizetype n)
{
    return QString::number(n) + (n == 1 ? QStringLiteral(" host") : QStringLiteral(" hosts"));
}

} // namespace

QString FailedHost::title() const
{
    QString text = row.host + QStringLiteral(" — ");
    text += row.unreachable > 0 ? QStringLiteral("unreachable") : QStringLiteral("failed %1").arg(row.failed);
    text += QStringLiteral(" · ");
    text += session ? QStringLiteral("session ") + session->name : QStringLiteral("no session in Vornhelm");
    return text;
}

QList<RecapRow> decodeRecap(const QString& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray array = document.array();
    QList<RecapRow> rows;
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return {};
        const QJsonObject object = value.toObject();
        RecapRow row;
        row.host = json::text(object.value(QStringLiteral("host"))).value_or(QString());
        row.failed = json::integer<qint64>(object.value(QStringLiteral("failed"))).value_or(0);
        row.unreachable = json::integer<qint64>(object.value(QStringLiteral("unreachable"))).value_or(0);
        rows.append(row);
    }
    return rows;
}

QList<RecapRow> recapRows(const ImportServices& services, const QString& text)
{
    // Only the last recap counts: the script gets the text from its line on, not the whole
    // scrollback, and is not started at all without one.
    const qsizetype at = text.lastIndexOf(QLatin1String("PLAY RECAP"));
    if (at < 0)
        return {};
    const qsizetype line = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
    const ResourceScript::Outcome outcome
        = runImporterScript(services, QStringLiteral("recapJSON"), {text.mid(line)});
    return outcome.result ? decodeRecap(*outcome.result) : QList<RecapRow> {};
}

std::optional<Session> matchSession(const QString& host, const QList<Session>& sessions)
{
    const QString h = host.toLower();
    const qsizetype dot = h.indexOf(QLatin1Char('.'));
    const QString shortName = dot < 0 ? h : h.left(dot);
    for (const Session& s : sessions)
        if (s.name.toLower() == h)
            return s;
    for (const Session& s : sessions)
        if (s.host.toLower() == h)
            return s;
    for (const Session& s : sessions)
        if (s.name.toLower() == shortName)
            return s;
    return std::nullopt;
}

void showFailedHosts(TabsAndWindows& tabs, const QList<Session>& sessions, const ImportServices& services,
                     const Hooks& hooks, const std::function<void(const QSet<QUuid>&)>& runOnMany)
{
    const auto alert = [&hooks](const QString& text) {
        if (hooks.alert)
            hooks.alert(text);
    };
    const std::shared_ptr<TerminalSession> tab = tabs.selectedTab(tabs.activeWindowID());
    if (!tab || !isTerminalTab(*tab)) {
        alert(QStringLiteral("Open the tab where ansible-playbook ran."));
        return;
    }
    const QList<RecapRow> rows = recapRows(services, tab->outputText());
    if (rows.isEmpty()) {
        alert(noRecap);
        return;
    }
    QList<FailedHost> failed;
    for (const RecapRow& row : rows)
        if (row.isFailure())
            failed.append({row, matchSession(row.host, sessions)});
    if (failed.isEmpty()) {
        alert(QStringLiteral("All ") + hostsCount(rows.size())
              + QStringLiteral(" in the last PLAY RECAP finished without failures."));
        return;
    }
    if (!hooks.askFailedHosts)
        return;
    const FailedHostsAnswer answer = hooks.askFailedHosts(
        QStringLiteral("Ansible — %1 of %2 hosts failed").arg(failed.size()).arg(rows.size()),
        QStringLiteral("From the last PLAY RECAP in this tab."), failed);

    QList<FailedHost> ticked;
    for (qsizetype i = 0; i < failed.size(); ++i)
        if (answer.ticked.value(i, false))
            ticked.append(failed[i]);

    using Button = FailedHostsAnswer::Button;
    switch (answer.button) {
    case Button::cancel:
        return;
    case Button::copyNames: {
        QStringList names;
        for (const FailedHost& host : ticked)
            names.append(host.row.host);
        if (hooks.copyText)
            hooks.copyText(names.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return;
    }
    case Button::openTabs:
    case Button::runOnMany:
        break;
    }

    QList<Session> matched;
    qsizetype without = 0;
    for (const FailedHost& host : ticked) {
        if (host.session)
            matched.append(*host.session);
        else
            ++without;
    }
    if (matched.isEmpty()) {
        alert(noneHasSession);
        return;
    }
    if (answer.button == Button::openTabs) {
        for (const Session& session : matched)
            tabs.openSession(session);
    } else if (runOnMany) {
        QSet<QUuid> ids;
        for (const Session& session : matched)
            ids.insert(session.id);
        runOnMany(ids);
    }
    if (without > 0)
        alert(QString::number(without)
              + (without == 1 ? QStringLiteral(" host has") : QStringLiteral(" hosts have"))
              + QStringLiteral(" no session in Vornhelm."));
}

void copyInventory(const QList<Session>& sessions, const ImportServices& services, const Hooks& hooks)
{
    QJsonArray list;
    for (const Session& session : sessions)
        list.append(session.toJson());
    const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    const ResourceScript::Outcome outcome
        = runImporterScript(services, QStringLiteral("inventoryJSON"), {json});
    if (outcome.result && !outcome.result->isEmpty()) {
        if (hooks.copyText)
            hooks.copyText(*outcome.result);
        return;
    }
    if (hooks.alert)
        hooks.alert(QStringLiteral("No sessions with an address in this folder."));
}

} // namespace AnsibleHelpers

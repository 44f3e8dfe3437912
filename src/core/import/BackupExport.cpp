#include "core/import/BackupExport.h"

#include "core/import/ImportEngine.h"
#include "core/platform/AppVersion.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject backupObject(const BackupKinds& kinds, const QList<Session>& sessions,
                         const QList<CommandItem>& commands, const QList<CommandBar>& bars,
                         const QList<CheatSheet>& cheatSheets)
{
    QJsonObject backup {{QStringLiteral("app"), backupAppText()}};
    if (kinds.sessions) {
        QJsonArray list;
        for (const Session& s : sessions)
            list.append(s.toJson());
        backup.insert(QStringLiteral("sessions"), list);
    }
    if (kinds.commands) {
        QJsonArray list;
        for (const CommandItem& c : commands)
            list.append(QJsonObject {{QStringLiteral("name"), c.name},
                                     {QStringLiteral("group"), c.group},
                                     {QStringLiteral("text"), c.text},
                                     {QStringLiteral("appendEnter"), c.appendEnter}});
        backup.insert(QStringLiteral("commands"), list);
    }
    if (kinds.bars) {
        QJsonArray list;
        for (const CommandBar& bar : bars) {
            QJsonArray buttons;
            for (const BarButton& button : bar.buttons) {
                QString text = button.text;
                if (button.commandID) {
                    const auto linked
                        = std::find_if(commands.begin(), commands.end(),
                                       [&button](const CommandItem& c) { return c.id == *button.commandID; });
                    if (linked != commands.end())
                        text = linked->text;
                }
                buttons.append(QJsonObject {{QStringLiteral("label"), button.label},
                                            {QStringLiteral("text"), text},
                                            {QStringLiteral("appendEnter"), button.appendEnter}});
            }
            list.append(QJsonObject {{QStringLiteral("name"), bar.name},
                                     {QStringLiteral("visible"), bar.visible},
                                     {QStringLiteral("buttons"), buttons}});
        }
        backup.insert(QStringLiteral("bars"), list);
    }
    if (kinds.cheats) {
        QJsonArray list;
        for (const CheatSheet& sheet : cheatSheets)
            if (!sheet.starter)
                list.append(
                    QJsonObject {{QStringLiteral("name"), sheet.name}, {QStringLiteral("text"), sheet.text}});
        backup.insert(QStringLiteral("cheatSheets"), list);
    }
    return backup;
}

QString backupAppText()
{
    return QStringLiteral("Vornhelm for Linux ") + appShortVersion();
}

QString backupFileName(const QDateTime& now)
{
    return QStringLiteral("Vornhelm backup ") + now.toUTC().date().toString(QStringLiteral("yyyy-MM-dd"))
        + QStringLiteral(".vornhelm");
}

std::expected<QString, QString> backupText(const ScriptSource& scripts, const QJsonObject& backup)
{
    const ImportServices services(scripts, Session());
    const auto outcome
        = runImporterScript(services, QStringLiteral("backupJSON"),
                            {QString::fromUtf8(QJsonDocument(backup).toJson(QJsonDocument::Compact))});
    if (outcome.result && !outcome.result->isEmpty())
        return *outcome.result;
    return std::unexpected(outcome.exception.value_or(QStringLiteral("The importer gave no backup text.")));
}

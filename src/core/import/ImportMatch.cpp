#include "core/import/ImportMatch.h"

#include "core/bars/CheatStore.h"
#include "core/import/ImportResult.h"
#include "core/model/TextTrim.h"

QString barMatchKey(const CommandBar& bar)
{
    QString key = bar.name;
    for (const BarButton& button : bar.buttons)
        key += QChar(0x0001) + button.label + u'=' + button.text;
    return key;
}

QString commandMatchKey(const CommandItem& command)
{
    return command.group + QChar(0x0001) + command.name + QChar(0x0001) + command.text;
}

QString importMatchKey(const Session& session)
{
    if (session.proto == ConnProtocol::serial)
        return QStringLiteral("serial|") + session.serial.device.toLower();
    const QString protocol
        = session.proto == ConnProtocol::sftp ? QStringLiteral("ssh") : toText(session.proto);
    return protocol + u'|' + text::trimSpacesAndTabs(session.host).toLower() + u'|'
        + text::trimSpacesAndTabs(session.username).toLower() + u'|' + QString::number(session.port);
}

QSet<QString> existingSessionKeys(const QList<Session>& saved)
{
    QSet<QString> keys;
    for (const Session& session : saved)
        keys.insert(importMatchKey(session));
    return keys;
}

int addImportedCheatSheets(const QList<ImportResult::CheatSheet>& pairs, CheatStore& store)
{
    int present = 0;
    for (const auto& [name, text] : pairs) {
        const auto& sheets = store.sheets();
        if (std::any_of(sheets.begin(), sheets.end(),
                        [&](const CheatSheet& s) { return s.name == name && s.text == text; })) {
            ++present;
            continue;
        }
        CheatSheet sheet;
        sheet.name = name;
        sheet.text = text;
        store.addOrUpdate(std::move(sheet));
    }
    return present;
}

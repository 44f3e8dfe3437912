/*
 * Keeps the list of cheat sheets in memory and mirrors it to one JSON file. The constructor reads
 * that file or falls back to the starter sheets. After that, a change builds a new list and hands
 * it to setSheets(), which replaces the old one, signals the change and saves. Failures are
 * reported through raise(), which both keeps the message and emits it.
 */
#include "core/bars/CheatStore.h"

#include "core/model/JsonRead.h"
#include "core/platform/ScriptSource.h"
#include "core/platform/StoreFile.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

CheatStore::CheatStore(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    const QString path = QDir(m_services.dataFolder).filePath(fileName);
    const auto bytes = readStoreFile(path);
    std::optional<QList<CheatSheet>> stored;
    QString reason;
    // A read error gives a reason. A read without bytes leaves both `reason` and `stored` empty,
    // which leads to the starters without a notice.
    if (!bytes) {
        reason = bytes.error();
    } else if (*bytes) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(**bytes, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            reason = QStringLiteral("it is not a list");
        else if (!(stored = json::list<CheatSheet>(document.array(), &CheatSheet::fromJson)))
            reason = QStringLiteral("a sheet is incomplete");
    }
    // A notice raised here has no listener yet, because the object is still being built; it waits
    // in m_notice for takeNotice().
    if (!reason.isEmpty() && QFile::exists(path))
        raise(setAsideWithNotice(path, reason));
    // An empty stored list still counts as stored, so a user who removed every sheet does not get
    // the starters back at the next start.
    m_sheets = stored.value_or(loadStarterSheets());
    // save() returns at once while this flag is set, so it must be cleared before the call below.
    m_loading = false;
    // A file that could not be set aside stays as it is until the user changes a sheet.
    if (reason.isEmpty() || !QFile::exists(path))
        save();
}

void CheatStore::setSheets(QList<CheatSheet> sheets)
{
    m_sheets = std::move(sheets);
    // Directly connected listeners run before the write, so they see the new list even when saving
    // then fails.
    Q_EMIT sheetsChanged();
    save();
}

void CheatStore::addOrUpdate(CheatSheet sheet)
{
    sheet.modified = m_services.clock.now();
    QList<CheatSheet> sheets = m_sheets;
    const auto same = std::find_if(sheets.begin(), sheets.end(),
                                   [&sheet](const CheatSheet& s) { return s.id == sheet.id; });
    if (same != sheets.end())
        *same = std::move(sheet);
    else
        sheets.append(std::move(sheet));
    setSheets(std::move(sheets));
}

void CheatStore::remove(const QUuid& id)
{
    QList<CheatSheet> sheets = m_sheets;
    sheets.removeIf([&id](const CheatSheet& s) { return s.id == id; });
    setSheets(std::move(sheets));
}

void CheatStore::restoreStarterSheets()
{
    QStringList present;
    // Only sheets flagged as starters count: a sheet of the user's own with the same name does not
    // keep a starter from returning, and a renamed starter comes back beside its renamed copy.
    for (const CheatSheet& sheet : std::as_const(m_sheets))
        if (sheet.starter)
            present << sheet.name;
    QList<CheatSheet> sheets = m_sheets;
    for (CheatSheet& starter : loadStarterSheets())
        if (!present.contains(starter.name))
            sheets.append(std::move(starter));
    setSheets(std::move(sheets));
}

QList<CheatSheet> CheatStore::loadStarterSheets() const
{
    std::optional<QByteArray> bytes;
    if (m_services.starters) {
        bytes = m_services.starters();
    } else if (const auto text = CompiledInScripts::read(starterResource)) {
        bytes = text->toUtf8();
    }
    if (!bytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isArray())
        return {};
    const QDateTime now = m_services.clock.now();
    QList<CheatSheet> sheets;
    for (const QJsonValue& item : document.array()) {
        if (!item.isObject())
            return {};
        const QJsonObject o = item.toObject();
        // One member that is no text discards the whole list, not just its item. A missing member
        // is accepted: the name becomes "Sheet", the text stays empty.
        for (const QJsonValue& member : o)
            if (!member.isString())
                return {};
        CheatSheet sheet;
        sheet.name = o.value(QLatin1String("name")).toString(QStringLiteral("Sheet"));
        sheet.text = o.value(QLatin1String("text")).toString();
        sheet.folder = QStringLiteral("Starter");
        sheet.starter = true;
        sheet.modified = now;
        sheets.append(std::move(sheet));
    }
    return sheets;
}

void CheatStore::save()
{
    if (m_loading)
        return;
    QJsonArray array;
    for (const CheatSheet& sheet : std::as_const(m_sheets))
        array.append(sheet.toJson());
    const QString path = QDir(m_services.dataFolder).filePath(fileName);
    QString error;
    // After a failure later changes are still written; m_writeFailed only silences further
    // notices.
    if (saveStoreFile(path, QJsonDocument(array).toJson(QJsonDocument::Indented), &error) || m_writeFailed)
        return;
    m_writeFailed = true;
    raise(saveFailedNotice(path, error));
}

void CheatStore::raise(const QString& message)
{
    m_notice = message;
    Q_EMIT noticeRaised(message);
}

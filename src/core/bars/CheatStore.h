#pragma once

#include "core/bars/CheatSheet.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Every cheat sheet of the user, with the starter sheets that come with Vornhelm, kept in
// "cheat-sheets.json" of the data folder and written whole, atomically, after every change.
//
// A main-thread object, one per application, built by the application object (tests build their
// own). The file is read once, at construction: no file gives the starter sheets; a file that does
// not decode is set aside first (one notice), so that the starters never overwrite the user's only
// copy. A failed write leaves the list in memory as it is and gives one notice per run.
class WaitScheduler;

class CheatStore : public QObject
{
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("cheat-sheets.json");
    static inline const QString starterResource = QStringLiteral(":/cheatsheets-starter.json");

    struct Services
    {
        QString dataFolder;
        // The time sheets are stamped with.
        const WaitScheduler& clock;
        // The starter sheets' JSON text; the compiled-in resource when empty.
        std::function<std::optional<QByteArray>()> starters;
    };

    explicit CheatStore(Services services, QObject* parent = nullptr);

    const QList<CheatSheet>& sheets() const { return m_sheets; }
    // Publishes and saves.
    void setSheets(QList<CheatSheet> sheets);
    // Stamps `modified` now, then replaces the first sheet with that id or appends; saves.
    void addOrUpdate(CheatSheet sheet);
    // Removes every sheet with that id; saves, also when none was there.
    void remove(const QUuid& id);
    // Appends the starter sheets whose names no starter sheet holds now; saves.
    void restoreStarterSheets();
    // The starter resource read afresh: empty unless it is an array of objects of texts.
    QList<CheatSheet> loadStarterSheets() const;

    std::optional<QString> takeNotice() { return std::exchange(m_notice, std::nullopt); }

Q_SIGNALS:
    void sheetsChanged();
    void noticeRaised(const QString& message);

private:
    void save();
    void raise(const QString& message);

    Services m_services;
    QList<CheatSheet> m_sheets;
    bool m_writeFailed = false;
    std::optional<QString> m_notice;
    bool m_loading = true;
};

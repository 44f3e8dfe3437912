#include "QtPrinters.h"

#include "ManualWaitScheduler.h"
#include "core/bars/CheatStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

const QByteArray kStarters
    = "[{\"name\":\"IOS\",\"text\":\"show version\"},{\"text\":\"ip a\"},{\"name\":\"Empty\"}]";

struct StoreWorld
{
    QTemporaryDir dir;
    QByteArray starters = kStarters;
    ManualWaitScheduler clock;
    StoreWorld() { clock.setNow(QDateTime(QDate(2026, 1, 2), QTime(3, 4), QTimeZone::utc())); }
    CheatStore::Services services()
    {
        return {dir.path(), clock, [this] { return std::optional<QByteArray>(starters); }};
    }
    QString path() const { return dir.filePath(CheatStore::fileName); }
    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QJsonArray stored() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                              : QJsonArray();
    }
};

} // namespace

TEST(CheatStoreTest, LoadsTheStartersOrTheFile)
{
    {
        StoreWorld w;
        CheatStore store(w.services());
        ASSERT_EQ(store.sheets().size(), 3);
        EXPECT_EQ(store.sheets()[0].name, QStringLiteral("IOS"));
        EXPECT_EQ(store.sheets()[1].name, QStringLiteral("Sheet"));
        EXPECT_EQ(store.sheets()[2].text, QString());
        EXPECT_TRUE(store.sheets()[0].starter);
        EXPECT_EQ(store.sheets()[0].folder, QStringLiteral("Starter"));
        EXPECT_EQ(w.stored().size(), 3);
        EXPECT_EQ(w.stored()[0].toObject().keys().size(), 6);
        // Read back as written.
        CheatStore again(w.services());
        EXPECT_EQ(again.sheets(), store.sheets());
    }
    {
        StoreWorld w;
        w.write("[]");
        EXPECT_TRUE(CheatStore(w.services()).sheets().isEmpty());
    }
    {
        StoreWorld w;
        w.starters = "[{\"name\":\"IOS\",\"text\":\"x\",\"n\":1}]";
        EXPECT_TRUE(CheatStore(w.services()).sheets().isEmpty());
    }
}

TEST(CheatStoreTest, AnUnreadableFileIsSetAsideOnceBeforeTheStarters)
{
    StoreWorld w;
    const QByteArray bad
        = "[{\"id\":\"0A1B2C3D-0000-4000-8000-00000000000A\",\"name\":\"Mine\",\"text\":\"x\","
          "\"starter\":false,\"modified\":1.5}]";
    w.write(bad);
    CheatStore store(w.services());
    EXPECT_EQ(store.sheets().size(), 3);
    EXPECT_TRUE(store.takeNotice().has_value());
    const QStringList aside
        = QDir(w.dir.path()).entryList({QStringLiteral("cheat-sheets.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(w.dir.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bad);
}

TEST(CheatStoreTest, AFileThatCannotBeSetAsideIsLeftAloneUntilAChange)
{
    StoreWorld w;
    w.write("not json");
    // An immutable file cannot be renamed, even by root; filesystems without the flag skip this.
    const auto immutable = [&w](const char* flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QString::fromLatin1(flag), w.path()}) == 0;
    };
    if (!immutable("+i"))
        GTEST_SKIP() << "chattr +i is not available here";
    std::optional<CheatStore> store;
    store.emplace(w.services());
    immutable("-i");
    EXPECT_EQ(store->sheets().size(), 3);
    // Only the set-aside notice: no save was tried over the file.
    EXPECT_TRUE(store->takeNotice().value_or(QString()).contains(QStringLiteral("could not be set aside")));
    QFile file(w.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not json"));
    file.close();
    store->remove(store->sheets()[0].id);
    EXPECT_EQ(w.stored().size(), 2);
}

TEST(CheatStoreTest, ChangesAreSavedAndStartersRestored)
{
    StoreWorld w;
    CheatStore store(w.services());
    CheatSheet mine;
    mine.name = QStringLiteral("IOS");
    store.addOrUpdate(mine);
    ASSERT_EQ(store.sheets().size(), 4);
    EXPECT_EQ(store.sheets()[3].modified, QDateTime(QDate(2026, 1, 2), QTime(3, 4), QTimeZone::utc()));
    mine.text = QStringLiteral("edited");
    store.addOrUpdate(mine);
    EXPECT_EQ(store.sheets().size(), 4);
    EXPECT_EQ(w.stored()[3].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("edited"));

    // A deleted starter comes back; one renamed comes back beside it; the user's "IOS" does not count.
    const QUuid ios = store.sheets()[0].id;
    store.remove(ios);
    QList<CheatSheet> sheets = store.sheets();
    sheets[0].name = QStringLiteral("Renamed");
    store.setSheets(sheets);
    store.restoreStarterSheets();
    QStringList names;
    for (const CheatSheet& s : store.sheets())
        names << s.name;
    EXPECT_EQ(names, (QStringList {"Renamed", "Empty", "IOS", "IOS", "Sheet"}));
    EXPECT_EQ(w.stored().size(), 5);
}

#include "core/waitclock/WaitHistoryModel.h"
#include "ManualWaitScheduler.h"
#include "core/waitclock/WaitHistoryStore.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

WaitRecord record(const QString& command, double seconds)
{
    return {QUuid::createUuid(), command, seconds, QDateTime(QDate(2025, 3, 3), QTime(14, 5), Qt::LocalTime)};
}

TEST(WaitHistoryModel, FollowsItsSessionWithPreciseRowChanges)
{
    QTemporaryDir dir;
    WaitHistoryStore store(dir.path());
    const QUuid session = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    store.add(record("show run", 10), session);
    WaitHistoryModel model(store, session, std::make_shared<ManualWaitScheduler>());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    store.add(record("", 3), session);
    store.add(record("show ip route", 2.5), other);
    ASSERT_EQ(inserted.size(), 1) << "another session's wait changes nothing";
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_EQ(model.index(0, WaitHistoryModel::command).data().toString(), "(Enter)");
    EXPECT_EQ(model.index(0, WaitHistoryModel::timeTaken).data().toString(), "0:03");
    EXPECT_EQ(model.index(1, WaitHistoryModel::command).data().toString(), "show run");
    EXPECT_EQ(model.headerData(WaitHistoryModel::when, Qt::Horizontal).toString(), "When");

    // Past the limit the oldest goes at the end as the newest comes in at the top.
    for (qsizetype i = model.rowCount(); i < WaitHistoryStore::maxRecords; ++i)
        store.add(record("ping 10.0.0.1", 2), session);
    inserted.clear();
    store.add(record("show tech", 60), session);
    EXPECT_EQ(model.rowCount(), WaitHistoryStore::maxRecords);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), WaitHistoryStore::maxRecords - 1);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_TRUE(model.records().last().command.isEmpty()) << "the first run, the oldest, is gone";

    removed.clear();
    store.clear(session);
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][2].toInt(), WaitHistoryStore::maxRecords - 1);
    EXPECT_EQ(reset.size(), 0);
}

TEST(WaitHistoryModel, WhenReadsTodayYesterdayOrTheDate)
{
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime now(QDate(2025, 3, 3), QTime(16, 0), Qt::LocalTime);
    const auto at = [](int day, int hour, int minute) {
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::LocalTime);
    };
    EXPECT_EQ(WaitHistoryModel::whenText(at(3, 14, 5), now, locale), "Today 14:05");
    EXPECT_EQ(WaitHistoryModel::whenText(at(2, 9, 12), now, locale), "Yesterday 09:12");
    EXPECT_EQ(WaitHistoryModel::whenText(at(1, 23, 59), now, locale),
              locale.toString(at(1, 23, 59), QLocale::ShortFormat));
    EXPECT_FALSE(WaitHistoryModel::whenText(at(1, 23, 59), now, locale).startsWith("Yesterday"));
}

} // namespace

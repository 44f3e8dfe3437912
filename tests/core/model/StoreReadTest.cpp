// The list stores as read at start-up: element by element when the file is a plain array of
// objects, as a whole otherwise; both ways give the same records.
#include "DataStoresFixture.h"

#include "core/model/DataStores.h"
#include "core/model/JsonRead.h"
#include "core/platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StoreRead : public DataStoresFixture
{
protected:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(stores.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray read(const QString& name) const
    {
        QFile file(stores.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

Session awkwardSession(const Defaults& defaults, int i)
{
    Session s(defaults);
    s.name = QStringLiteral("sw \"%1\" {a} [b] \\ é 😀").arg(i);
    s.folder = QStringLiteral("Site %1/Rack }{").arg(i % 3);
    s.host = QStringLiteral("10.0.0.%1").arg(i);
    s.notes = QStringLiteral("line one\nline \"two\"\t\\n not an escape ]},");
    s.logonSteps = {ExpectSend {QUuid::createUuid(), "#", "terminal length 0", false},
                    ExpectSend {QUuid::createUuid(), "assword:", "{password}", false}};
    s.forwards = {PortForward {}};
    s.webAddresses = {QStringLiteral("https://%1/").arg(s.host), QStringLiteral("http://x/?a=[1]")};
    s.networkProfile = QUuid::createUuid();
    if (i % 2)
        s.buttonBarID = QUuid::createUuid();
    s.fontSize = 12.5;
    return s;
}

} // namespace

// Sessions saved and read again, and the same text in forms only the whole-document reader takes
// (a byte-order mark, one line, an older file's missing keys): the records are those of
// decoding the whole document, and nothing is reported.
TEST_F(StoreRead, SessionsReadTheSameWhicheverWayTheFileIsRead)
{
    defaults.set("defaultTheme", QStringLiteral("Classic Light"));
    QList<Session> sessions;
    for (int i = 0; i < 40; ++i)
        sessions.append(awkwardSession(defaults, i));
    ASSERT_TRUE(stores.saveSessionsFile(sessions));
    EXPECT_EQ(stores.readSessions(defaults), sessions);

    const QByteArray pretty = read(DataStores::sessionsFile);
    const QByteArray oneLine = QJsonDocument::fromJson(pretty).toJson(QJsonDocument::Compact);
    const QByteArray older = R"([{"id":"8B0C5A0E-5D1B-4C1D-9C3E-2F0A1B2C3D4E","name":"old","host":"h",)"
                             R"("webAddress":"https://old/"},)"
                             R"({"id":"9B0C5A0E-5D1B-4C1D-9C3E-2F0A1B2C3D4E","fontSize":99,"port":"x"}])";
    struct Case
    {
        const char* label;
        QByteArray text;
    };
    const Case cases[] = {
        {"pretty", pretty},    {"byte-order mark", "\xEF\xBB\xBF" + pretty},
        {"one line", oneLine}, {"older keys", older},
        {"empty", "[\n]\n"},
    };
    for (const Case& c : cases) {
        write(DataStores::sessionsFile, c.text);
        const auto whole
            = json::list<Session>(QJsonDocument::fromJson(c.text).array(),
                                  [&](const QJsonValue& v) { return Session::fromJson(v, defaults); });
        ASSERT_TRUE(whole) << c.label;
        EXPECT_EQ(stores.readSessions(defaults), whole) << c.label;
    }
    write(DataStores::sessionsFile, older);
    const auto olderSessions = stores.readSessions(defaults);
    ASSERT_TRUE(olderSessions);
    ASSERT_EQ(olderSessions->size(), 2);
    EXPECT_EQ(olderSessions->at(0).webAddresses, QStringList {"https://old/"});
    EXPECT_EQ(olderSessions->at(0).themeName, "Classic Light");
    EXPECT_EQ(olderSessions->at(1).fontSize, Session::maxFontSize);
    EXPECT_EQ(olderSessions->at(1).port, 22);
    EXPECT_EQ(notices.count(), 0);
    EXPECT_TRUE(QDir(folder).entryList({"*.unreadable-*"}, QDir::Files).isEmpty());
}

// Commands and bars come back as saved, and a store the quick reader declines part-way (an
// element the decoder refuses after good ones) is still set aside whole, as before.
TEST_F(StoreRead, CommandsAndBarsRoundTripAndABadElementLateInTheFileStillSetsItAside)
{
    QList<CommandItem> commands;
    for (int i = 0; i < 30; ++i) {
        CommandItem c;
        c.name = QStringLiteral("Command {%1}").arg(i);
        c.group = QStringLiteral("Vendor \"%1\"").arg(i % 4);
        c.text = QStringLiteral("show interface {port}\n]}");
        commands.append(c);
    }
    ASSERT_TRUE(stores.saveCommandsFile(commands));
    EXPECT_EQ(stores.readCommands(), commands);
    const QList<CommandBar> bars = CommandBar::makeDefaultBars(commands);
    ASSERT_TRUE(stores.saveBarsFile(bars));
    EXPECT_EQ(stores.readBars(), bars);
    EXPECT_EQ(notices.count(), 0);

    QByteArray text = read(DataStores::barsFile);
    const qsizetype last = text.lastIndexOf(']');
    text.insert(last, ",\n    {\"id\": \"not a uuid\", \"name\": \"late\"}\n");
    write(DataStores::barsFile, text);
    EXPECT_FALSE(stores.readBars());
    EXPECT_EQ(notices.count(), 1);
    const QStringList aside = QDir(folder).entryList({"button-bars.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(folder).filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), text);
}

// A large library is decoded in runs on several threads: it reads back whole and in order, and an
// element that cannot be parsed far into the file still sets the file aside, as it always has.
TEST_F(StoreRead, ALargeLibraryReadsBackTheSameAndInOrder)
{
    QList<Session> sessions;
    for (int i = 0; i < 10000; ++i) {
        Session s = i % 97 == 0 ? awkwardSession(defaults, i) : Session(defaults);
        s.name = QStringLiteral("sw-%1").arg(i);
        s.folder = QStringLiteral("Site %1/Rack %2").arg(i % 25).arg(i % 20);
        s.host = QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256);
        s.port = 1 + i % 65535;
        sessions.append(s);
    }
    ASSERT_TRUE(stores.saveSessionsFile(sessions));
    EXPECT_EQ(stores.readSessions(defaults), sessions);
    EXPECT_EQ(notices.count(), 0);

    QByteArray text = read(DataStores::sessionsFile);
    const qsizetype middle = text.indexOf("\"sw-7000\"");
    ASSERT_GT(middle, 0);
    text.insert(middle, "tru, \"x\": ");
    write(DataStores::sessionsFile, text);
    EXPECT_FALSE(stores.readSessions(defaults));
    EXPECT_EQ(notices.count(), 1);
    const QStringList aside = QDir(folder).entryList({"sessions.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
}

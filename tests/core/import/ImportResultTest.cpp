#include "FixtureScripts.h"
#include "QtPrinters.h"

#include "core/import/ImportEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString kCouldNotRead = QStringLiteral("These files couldn’t be read.");

TEST(ImportScriptTest, FailuresGiveNoResultAndTheExceptionText)
{
    struct Case
    {
        const char* what;
        std::optional<QString> script;
        std::optional<QString> result;
        QString exceptionStart;
    };
    const QList<Case> cases {
        {"missing script", std::nullopt, std::nullopt,
         QStringLiteral("The importer couldn’t start. Please reinstall Vornhelm.")},
        {"syntax error", QStringLiteral("var VornhelmImport = { parseJSON: function ( };"), std::nullopt,
         QStringLiteral("SyntaxError")},
        {"throwing method",
         QStringLiteral("var VornhelmImport = { parseJSON: function () { throw new Error('bad file'); } };"),
         std::nullopt, QStringLiteral("Error: bad file")},
        {"missing global", QStringLiteral("var Other = {};"), std::nullopt,
         QStringLiteral("ReferenceError: VornhelmImport is not defined")},
        {"missing method", QStringLiteral("var VornhelmImport = {};"), std::nullopt,
         QStringLiteral("TypeError: parseJSON is not a function")},
        {"endless loop", QStringLiteral("var VornhelmImport = { parseJSON: function () { for (;;) {} } };"),
         std::nullopt, QStringLiteral("The script ran longer than 0.3 seconds")},
        {"answer",
         QStringLiteral("var VornhelmImport = { parseJSON: function (a, b) { return a + b.length; } };"),
         QStringLiteral("x2"), QString()},
    };
    for (const Case& c : cases) {
        ImportWorld world;
        world.services.timeLimit = 300ms;
        if (c.script)
            world.scripts.setImporter(*c.script);
        const auto outcome = runImporterScript(world.services, QStringLiteral("parseJSON"),
                                               {QStringLiteral("x"), QStringLiteral("ab")});
        EXPECT_EQ(outcome.result, c.result) << c.what;
        if (c.exceptionStart.isEmpty()) {
            EXPECT_FALSE(outcome.exception) << c.what;
        } else {
            EXPECT_TRUE(outcome.exception.value_or(QString()).startsWith(c.exceptionStart))
                << c.what << ": " << outcome.exception.value_or(QStringLiteral("(none)")).toStdString();
        }
    }
}

TEST(ImportResultTest, UnusableAnswersGiveTheEmptyResultWithANote)
{
    struct Case
    {
        const char* what;
        QString script;
        QString note;
    };
    const QList<Case> cases {
        {"array", importerAnswering(QStringLiteral("'[{\"source\": \"x\"}]'")), kCouldNotRead},
        {"not JSON", importerAnswering(QStringLiteral("'sessions: none'")), kCouldNotRead},
        {"no answer", importerAnswering(QStringLiteral("undefined")), kCouldNotRead},
        {"throws",
         QStringLiteral("var VornhelmImport = { parseJSON: function () { throw new Error('boom'); } };"),
         kCouldNotRead + QStringLiteral(" (Error: boom)")},
        {"no script", QString(),
         kCouldNotRead + QStringLiteral(" (The importer couldn’t start. Please reinstall Vornhelm.)")},
    };
    for (const Case& c : cases) {
        ImportWorld world;
        if (!c.script.isEmpty())
            world.scripts.setImporter(c.script);
        ImportResult expected;
        expected.notes = {c.note};
        EXPECT_EQ(decodeImportResult(world.services, QStringLiteral("parseJSON"), {QStringLiteral("[]")}),
                  expected)
            << c.what;
    }
}

ImportResult decoded(ImportWorld& world, const char* answer)
{
    const QString literal = QString::fromUtf8(
        QJsonDocument(QJsonArray {QString::fromUtf8(answer)}).toJson(QJsonDocument::Compact));
    world.scripts.setImporter(importerAnswering(literal + QStringLiteral("[0]")));
    return decodeImportResult(world.services, QStringLiteral("parseJSON"), {QStringLiteral("[]")});
}

TEST(ImportResultTest, BarsAreReadElementByElement)
{
    ImportWorld world;
    // A bar without buttons is dropped; a bare button takes every default.
    const ImportResult r = decoded(world, R"({"source": "Fixture", "bars": [
        {"name": "Empty", "buttons": []},
        {"buttons": [{"text": "show version"}]},
        {"name": "Mixed", "buttons": [{"label": "A"}, 3]}]})");
    EXPECT_EQ(r.source, QStringLiteral("Fixture"));
    ASSERT_EQ(r.bars.size(), 1);
    const CommandBar& bar = r.bars.first();
    EXPECT_EQ(bar.name, QStringLiteral("Imported"));
    EXPECT_TRUE(bar.visible);
    ASSERT_EQ(bar.buttons.size(), 1);
    const BarButton& button = bar.buttons.first();
    EXPECT_EQ(button.label, QStringLiteral("Button"));
    EXPECT_EQ(button.text, QStringLiteral("show version"));
    EXPECT_TRUE(button.appendEnter);
    EXPECT_EQ(button.lineDelayMs, 0);
    EXPECT_TRUE(button.color.isEmpty());
    EXPECT_FALSE(button.commandID);

    // Two reads make new ids.
    const ImportResult again = decoded(world, R"({"bars": [{"buttons": [{"text": "show version"}]}]})");
    ASSERT_EQ(again.bars.size(), 1);
    EXPECT_NE(again.bars.first().id, bar.id);
    EXPECT_NE(again.bars.first().buttons.first().id, button.id);
}

TEST(ImportResultTest, OneBadElementDropsItsListButNotTheOthers)
{
    ImportWorld world;
    const ImportResult r = decoded(world, R"({
        "bars": [{"name": "Good", "buttons": [{"label": "L", "text": "t", "appendEnter": false}]}, "bad"],
        "sessions": [{"name": "r1", "host": "10.0.0.1", "savePassword": true,
                      "id": "11111111-2222-3333-4444-555555555555"}, 7],
        "commands": [{"name": "Show run", "id": "11111111-2222-3333-4444-555555555555"}, null],
        "skipped": [{}, {"name": "x.ini", "reason": "Unknown"}],
        "notes": ["kept", "dropped", 1],
        "cheatSheets": [{}],
        "needPassword": 2})");
    EXPECT_TRUE(r.bars.isEmpty());
    ASSERT_EQ(r.sessions.size(), 1);
    const Session& session = r.sessions.first();
    EXPECT_EQ(session.name, QStringLiteral("r1"));
    EXPECT_EQ(session.host, QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(session.savePassword);
    EXPECT_NE(session.id, QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")));
    EXPECT_EQ(session.themeName, QStringLiteral("Fixture Theme"));
    ASSERT_EQ(r.commands.size(), 1);
    EXPECT_EQ(r.commands.first().name, QStringLiteral("Show run"));
    EXPECT_NE(r.commands.first().id,
              QUuid::fromString(QStringLiteral("11111111-2222-3333-4444-555555555555")));
    EXPECT_EQ(r.skipped,
              (QList<ImportResult::Skipped> {{QStringLiteral("?"), QString()},
                                             {QStringLiteral("x.ini"), QStringLiteral("Unknown")}}));
    EXPECT_TRUE(r.notes.isEmpty());
    EXPECT_EQ(r.cheatSheets, (QList<ImportResult::CheatSheet> {{QStringLiteral("Cheat sheet"), QString()}}));
    EXPECT_EQ(r.needPassword, 2);
}

TEST(ImportResultTest, AnEmptyObjectIsANewSessionAndOddValuesTakeTheirDefaults)
{
    ImportWorld world;
    const ImportResult r = decoded(world, R"({"sessions": [{}], "source": 5, "needPassword": true})");
    ASSERT_EQ(r.sessions.size(), 1);
    Session expected = world.services.newSession;
    expected.id = r.sessions.first().id;
    EXPECT_EQ(r.sessions.first(), expected);
    EXPECT_NE(r.sessions.first().id, world.services.newSession.id);
    EXPECT_TRUE(r.source.isEmpty());
    EXPECT_EQ(r.needPassword, 0);
    EXPECT_EQ(decoded(world, R"({"needPassword": 2.5})").needPassword, 0);
    EXPECT_EQ(decoded(world, R"({"needPassword": "3"})").needPassword, 0);
    EXPECT_EQ(decoded(world, R"({})"), ImportResult());
}

TEST(ImportResultTest, NetBoxDevicesGoToTheScriptWithTheirOptions)
{
    ImportWorld world;
    world.scripts.setImporter(
        QStringLiteral("var VornhelmImport = { netboxJSON: function (devices, options) {"
                       " var o = JSON.parse(options); var d = JSON.parse(devices);"
                       " return JSON.stringify({ source: 'NetBox', notes: [o.base, o.username, "
                       "String(o.activeOnly), d[0].name] }); } };"));
    const ImportResult r
        = importNetBoxDevices(world.services, QStringLiteral("[{\"name\": \"sw1\"}]"),
                              QStringLiteral("https://netbox.lab"), QStringLiteral("ops"), true);
    EXPECT_EQ(r.source, QStringLiteral("NetBox"));
    EXPECT_EQ(r.notes,
              (QStringList {QStringLiteral("https://netbox.lab"), QStringLiteral("ops"),
                            QStringLiteral("true"), QStringLiteral("sw1")}));
}

} // namespace

/*
 * Checks the decoding of a single step and three small text helpers: splitting a wait text into
 * choices, finding the last line of terminal output, and collecting the blanks of a template. A
 * step decodes field by field, so it is refused just when the JSON value is no object. The helpers
 * are tested by tables in which each row is one input and its exact result.
 */
#include "core/model/CommandStep.h"
#include "core/commands/OutputText.h"
#include "core/commands/Templates.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonValue parse(const char* text)
{
    // The text becomes the single element of an array, so values that are no object, such as a
    // plain string, can be tried as well.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return doc.array().at(0);
}

TEST(CommandStep, DecodesEachKeyOnItsOwn)
{
    const auto full = CommandStep::fromJson(parse(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e",
        "wait":"# | $","match":"anywhere","send":"show ver","pressEnter":false,
        "timeoutSeconds":40,"delayMs":250,"extra":1})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    EXPECT_EQ(full->match, CommandStep::Match::anywhere);
    EXPECT_FALSE(full->pressEnter);
    EXPECT_EQ(full->timeoutSeconds, 40);
    EXPECT_EQ(full->delayMs, 250);
    EXPECT_EQ(CommandStep::fromJson(full->toJson()), full);
    // The id is read in either case but written in upper case without braces.
    EXPECT_EQ(full->toJson().value("id").toString(), "0F8FAD5B-D9CB-469F-A165-70867728950E");

    // Wrong types, nulls and unknown match texts fall back field by field.
    const auto bad = CommandStep::fromJson(parse(R"({"id":"nope","wait":3,"match":"LineEnd",
        "send":null,"pressEnter":"no","timeoutSeconds":"40","delayMs":1.5})"));
    ASSERT_TRUE(bad);
    // An id that does not parse is replaced by a usable one, not by the null id.
    EXPECT_FALSE(bad->id.isNull());
    EXPECT_EQ(bad->wait, "");
    EXPECT_EQ(bad->match, CommandStep::Match::lineEnd);
    EXPECT_TRUE(bad->pressEnter);
    // "40" is a text and not a number, so the default of 15 seconds applies.
    EXPECT_EQ(bad->timeoutSeconds, 15);
    EXPECT_EQ(bad->delayMs, 0);
    EXPECT_EQ(bad->toJson().size(), 7);

    EXPECT_FALSE(CommandStep::fromJson(parse("[]")));
    EXPECT_FALSE(CommandStep::fromJson(parse("\"step\"")));
}

TEST(CommandStep, WaitChoices)
{
    // The text is split at each bar, the parts are trimmed and blank ones dropped, while
    // duplicates stay. Trimming covers tabs and Unicode spaces but not newlines, hence "x\n".
    const struct
    {
        const char16_t* wait;
        QStringList choices;
    } cases[] = {
        {u"", {}},
        {u" | |\t", {}},
        {u"#", {"#"}},
        {u" Password: | # |#", {"Password:", "#", "#"}},
        {u"a\u00a0|\u2003b", {"a", "b"}},
        {u"x\n|y", {"x\n", "y"}},
    };
    for (const auto& c : cases) {
        CommandStep step;
        step.wait = QString::fromUtf16(c.wait);
        EXPECT_EQ(step.waitChoices(), c.choices) << step.wait.toStdString();
    }
}

TEST(OutputText, LastOutputLine)
{
    // A carriage return inside the output starts the line over, so "10%\r80%" leaves "80%". At the
    // very end it is ignored, while a final newline leaves an empty last line.
    const struct
    {
        const char* output;
        const char* line;
    } cases[] = {
        {"show version\r\nrouter#", "router#"},
        {"10%\r80%", "80%"},
        {"router#\r", "router#"},
        {"router#\r\n", ""},
        {"", ""},
        {"a\nb\nc", "c"},
        {"x\r\ny\r", "y"},
        {"abc", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lastOutputLine(QString::fromUtf8(c.output)), QString::fromUtf8(c.line)) << c.output;
}

TEST(Templates, BlankNames)
{
    // Names come once each, in order of first use and with case kept. Lower-case host, username
    // and password are left out, but Host is a blank. A name starts with a letter and may hold
    // spaces later on; the two long rows show a limit on its length.
    const struct
    {
        const char* text;
        QStringList names;
    } cases[] = {
        {"configure terminal\ninterface {port}\n description {text}\nend", {"port", "text"}},
        {"show interface {port} | include {port}", {"port"}},
        {"{vlan} {VLAN}", {"vlan", "VLAN"}},
        {"ping {host} as {username} with {password}", {}},
        {"{Host} {USERNAME}", {"Host", "USERNAME"}},
        {"{{port}}", {"port"}},
        {"{1} {-x} {a.b} {port", {}},
        {"{vlan id} {port }", {"vlan id", "port "}},
        {"{ port}", {}},
        {"{aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa}", {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}},
        {"{aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa}", {}},
        {"{r\xc3\xa9seau_2}", {"r\xc3\xa9seau_2"}},
        {"no blanks", {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(templateBlankNames(text), c.names) << c.text;
    }
}

} // namespace

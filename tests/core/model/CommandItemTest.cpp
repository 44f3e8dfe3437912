/*
 * Checks the decoding of commands, the title shown for them, and the import of command files as
 * CSV or JSON. Command decoding is tolerant and replaces a bad field by its default, while the
 * file and export decoders refuse a document of the wrong shape. The title and CSV tests are
 * tables of input and expected result run through one loop. The file tests pass both content and
 * file name, because the name can decide which form is read.
 */
#include "core/model/CommandItem.h"
#include "core/model/CommandExport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonValue parse(const char* text)
{
    // Text that does not parse gives an empty array, and at(0) is then an undefined value instead
    // of a crash.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

TEST(CommandItem, DecodingFallsBackPerField)
{
    const auto empty = CommandItem::fromJson(parse("{}"));
    ASSERT_TRUE(empty);
    CommandItem fresh;
    // A missing id is replaced by a new one on each decoding, so it is copied over before the two
    // commands can be compared.
    fresh.id = empty->id;
    EXPECT_EQ(*empty, fresh);
    EXPECT_EQ(empty->group, "General");
    EXPECT_TRUE(empty->appendEnter);
    EXPECT_NE(CommandItem::fromJson(parse("{}"))->id, empty->id);

    // Null, a text for a flag and a text for a number fall back to the defaults. A negative delay
    // has the right type and is kept as it is.
    const auto odd = CommandItem::fromJson(
        parse(R"({"group":null,"appendEnter":"yes","lineDelayMs":-5,"charDelayMs":"3","name":7})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->group, "General");
    EXPECT_TRUE(odd->appendEnter);
    EXPECT_EQ(odd->lineDelayMs, -5);
    EXPECT_EQ(odd->charDelayMs, 0);
    EXPECT_EQ(odd->name, "");
    // An empty group is a valid text and is not replaced by "General".
    EXPECT_EQ(CommandItem::fromJson(parse(R"({"group":""})"))->group, "");

    // One step that is not an object empties the list; a step with bad keys is still a step.
    EXPECT_TRUE(CommandItem::fromJson(parse(R"({"steps":[{"send":"a"},3]})"))->steps.isEmpty());
    EXPECT_EQ(CommandItem::fromJson(parse(R"({"steps":[{"send":"a"},{"wait":false}]})"))->steps.size(), 2);
    EXPECT_TRUE(CommandItem::fromJson(parse(R"({"steps":{}})"))->steps.isEmpty());

    EXPECT_FALSE(CommandItem::fromJson(parse("[]")));
    EXPECT_FALSE(CommandItem::fromJson(parse("null")));
}

TEST(CommandItem, EncodingRoundTripsAllTenKeys)
{
    CommandItem c;
    c.name = "Deploy";
    c.group = "Lab/Core";
    c.text = "line 1\nline 2";
    c.appendEnter = false;
    c.lineDelayMs = 100;
    c.charDelayMs = 5;
    c.inButtonBar = true;
    c.useSteps = true;
    c.steps = {CommandStep {}, CommandStep {}};
    c.steps[0].wait = "#";
    const QJsonObject o = c.toJson();
    EXPECT_EQ(o.size(), 10);
    EXPECT_EQ(CommandItem::fromJson(o), c);
    // Equal commands must hash alike, or a hashed container would not find them again.
    EXPECT_EQ(qHash(*CommandItem::fromJson(o)), qHash(c));
    CommandItem other = c;
    // Equality reaches into the steps: a changed delay in the second one is enough.
    other.steps[1].delayMs = 1;
    EXPECT_NE(other, c);
}

TEST(CommandItem, Title)
{
    auto step = [](const char* send) {
        CommandStep s;
        s.send = QString::fromUtf8(send);
        return s;
    };
    // A name that is not blank wins, with spaces trimmed but a newline kept. Otherwise the first
    // line of the text that is not blank is used, as "show run" is. With useSteps set and steps
    // present, the first send that is not empty decides, even if it is blank: "   " followed by
    // "conf t" ends in "(empty command)". An empty step list falls back to the text.
    const struct
    {
        const char* name;
        const char* text;
        bool useSteps;
        QList<CommandStep> steps;
        const char* title;
    } cases[] = {
        {" Backup ", "x", false, {}, "Backup"},
        {"  ", "\n\n  show run  \nnext", false, {}, "show run"},
        {"\t\xc2\xa0", "\r\n\t\r\x0b\x0c\xe2\x80\xa8 first", false, {}, "first"},
        {"", "", false, {}, "(empty command)"},
        {"", "  \n \t", false, {}, "(empty command)"},
        {"", "typed text", true, {step(""), step("  conf t ")}, "conf t"},
        {"", "typed text", true, {step("   "), step("conf t")}, "(empty command)"},
        {"", "typed text", true, {step(""), step("")}, "(empty command)"},
        {"", "typed text", true, {}, "typed text"},
        {"", "typed text", false, {step("ignored")}, "typed text"},
        {"\nname", "x", false, {}, "\nname"},
    };
    for (const auto& c : cases) {
        CommandItem command;
        command.name = QString::fromUtf8(c.name);
        command.text = QString::fromUtf8(c.text);
        command.useSteps = c.useSteps;
        command.steps = c.steps;
        EXPECT_EQ(command.title(), QString::fromUtf8(c.title)) << c.name << "|" << c.text;
    }
}

TEST(CommandCSV, Cells)
{
    using Rows = QList<QStringList>;
    // A first row whose first cell is "name" in any case is a header, but " name" is data. Rows
    // without a third cell or with an empty one are skipped, and extra cells are dropped. An empty
    // name is taken from the text, cut to 30 characters. A quote may open in the middle of a cell,
    // so ab"c,d"e gives abc,de, and an unclosed one runs to the end. A lone carriage return
    // vanishes in a plain cell but stays after a closing quote.
    const struct
    {
        const char* csv;
        Rows commands; // name, group, text
    } cases[] = {
        {"Name,Group,Text\nping,Net,ping 1.1.1.1\n", {{"ping", "Net", "ping 1.1.1.1"}}},
        {"NAME,g,t\n", {}},
        {" name,g,t\n", {{" name", "g", "t"}}},
        {"a,b,\"x, y\nz \"\"q\"\"\"\n", {{"a", "b", "x, y\nz \"q\""}}},
        {"a,b\nc,d,\n,g,uptime\n", {{"uptime", "g", "uptime"}}},
        {",g,0123456789012345678901234567890123456789",
         {{"012345678901234567890123456789", "g", "0123456789012345678901234567890123456789"}}},
        {"a,b,c\r\nd,e,f\r\n", {{"a", "b", "c"}, {"d", "e", "f"}}},
        {"a,b\r,c\rd\n", {{"a", "b", "cd"}}},
        {"x,y,ab\"c,d\"e\n", {{"x", "y", "abc,de"}}},
        {"x,y,\"open, never closed\nmore", {{"x", "y", "open, never closed\nmore"}}},
        {"x,y,\"ends with quote\"", {{"x", "y", "ends with quote"}}},
        {"x,y,\"q\"\rz\n", {{"x", "y", "q\rz"}}},
        {"x,y,\"q\"\r\nn,g,t", {{"x", "y", "q"}, {"n", "g", "t"}}},
        {"x , y , z ,extra\n", {{"x ", " y ", " z "}}},
        {"", {}},
        {"\n\n", {}},
    };
    for (const auto& c : cases) {
        const QList<CommandItem> commands = parseCommandCSV(QString::fromUtf8(c.csv));
        Rows got;
        for (const CommandItem& command : commands) {
            got.append({command.name, command.group, command.text});
            EXPECT_TRUE(command.appendEnter);
            EXPECT_FALSE(command.useSteps);
        }
        // Comparing the whole list also catches rows that should have been skipped and a wrong
        // order.
        EXPECT_EQ(got, c.commands) << c.csv;
    }
}

TEST(CommandCSV, QuoteWithCombiningMarkIsNotAQuote)
{
    // U+0301 joins the quote into one character, which is then ordinary text.
    const auto commands = parseCommandCSV(QString::fromUtf8("a,b,\"\xcc\x81x,y\n"));
    ASSERT_EQ(commands.size(), 1);
    // The comma therefore ends the cell, and y becomes a fourth cell that is dropped. A real quote
    // would have kept "x,y" together.
    EXPECT_EQ(commands[0].text, QString::fromUtf8("\"\xcc\x81x"));
}

TEST(CommandFile, ReadsEachFormAndExplainsTheRest)
{
    CommandExport document;
    document.groups = {"Lab", "Lab/Core"};
    document.commands = {CommandItem {}};
    document.commands[0].text = "show clock";
    const QByteArray exported = QJsonDocument(document.toJson()).toJson();
    EXPECT_EQ(document.toJson().keys(), (QStringList {"commands", "groups"}));

    auto read = readCommandFile(exported, "backup.json");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->groups, document.groups);
    EXPECT_EQ(read->commands, document.commands);

    // A bare list of commands is read as well, whatever the extension, and it brings no groups.
    read = readCommandFile(R"([{"text":"a"},{"name":"b"}])", "list");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->groups.isEmpty());
    ASSERT_EQ(read->commands.size(), 2);
    EXPECT_EQ(read->commands[1].text, "");

    // An export lacking "commands" is no export; as an object it is no list either.
    read = readCommandFile(R"({"groups":["a"]})", "x.json");
    ASSERT_FALSE(read);
    EXPECT_FALSE(read.error().message.isEmpty());

    // One element that is no object refuses the whole file, unlike a bad step, which just empties
    // the steps of its command.
    EXPECT_FALSE(readCommandFile(R"([{"text":"a"},3])", "x.json"));
    // The same kind of content is read as CSV under a .csv name; under .txt it has to be JSON and
    // fails.
    EXPECT_FALSE(readCommandFile("name,group,text\na,b,c\n", "commands.txt"));
    EXPECT_FALSE(readCommandFile("", "commands.json"));

    // CSV by extension in any case; invalid UTF-8 is repaired, not refused.
    read = readCommandFile("n,g,caf\xff\xfe\n", "Commands.CSV");
    ASSERT_TRUE(read);
    ASSERT_EQ(read->commands.size(), 1);
    // Each of the two invalid bytes becomes one replacement character, U+FFFD.
    EXPECT_EQ(read->commands[0].text, QString::fromUtf8("caf\xef\xbf\xbd\xef\xbf\xbd"));
}

TEST(CommandFile, ExportWithACommandLackingTextDecodes)
{
    const auto e = CommandExport::fromJson(parse(R"({"groups":[],"commands":[{"name":"x"}]})"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->commands.at(0).text, "");
    // The export itself is strict about its groups: a number among them or a missing key refuses
    // it, though its commands may lack fields.
    EXPECT_FALSE(CommandExport::fromJson(parse(R"({"groups":[1],"commands":[]})")));
    EXPECT_FALSE(CommandExport::fromJson(parse(R"({"commands":[]})")));
}

} // namespace

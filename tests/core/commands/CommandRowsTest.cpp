/*
 * Checks the texts and symbols shown for a command in a row and in its preview, as pure functions
 * of the command. Small builders make text and steps commands, and tables or single calls compare
 * the derived values with exact strings. Steps mode changes the result only when there are steps;
 * the text kept beside them still feeds the line count.
 */
#include "core/commands/CommandRows.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace commandrows;

CommandStep step(const QString& wait, const QString& send, bool pressEnter = true)
{
    CommandStep s;
    s.wait = wait;
    s.send = send;
    s.pressEnter = pressEnter;
    return s;
}

// The mode is steps even for an empty list, which lets a case show the fallback to text.
CommandItem stepsCommand(QList<CommandStep> steps, const QString& text = {})
{
    CommandItem c;
    c.name = QStringLiteral("login");
    c.text = text;
    c.useSteps = true;
    c.steps = std::move(steps);
    return c;
}

CommandItem textCommand(const QString& name, const QString& text)
{
    CommandItem c;
    c.name = name;
    c.text = text;
    return c;
}

TEST(CommandRowsTest, RowFacts)
{
    struct Case
    {
        const char* name;
        CommandItem command;
        QString symbol;
        int lines;
        bool blankName;
        QStringList badge;
    };
    // Lines are the line feeds plus one, so "a\n" has 2 and an empty text has 1. In the steps case
    // the 2 comes from "x {port}\ny", not from its three steps. Badge names keep the order of
    // first use: port, vlan, with the second {port} and the built-in {host} dropped.
    const std::vector<Case> cases {
        {"one line", textCommand("ver", "show version"), "chevron.right", 1, false, {}},
        {"empty text", textCommand("nothing", ""), "chevron.right", 1, false, {}},
        {"two lines", textCommand("two", "a\nb"), "text.alignleft", 2, false, {}},
        {"only line feed at the end", textCommand("end", "a\n"), "text.alignleft", 2, false, {}},
        {"blank name: title from content", textCommand(" \t", "show run"), "chevron.right", 1, true, {}},
        {"blanks named once, built-ins left out",
         textCommand("vlan", "interface {port}\nswitchport access vlan {vlan} {port} {host}"),
         "text.alignleft", 2, false, QStringList {"port", "vlan"}},
        {"steps: no badge, lines still counted",
         stepsCommand({step("", "a"), step("", "b"), step("", "c")}, "x {port}\ny"),
         "list.number",
         2,
         false,
         {}},
        {"steps mode without steps looks like text", stepsCommand({}, "conf t {port}"), "chevron.right", 1,
         false, QStringList {"port"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kindSymbol(commandKind(c.command)), c.symbol) << c.name;
        EXPECT_EQ(lineCount(c.command), c.lines) << c.name;
        EXPECT_EQ(hasBlankName(c.command), c.blankName) << c.name;
        EXPECT_EQ(badgeBlankNames(c.command), c.badge) << c.name;
    }
    // The title taken from the text loses the blanks and line breaks around it.
    EXPECT_EQ(textCommand(" ", "\n  show run\n").title(), "show run");

    EXPECT_EQ(templateBadgeHelp({"port", "vlan"}), "Asks for port, vlan when you run it");
    EXPECT_EQ(templateBadgeHelp({"port"}), "Asks for port when you run it");
    EXPECT_EQ(groupCountHelp(1), "1 command in this group and its subgroups");
    EXPECT_EQ(groupCountHelp(0), "0 commands in this group and its subgroups");
    EXPECT_EQ(groupCountHelp(12), "12 commands in this group and its subgroups");
    EXPECT_EQ(matchCountTitle(1), "1 match");
    EXPECT_EQ(matchCountTitle(600), "600 matches");
}

TEST(CommandRowsTest, PreviewBodyAndFacts)
{
    CommandItem text = textCommand("cfg", "conf t\n  int g0/1\n");
    EXPECT_EQ(previewBody(text), "conf t\n  int g0/1\n");
    // Only a text of no length is called empty; three spaces are shown as they are.
    EXPECT_EQ(previewBody(textCommand("e", "")), "(empty)");
    EXPECT_EQ(previewBody(textCommand("b", "   ")), "   ");

    // The steps cover the forms of a preview line: a wait is trimmed, an empty wait leaves out its
    // part and the arrow, and an empty send shows the Enter sign, or "(nothing)" when Enter is off
    // too.
    const CommandItem steps = stepsCommand({step(" # | > ", "show ver"), step("", "", true),
                                            step("", "", false), step("Password:", "{password}")});
    EXPECT_EQ(previewBody(steps),
              QStringLiteral("1. wait # | > \u2192 show ver\n2. \u23CE\n3. (nothing)\n"
                             "4. wait Password: \u2192 {password}"));

    using Facts = QList<PreviewFact>;
    // A fresh command presses Enter, and no delay is listed until one is set. The second argument
    // tells whether the command is on a button bar.
    EXPECT_EQ(previewFacts(text, false), (Facts {{"return", "Presses Enter"}}));
    text.appendEnter = false;
    text.lineDelayMs = 250;
    EXPECT_EQ(previewFacts(text, true),
              (Facts {{"return", "No Enter after last line"},
                      {"timer", "250 ms between lines"},
                      {"pin.fill", "On a button bar"}}));
    // With steps, the single fact about them takes the place of the Enter fact.
    EXPECT_EQ(previewFacts(stepsCommand({step("", "x")}), false),
              (Facts {{"list.number", QStringLiteral("1 steps \u00B7 waits for prompts")}}));
    EXPECT_EQ(previewFacts(steps, false).first().text, QStringLiteral("4 steps \u00B7 waits for prompts"));

    EXPECT_EQ(groupPathText("Cisco/Switching/Lab"), QStringLiteral("Cisco \u25B8 Switching \u25B8 Lab"));
}

} // namespace

/*
 * Covers the rules behind the button bars: which bars a window shows, how dropped text moves
 * buttons or links commands, and how titles, tooltips, copies and menus are derived. The fixture
 * works on the bars and command library of one test application model and starts without bars. The
 * drop test compares bars as short text, in memory with layout() and on disk with storedLayout(),
 * so a step can be checked for content, order and saving at once.
 */
#include "core/bars/BarRules.h"

#include "core/model/DataStores.h"
#include "core/model/JsonRead.h"

#include "CommandItems.h"
#include "TestAppModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Makes a button with no linked command whose text is the label in lower case, such as "Ping" with
// "ping".
BarButton labelled(const QString& label)
{
    BarButton b;
    b.label = label;
    b.text = label.toLower();
    return b;
}

class BarRulesTest : public ::testing::Test
{
protected:
    // Has to stay ahead of the two references below, which are bound to parts of its model during
    // construction.
    TestAppModel app;
    ButtonBars& bars = app.model->buttonBars();
    CommandLibrary& library = app.model->commandLibrary();

    // Clears whatever bars the model starts with, so the expected layouts list just those a test
    // adds.
    void SetUp() override { bars.setBars({}); }

    // "Bar: label label…" per bar; a linked button without a label shows its command's name in [].
    QString layout() const
    {
        QStringList rows;
        for (const CommandBar& bar : bars.bars()) {
            QString row = bar.name + ":";
            for (const BarButton& b : bar.buttons) {
                const auto linked = bars::linkedCommand(b, library.commands());
                // The name appears in brackets only for a linked button without a label. If the
                // command is gone too, nothing but the space remains.
                row += " " + (b.label.isEmpty() && linked ? "[" + linked->name + "]" : b.label);
            }
            rows.append(row);
        }
        return rows.join(" | ");
    }
    // The bars as "button-bars.json" holds them, in the same form.
    QString storedLayout() const
    {
        QFile file(app.dir.filePath("data/button-bars.json"));
        // The texts for a missing or unreadable file look like no layout, so a comparison with
        // layout() fails and shows which it was.
        if (!file.open(QIODevice::ReadOnly))
            return "(no file)";
        const auto stored
            = json::list<CommandBar>(QJsonDocument::fromJson(file.readAll()).array(),
                                     [](const QJsonValue& v) { return CommandBar::fromJson(v); });
        if (!stored)
            return "(unreadable)";
        QStringList rows;
        for (const CommandBar& bar : *stored) {
            QString row = bar.name + ":";
            for (const BarButton& b : bar.buttons) {
                // Command names come from the library in memory, so this compares the bars on disk
                // and not the stored commands.
                const auto linked = bars::linkedCommand(b, library.commands());
                row += " " + (b.label.isEmpty() && linked ? "[" + linked->name + "]" : b.label);
            }
            rows.append(row);
        }
        return rows.join(" | ");
    }
};

TEST_F(BarRulesTest, ChoosesTheBarsAWindowShows)
{
    const QUuid main = bars.addBar("Main", true);
    const QUuid hidden = bars.addBar("Cisco", false);
    bars.addBar("Linux", true);
    const auto names = [](const QList<CommandBar>& shown) {
        QStringList list;
        for (const CommandBar& b : shown)
            list.append(b.name);
        return list.join(",");
    };
    Session saved = app.make("core-sw1");
    Session plain = app.make("edge-r1");
    const QList<Session> library {saved, plain};

    EXPECT_EQ(names(bars::barsToShow(bars.bars(), library, nullptr)), "Main,Linux") << "no tab";
    EXPECT_EQ(names(bars::barsToShow(bars.bars(), library, &plain)), "Main,Linux")
        << "a session without a bar";

    // The changed copy goes in as the saved session, while the tab passes the unchanged one. Both
    // have the same id, and the saved choice is the one that counts.
    Session asksHidden = saved;
    asksHidden.buttonBarID = hidden;
    EXPECT_EQ(names(bars::barsToShow(bars.bars(), {asksHidden}, &saved)), "Cisco")
        << "the saved session's choice counts, hidden or not";

    Session asksGone = saved;
    // An id that matches no bar is treated as no choice, so the visible bars are shown.
    asksGone.buttonBarID = QUuid::createUuid();
    EXPECT_EQ(names(bars::barsToShow(bars.bars(), {asksGone}, &asksGone)), "Main,Linux") << "a deleted bar";

    // The saved session has no bar, the tab's own copy still names one.
    Session tabCopy = saved;
    // Main alone is expected, without Linux: a session's choice replaces the set of visible bars
    // and is not added to it.
    tabCopy.buttonBarID = main;
    EXPECT_EQ(names(bars::barsToShow(bars.bars(), library, &tabCopy)), "Main");
    // A quick connection (no saved session) with a bar of its own.
    Session quick = app.make("quick");
    quick.buttonBarID = hidden;
    EXPECT_EQ(names(bars::barsToShow(bars.bars(), library, &quick)), "Cisco");

    bars.setBars({});
    EXPECT_TRUE(bars::barsToShow(bars.bars(), library, nullptr).isEmpty());
}

TEST_F(BarRulesTest, ReadsOnlyExactDragItems)
{
    const QUuid id = QUuid::createUuid();
    const QString upper = json::uuidText(id);
    struct Case
    {
        QString text;
        std::optional<bars::DropItem::Kind> kind;
    };
    // The prefix must match in case and position, while the id may be in either case. The id has
    // to be exactly 36 characters in the plain dashed form, so 35, 37 and the braced form, which
    // QUuid itself would read, are refused. The last row puts a "g" where a hex digit belongs.
    const Case cases[] = {
        {"barbtn:" + upper, bars::DropItem::Kind::button},
        {"c:" + upper, bars::DropItem::Kind::command},
        {"c:" + upper.toLower(), bars::DropItem::Kind::command},
        {"g:Cisco", std::nullopt},
        {"junk", std::nullopt},
        {"", std::nullopt},
        {"c:" + upper.left(35), std::nullopt},
        {"c:" + upper + "0", std::nullopt},
        {"c:{" + upper + "}", std::nullopt},
        {"C:" + upper, std::nullopt},
        {"BARBTN:" + upper, std::nullopt},
        {" c:" + upper, std::nullopt},
        {"c:" + QString(upper).replace('-', 'x'), std::nullopt},
        {"c:" + QString(upper).replace(0, 1, "g"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto item = bars::parseDropItem(c.text);
        EXPECT_EQ(item.has_value(), c.kind.has_value()) << c.text.toStdString();
        // Guards the reads of both optionals; a mismatch between them has already been reported
        // above.
        if (item && c.kind) {
            EXPECT_EQ(item->kind, *c.kind) << c.text.toStdString();
            EXPECT_EQ(item->id, id) << c.text.toStdString();
        }
    }
    // Text written for a dragged button has the form that the first case reads back.
    EXPECT_EQ(bars::buttonDragText(id), "barbtn:" + upper);
}

TEST_F(BarRulesTest, DropsMoveButtonsAndLinkCommands)
{
    const CommandItem ping = command("Ping", "Net", "ping 10.0.0.1");
    const CommandItem trace = command("Trace", "Net", "traceroute 10.0.0.1");
    const CommandItem arp = command("Arp", "Net", "show arp");
    library.setCommands({ping, trace, arp});
    const QUuid x = bars.addBar("X", true);
    const QUuid y = bars.addBar("Y", true);
    const BarButton a = labelled("A"), b = labelled("B"), c = labelled("C");
    bars.putButton(a, x);
    bars.putButton(b, x);
    bars.putButton(c, y);
    const auto drag = [](const QString& prefix, const QUuid& id) { return prefix + json::uuidText(id); };
    // Without a "before" button the drop lands at the end of the bar; with one it lands in front
    // of that button.
    const auto drop
        = [&](const QStringList& texts, const QUuid& bar, std::optional<QUuid> before = std::nullopt) {
              return bars::handleBarDrop(texts, bar, before, bars, library);
          };

    // The result tells whether the drop was understood, not whether anything changed, so dropping
    // a button on itself gives true with the same order.
    EXPECT_TRUE(drop({drag("barbtn:", a.id)}, x, a.id)) << "a chip on itself";
    EXPECT_EQ(layout(), "X: A B | Y: C");
    EXPECT_TRUE(drop({drag("barbtn:", c.id)}, x)) << "from another bar, on the row";
    EXPECT_EQ(layout(), "X: A B C | Y:");
    EXPECT_TRUE(drop({drag("barbtn:", c.id)}, x, a.id)) << "onto a chip";
    EXPECT_EQ(layout(), "X: C A B | Y:");
    EXPECT_TRUE(drop({drag("barbtn:", QUuid::createUuid())}, x)) << "no such button, still acted on";

    EXPECT_TRUE(drop({drag("c:", ping.id)}, y)) << "a command onto an empty bar";
    EXPECT_EQ(layout(), "X: C A B | Y: [Ping]");
    EXPECT_TRUE(drop({drag("c:", ping.id)}, y)) << "already on the bar";
    // The rule against linking a command twice holds per bar: Y already links Ping, yet X still
    // gets its own button, placed between C and A.
    EXPECT_TRUE(drop({drag("c:", ping.id)}, x, a.id)) << "another bar may link it too, in front of A";
    EXPECT_EQ(layout(), "X: C [Ping] A B | Y: [Ping]");
    // The command is already on X, so the request to put it in front of C is ignored and the
    // existing button keeps its place.
    EXPECT_TRUE(drop({drag("c:", ping.id)}, x, c.id)) << "already there: nothing moves";
    EXPECT_EQ(layout(), "X: C [Ping] A B | Y: [Ping]");

    // Several items, as separate texts or as one text of lines, keep their order.
    EXPECT_TRUE(drop({drag("c:", trace.id), drag("c:", arp.id)}, y));
    EXPECT_EQ(layout(), "X: C [Ping] A B | Y: [Ping] [Trace] [Arp]");
    // Puts A and B at the end of Y, so the next drop has to bring two buttons over from another
    // bar.
    bars.putButton(a, y);
    bars.putButton(b, y);
    // One text holds two lines, the first ending in CR LF and the second in LF. B comes before A
    // in the text, and that order is kept in front of C, although A stands before B on Y.
    EXPECT_TRUE(drop({drag("barbtn:", b.id) + "\r\n" + drag("barbtn:", a.id) + "\n"}, x, c.id));
    EXPECT_EQ(layout(), "X: B A C [Ping] | Y: [Ping] [Trace] [Arp]");

    // Lower-case ids are read; the rest is refused and changes nothing.
    EXPECT_TRUE(drop({"barbtn:" + json::uuidText(a.id).toLower()}, y));
    EXPECT_EQ(layout(), "X: B C [Ping] | Y: [Ping] [Trace] [Arp] A");
    const QString before = layout();
    EXPECT_FALSE(drop({}, x));
    EXPECT_FALSE(drop({"g:Cisco", "junk", "c:" + json::uuidText(ping.id).left(35)}, x));
    // An unknown command is refused because there is nothing to link, while an unknown button was
    // still accepted above.
    EXPECT_FALSE(drop({drag("c:", QUuid::createUuid())}, x)) << "a command that no longer exists";
    EXPECT_EQ(layout(), before);
    EXPECT_EQ(storedLayout(), layout()) << "button-bars.json holds each change";
}

TEST_F(BarRulesTest, TitlesTooltipsAndCopies)
{
    CommandItem named = command("Show run", "Cisco", "show running-config");
    // The name is blank and the text starts with an empty line, so a title has to come from the
    // first line with content, trimmed to "show version".
    CommandItem unnamed = command("  ", "Cisco", "\n  show version  \nshow clock");
    struct Case
    {
        const char* label;
        const char* text;
        std::optional<CommandItem> linked;
        const char* title;
        bool fromText;
    };
    // A title is the trimmed label if there is one, then the linked command's name, then the first
    // line with content, then "(empty command)". With a linked command, that line is taken from
    // the command and not from the button, so the last row gives "show version" and not "own
    // text". The flag is false just when a label or a name was used.
    const Case cases[] = {
        {"Ping", "ping x", std::nullopt, "Ping", false},
        {"  \tPing ", "ping x", named, "Ping", false},
        {"   ", "ping x", std::nullopt, "ping x", true},
        {"", "", std::nullopt, "(empty command)", true},
        {"", " \n\t\n", std::nullopt, "(empty command)", true},
        {"", "own text", named, "Show run", false},
        {"", "own text", unnamed, "show version", true},
    };
    for (const Case& c : cases) {
        BarButton button;
        button.label = c.label;
        button.text = c.text;
        const bars::ChipTitle title = bars::chipTitle(button, c.linked);
        EXPECT_EQ(title.text, c.title) << c.label << "|" << c.text;
        EXPECT_EQ(title.fromText, c.fromText) << c.label << "|" << c.text;
    }

    BarButton linked;
    linked.text = "own text";
    linked.commandID = named.id;
    // While the link holds, the tooltip shows the command's name and text, and the button's own
    // text does not appear.
    EXPECT_EQ(bars::chipTooltip(linked, named),
              "Show run\nshow running-config\n(linked to command “Show run”)\n\n"
              "Click to send · drag to reorder · right-click for more");
    // The linked command is gone: its own text and no line about a link.
    EXPECT_FALSE(bars::linkedCommand(linked, {}));
    // The text appears twice because it serves first as the title and then as the content to send.
    EXPECT_EQ(bars::chipTooltip(linked, std::nullopt),
              "own text\nown text\n\nClick to send · drag to reorder · right-click for more");

    const BarButton ping = labelled("Ping");
    const BarButton copy = bars::duplicateButton(ping);
    EXPECT_EQ(copy.label, "Ping copy");
    // The copy needs an id of its own, since drops find buttons by id.
    EXPECT_NE(copy.id, ping.id);
    EXPECT_EQ(copy.text, ping.text);
    // An empty label stays empty and gets no " copy", so the title can still come from the text.
    EXPECT_EQ(bars::duplicateButton(BarButton {}).label, "");

    EXPECT_EQ(bars::barColorNames().size(), 10);
    EXPECT_EQ(bars::colorLabel(""), "Plain");
    EXPECT_EQ(bars::colorLabel("purple"), "Purple");
}

TEST_F(BarRulesTest, GroupsSavedCommandsForTheLinkMenu)
{
    // " Core / Show " is the same group as "Core/Show" once the spaces around its parts are
    // trimmed, so Run joins Brief. Loose has no group and is left out.
    library.setCommands({command("Brief", "Core/Show", "show ip int brief"), command("Loose", "", "x"),
                         command("Uptime", "Linux", "uptime"), command("Run", " Core / Show ", "show run")});
    // A saved group without commands gets no entry in the menu.
    library.setSavedGroupPaths({"Empty"});
    QStringList seen;
    for (const bars::CommandMenuGroup& group : bars::savedCommandMenu(library)) {
        QStringList titles;
        for (const CommandItem& c : group.commands)
            titles.append(c.title());
        seen.append(group.title + ": " + titles.join(","));
    }
    EXPECT_EQ(seen, QStringList({"Core ▸ Show: Brief,Run", "Linux: Uptime"}));
}

TEST_F(BarRulesTest, MovesBarsWithinAllBarsHiddenOnesIncluded)
{
    const QUuid hidden = bars.addBar("Hidden", false);
    const QUuid first = bars.addBar("First shown", true);
    const QUuid last = bars.addBar("Last", true);
    // Positions count in the full list, here Hidden, First shown, Last. A step of -1 is toward the
    // front, so it is impossible for the first bar, as +1 is for the last.
    EXPECT_FALSE(bars::canMoveBar(bars.bars(), hidden, -1));
    EXPECT_TRUE(bars::canMoveBar(bars.bars(), hidden, 1));
    EXPECT_TRUE(bars::canMoveBar(bars.bars(), first, -1)) << "hidden bars ahead of it count";
    EXPECT_FALSE(bars::canMoveBar(bars.bars(), last, 1));
    // An id that belongs to no bar cannot be moved.
    EXPECT_FALSE(bars::canMoveBar(bars.bars(), QUuid::createUuid(), -1));
}

} // namespace

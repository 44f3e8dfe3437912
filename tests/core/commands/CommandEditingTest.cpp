/*
 * Checks the rules behind the command editor on plain values: when saving is allowed, what a save
 * stores, and how the list of steps is edited. The helpers build a command in text mode or steps
 * mode, and the tests pass it straight to the functions, so no state is shared between them. A
 * command can hold text and steps at once; the mode decides which of the two is judged, while the
 * other must survive a save untouched.
 */
#include "core/commands/CommandEditing.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace commandediting;

CommandStep step(const QString& wait, const QString& send)
{
    CommandStep s;
    s.wait = wait;
    s.send = send;
    return s;
}

// Steps may be given while useSteps stays false; such a command holds steps that its mode hides.
CommandItem command(const QString& name, const QString& text, bool useSteps = false,
                    QList<CommandStep> steps = {})
{
    CommandItem c;
    c.name = name;
    c.text = text;
    c.useSteps = useSteps;
    c.steps = std::move(steps);
    return c;
}

} // namespace

TEST(CommandEditing, SaveIsEnabledByWhatTheModeSends)
{
    struct Case
    {
        const char* label;
        CommandItem command;
        bool enabled;
    };
    const Case cases[] = {
        {"name only, text mode", command("Backup", ""), true},
        {"text only", command("", "show ver"), true},
        {"blank name, text of line breaks", command(" \u00A0\t", "\n \r\n"), false},
        {"steps mode without steps, whatever the name", command("Backup", "show ver", true), false},
        {"steps mode with a step", command("", "", true, {step("#", "")}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canSave(c.command), c.enabled) << c.label;
}

TEST(CommandEditing, SaveChecksOnlyWhatTheModeSendsAndNormalisesTheGroup)
{
    // Text mode: the text alone.
    EXPECT_FALSE(preparedForSave(command("", "interface { }")));
    // Braces with nothing but blanks or line breaks between them refuse the save; a named blank
    // such as {port} passes.
    EXPECT_FALSE(preparedForSave(command("", "vlan {}")));
    EXPECT_FALSE(preparedForSave(command("", "a {\n}")));
    EXPECT_TRUE(preparedForSave(command("", "interface {port}", false, {step("#", "{}")})));
    // Steps mode: every step's text, not the hidden text.
    EXPECT_TRUE(preparedForSave(command("", "interface { }", true, {step("#", "enable")})));
    // One bad step is enough to refuse, even after a good one.
    EXPECT_FALSE(preparedForSave(command("", "", true, {step("#", "enable"), step("#", "vlan { }")})));
    EXPECT_EQ(textsToCheck(command("", "t", true, {step("#", "a"), step("", "b")})),
              (QStringList {"a", "b"}));

    // The path is split at the slashes, its parts are trimmed and empty ones dropped: " Cisco / /
    // Switching " leaves Cisco and Switching. With no part left, General is stored.
    const std::pair<const char*, const char*> groups[] = {{" Cisco / / Switching ", "Cisco/Switching"},
                                                          {"", "General"},
                                                          {"/", "General"},
                                                          {" / ", "General"},
                                                          {"Linux", "Linux"}};
    for (const auto& [typed, stored] : groups) {
        CommandItem c = command("n", "");
        c.group = QString::fromUtf8(typed);
        const auto saved = preparedForSave(c);
        ASSERT_TRUE(saved) << typed;
        EXPECT_EQ(saved->group, QString::fromUtf8(stored)) << typed;
    }
    // Text and steps are both kept, whichever mode is saved.
    CommandItem both = command("n", "show run", true, {step("#", "enable")});
    EXPECT_EQ(preparedForSave(both)->text, "show run");
    both.useSteps = false;
    EXPECT_EQ(preparedForSave(both)->steps, both.steps);
}

TEST(CommandEditing, StepsAreAddedMovedAndRemoved)
{
    QList<CommandStep> steps;
    addStep(steps);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].wait, "#");
    EXPECT_EQ(steps[0].send, "");
    EXPECT_TRUE(steps[0].pressEnter);
    EXPECT_EQ(steps[0].match, CommandStep::Match::lineEnd);
    EXPECT_EQ(steps[0].timeoutSeconds, 15);
    EXPECT_EQ(steps[0].delayMs, 0);
    // A new step takes over the wait of the step before it; "#" is only the start for an empty
    // list.
    steps[0].wait = "Password:";
    addStep(steps);
    EXPECT_EQ(steps[1].wait, "Password:");
    EXPECT_NE(steps[1].id, steps[0].id);

    steps = {step("#", "a"), step("#", "b"), step("#", "c")};
    // The last argument is the offset: a b c becomes b a c, then b c a.
    EXPECT_TRUE(moveStep(steps, 1, -1));
    EXPECT_EQ(steps[0].send, "b");
    EXPECT_EQ(steps[1].send, "a");
    EXPECT_TRUE(moveStep(steps, 1, 1));
    EXPECT_EQ(steps[2].send, "a");
    EXPECT_FALSE(moveStep(steps, 0, -1));
    EXPECT_FALSE(moveStep(steps, 2, 1));
    removeStep(steps, 0);
    // Two steps are left here, so position 5 is outside the list and must be ignored.
    removeStep(steps, 5);
    EXPECT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].send, "c");

    using Item = StepMenuItem;
    EXPECT_EQ(stepMenuItems(0, 3), (QList<Item> {Item::moveDown, Item::remove}));
    EXPECT_EQ(stepMenuItems(1, 3), (QList<Item> {Item::moveUp, Item::moveDown, Item::remove}));
    EXPECT_EQ(stepMenuItems(2, 3), (QList<Item> {Item::moveUp, Item::remove}));
    EXPECT_EQ(stepMenuItems(0, 1), (QList<Item> {Item::remove}));
}

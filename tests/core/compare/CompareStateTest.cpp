#include "FixtureScriptSource.h"

#include "core/compare/CompareState.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Which = CompareState::Which;

DiffRow row(qint64 id, const QString& type)
{
    DiffRow r;
    r.id = id;
    r.type = type;
    return r;
}

// Rows same, add, same, chg, del; every call counted.
struct Counting
{
    int calls = 0;
    QList<bool> noise;
    CompareState::Runner runner()
    {
        return [this](const QString&, const QString&, bool ignoreNoise) -> std::optional<ConfigDiffResult> {
            ++calls;
            noise << ignoreNoise;
            ConfigDiffResult result;
            result.rows = {row(0, "same"), row(1, "add"), row(2, "same"), row(3, "chg"), row(4, "del")};
            result.added = result.removed = result.changed = 1;
            return result;
        };
    }
};

// lastOutput answers the text after "LISTING:", or nothing.
FixtureScriptSource scripts()
{
    FixtureScriptSource s;
    s.set(QStringLiteral("configdiff"),
          QStringLiteral("var VornhelmDiff = { lastOutput: function (t) { var i = t.indexOf('LISTING:');"
                         " return i < 0 ? '' : t.slice(i + 8); } };"));
    return s;
}

TEST(CompareState, PlaceholdersAlertsAndWhenACompareIsAskedForAgain)
{
    const FixtureScriptSource source = scripts();
    Counting counting;
    CompareState state(source, counting.runner());
    EXPECT_FALSE(state.canCompare());
    EXPECT_EQ(state.placeholder(),
              "Pick a Before and an After: a saved config or log file, or the last show "
              "running-config in an open tab.");
    EXPECT_EQ(CompareState::lineCount("a\nb\n"), 3);

    // A blank file is refused and named; an unreadable one changes nothing.
    state.takeFile(Which::before, "blank.txt", QStringLiteral(" \n\n\t\n"));
    EXPECT_EQ(state.message(), "“blank.txt” is empty, so there's nothing to compare. Pick another file.");
    EXPECT_EQ(state.before(), CompareState::Side());
    state.dismissMessage();
    state.takeFile(Which::before, "gone.txt", std::nullopt);
    EXPECT_FALSE(state.message());
    state.takeFile(Which::before, "before.txt", QStringLiteral("hostname a\n"));
    EXPECT_EQ(state.placeholder(), "Now pick the After.");
    EXPECT_EQ(state.before().text, "hostname a\n") << "kept as read";

    // A tab without a listing is refused and named; with one, the side takes the listing.
    state.takeTab(Which::after, "core-sw1", "no listing here", QTime(9, 30));
    EXPECT_EQ(state.message(),
              "No show running-config output was found in “core-sw1”. Run it there (terminal "
              "length 0 first, so it isn't paged), then try again.");
    EXPECT_TRUE(state.after().text.isEmpty());
    state.dismissMessage();
    state.setSide(Which::before, {});
    state.takeTab(Which::after, "core-sw1", "sw#show run\nLISTING:hostname b\n", QTime(9, 30));
    EXPECT_EQ(state.after().text, "hostname b\n");
    EXPECT_TRUE(state.after().name.startsWith("core-sw1 — ")) << state.after().name.toStdString();
    EXPECT_EQ(state.placeholder(), "Now pick the Before.");

    state.takeFile(Which::before, "before.txt", QStringLiteral("hostname a\n"));
    EXPECT_EQ(state.placeholder(), "Press Compare to see what changed.");
    EXPECT_FALSE(state.result());
    state.compare();
    ASSERT_TRUE(state.result());
    // The same text again keeps the result; another text asks for Compare again.
    state.takeFile(Which::before, "again.txt", QStringLiteral("hostname a\n"));
    EXPECT_TRUE(state.ran());
    state.takeFile(Which::before, "other.txt", QStringLiteral("hostname c\n"));
    EXPECT_FALSE(state.ran());
    EXPECT_FALSE(state.result());

    state.clear();
    EXPECT_EQ(state.before(), CompareState::Side());
    EXPECT_EQ(state.after(), CompareState::Side());
    EXPECT_FALSE(state.ran());
}

TEST(CompareState, NextChangeWrapsAndTheScriptRunsOnlyForNewInputs)
{
    const FixtureScriptSource source = scripts();
    Counting counting;
    CompareState state(source, counting.runner());
    state.setSide(Which::before, {"b", "x"});
    state.setSide(Which::after, {"a", "y"});
    state.compare();
    QSignalSpy jumped(&state, &CompareState::jumped);
    EXPECT_EQ(state.changeList(), QList<qint64>({1, 3, 4}));
    for (int i = 0; i < 4; ++i)
        state.nextChange();
    EXPECT_EQ(jumped.count(), 4);
    EXPECT_EQ(jumped.last().first().toLongLong(), 1) << "changes + 1 presses: the first again";
    EXPECT_EQ(jumped.at(2).first().toLongLong(), 4);

    // Only changes keeps the presses; the list is the changed rows alone.
    state.setOnlyChanges(true);
    EXPECT_EQ(state.jump(), 4);
    EXPECT_EQ(state.shownRows().size(), 3);
    state.nextChange();
    EXPECT_EQ(jumped.last().first().toLongLong(), 3);
    EXPECT_EQ(counting.calls, 1) << "toggles and Next Change reuse the result";

    state.setIgnoreNoise(false);
    EXPECT_TRUE(state.result());
    state.setIgnoreNoise(false);
    EXPECT_TRUE(state.result());
    EXPECT_EQ(counting.calls, 2);
    EXPECT_EQ(counting.noise, QList<bool>({true, false}));

    // Compare again starts at the first change.
    state.compare();
    EXPECT_EQ(state.jump(), 0);
    EXPECT_FALSE(state.jumpTarget());
    state.nextChange();
    EXPECT_EQ(jumped.last().first().toLongLong(), 1);
}

TEST(CompareState, TheDemoPairShowsAfterOneTurnOfTheEventLoop)
{
    const FixtureScriptSource source = scripts();
    Counting counting;
    CompareState state(source, counting.runner());
    state.showDemo("hostname a\n", "hostname b\n");
    EXPECT_EQ(state.before().name, "core-sw1 — before.txt");
    EXPECT_EQ(state.after().name, "core-sw1 — after.txt");
    EXPECT_FALSE(state.result());
    QCoreApplication::processEvents();
    EXPECT_TRUE(state.result());
}

} // namespace

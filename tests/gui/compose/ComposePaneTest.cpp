/*
 * Runs compose panes on one shared state and checks what a user sees and what reaches the tabs. An
 * edit in one pane's editor goes into the state and from there to the other pane's editor, while
 * settings reach the panes through the shared defaults. A send goes from the button through the
 * state to the tabs, whose output collects in "sent", with a question in between when there are
 * several targets. The caret's band and the dimming are read after pending events have run, so
 * tests process events before checking them.
 */
#include "gui/compose/ComposePane.h"
#include "ComposeFixture.h"

#include "core/compose/CharacterChecks.h"
#include "gui/compose/ComposeConfirmation.h"
#include "gui/compose/ComposeTextView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct ComposePaneTest
    : ::testing::Test
    , ComposeFixture
{
    // Calling this twice gives two panes on the same state, as in two windows. The pane is shown
    // because isVisible() is false for children of a hidden widget, which would make the
    // visibility checks worthless.
    std::unique_ptr<ComposePane> makePane(bool floating = false)
    {
        auto pane = std::make_unique<ComposePane>(*state, defaults, tabs, sheets, floating);
        pane->resize(700, 300);
        pane->show();
        return pane;
    }
};

TEST_F(ComposePaneTest, KeysSendOrStartALine)
{
    auto pane = makePane();
    ComposeTextView* editor = pane->editor();
    int sends = 0;
    // Takes the place of the pane's own handler, so the keys are counted and nothing is sent.
    editor->onSend = [&sends] { ++sends; };
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    };
    // Return sends when plain or with Ctrl, also with Shift added. Shift or Alt alone starts a
    // line, and Alt or Meta added to Ctrl stops the send. The keypad's modifier comes with its
    // Enter key and must not count as one.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Enter, Qt::KeypadModifier, true},
        {Qt::Key_Return, Qt::ShiftModifier, false},
        {Qt::Key_Return, Qt::AltModifier, false},
        {Qt::Key_Return, Qt::ControlModifier, true},
        {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::Key_Return, Qt::ControlModifier | Qt::MetaModifier, false},
    };
    for (const Case& c : cases) {
        // Every case starts from "x" with the caret behind it, since setPlainText leaves the caret
        // at the start and a new line would land before the letter.
        editor->setPlainText(QStringLiteral("x"));
        editor->moveCursor(QTextCursor::End);
        sends = 0;
        QTest::keyClick(editor, c.key, c.modifiers);
        EXPECT_EQ(sends, c.sends ? 1 : 0) << int(c.key) << " " << int(c.modifiers);
        if (c.sends) {
            // The key that sends must not also leave a line break in the text.
            EXPECT_EQ(editor->toPlainText(), "x");
        }
        // A new line is a line feed, never a line separator.
        if (c.modifiers == Qt::ShiftModifier || c.modifiers == Qt::AltModifier) {
            EXPECT_EQ(editor->toPlainText(), "x\n");
        }
    }

    // While an input method composes, Return stays in the text.
    editor->setPlainText(QString());
    sends = 0;
    // An uncommitted "ka" puts the editor into composition. sendEvent delivers it at once, so the
    // Return that follows meets that state.
    QInputMethodEvent preedit(QStringLiteral("ka"), {});
    QApplication::sendEvent(editor, &preedit);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(sends, 0);
    EXPECT_TRUE(editor->toPlainText().contains(u'\n'));
}

TEST_F(ComposePaneTest, RulerBandAndMirroredEditors)
{
    auto pane = makePane();
    auto other = makePane();
    ComposeTextView* editor = pane->editor();

    // Builds n lines without a closing line feed, which would count as one more.
    const auto lines = [](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << QString::number(i);
        return list.join(u'\n');
    };
    editor->setPlainText(lines(99));
    // The width goes by the digits of the highest line number: 99 lines need two, 100 need three
    // and 8 pixels more, and going back to 99 narrows it again.
    EXPECT_EQ(editor->rulerWidth(), 36);
    editor->setPlainText(lines(100));
    EXPECT_EQ(editor->rulerWidth(), 44);
    editor->setPlainText(lines(99));
    EXPECT_EQ(editor->rulerWidth(), 36);

    // The band is brought up to date from the event loop, not within the call that moves the
    // caret.
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor->bandShown());
    // A selection hides the band, and moving the caret below drops the selection and brings it
    // back.
    editor->selectAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->bandShown());
    editor->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor->bandShown());

    // Typing in one window's editor shows in the other's.
    editor->setPlainText(QString());
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("show run"));
    EXPECT_EQ(state->text(), "show run");
    EXPECT_EQ(other->editor()->toPlainText(), "show run");

    // A hidden editor catches up when it shows.
    other->hide();
    QTest::keyClicks(editor, QStringLiteral(" all"));
    // The text typed meanwhile has to be there as soon as the editor shows, without waiting for
    // another edit.
    other->show();
    EXPECT_EQ(other->editor()->toPlainText(), "show run all");
}

TEST_F(ComposePaneTest, FixAllIsOneUndoStep)
{
    auto pane = makePane();
    ComposeTextView* editor = pane->editor();
    editor->setFocus();
    // Holds two curly quotes, one long dash and one no-break space, the three kinds that the label
    // counts below.
    const QString pasted = QStringLiteral("description \u201Cuplink\u201D \u2014 core\u00A0A");
    editor->insertPlainText(pasted);
    ASSERT_FALSE(pane->issueBar()->isHidden());
    EXPECT_EQ(pane->issueLabel()->text(), "2 smart quotes · 1 long dash · 1 odd space");
    ASSERT_FALSE(pane->fixAllButton()->isHidden());
    pane->fixAllButton()->click();
    // Each flagged character becomes its plain counterpart: straight quotes, a hyphen and an
    // ordinary space.
    EXPECT_EQ(state->text(), "description \"uplink\" - core A");
    EXPECT_TRUE(pane->issueBar()->isHidden());
    // One undo has to restore all four characters, so the replacements must form a single edit
    // block.
    editor->undo();
    // composeText() is compared because Qt's toPlainText() turns a no-break space into an ordinary
    // one and would hide the difference.
    EXPECT_EQ(editor->composeText(), pasted);
    EXPECT_EQ(state->text(), pasted);

    // Characters that cannot be fixed: the bar without Fix All.
    editor->setPlainText(QStringLiteral("caf\u00E9"));
    EXPECT_FALSE(pane->issueBar()->isHidden());
    EXPECT_EQ(pane->issueLabel()->text(), "1 other non-ASCII");
    // No plain counterpart is offered for this letter, so the bar reports it without a button that
    // could do nothing.
    EXPECT_TRUE(pane->fixAllButton()->isHidden());
}

TEST_F(ComposePaneTest, BadgesTargetAndConfirmation)
{
    auto pane = makePane();
    EXPECT_EQ(pane->composeBadge(), 0);
    state->setText(QStringLiteral("a\nb\n"));
    // The badge counts lines: the closing line feed opens a third, empty one. An empty text counts
    // 0, not 1.
    EXPECT_EQ(pane->composeBadge(), 3);
    EXPECT_EQ(pane->historyBadge(), 0);
    QList<ComposeHistoryEntry> entries;
    // Entries with the same text, target and time stay separate, as their ids differ, and the
    // badge gives the full number without a cap.
    for (int i = 0; i < 1000; ++i)
        entries.append({QUuid::createUuid(), clock->now(), QStringLiteral("x"), QStringLiteral("t")});
    state->setHistory(entries);
    EXPECT_EQ(pane->historyBadge(), 1000);

    // No tab: nothing to send to.
    EXPECT_FALSE(pane->sendButton()->isEnabled());
    EXPECT_EQ(pane->targetLabel()->text(), "No tab");

    addTab(QStringLiteral("core-sw1"));
    addTab(QStringLiteral("core-sw2"));
    EXPECT_TRUE(pane->sendButton()->isEnabled());
    // The tab added last is the selected one, so it is the target.
    EXPECT_EQ(pane->targetLabel()->text(), "core-sw2");
    tabs.setSendToAllTabs(true);
    EXPECT_EQ(pane->targetLabel()->text(), "All 2 connected tabs");
    // The label turns orange while a send would reach several tabs.
    EXPECT_EQ(pane->targetLabel()->palette().color(QPalette::WindowText), QColor(255, 149, 0));

    // Made before the click, because it has to be listening when the state asks its question.
    ComposeConfirmation confirmation(*state);
    state->setText(QStringLiteral("show clock"));
    pane->sendButton()->click();
    QMessageBox* alert = confirmation.alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Send 1 line to 2 tabs?");
    QAbstractButton* confirm = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == QLatin1String("Send to 2 Tabs"))
            confirm = button;
    ASSERT_NE(confirm, nullptr);
    // Nothing may go out before the question is answered.
    EXPECT_TRUE(sent[0]->isEmpty());
    confirm->click();
    EXPECT_EQ(*sent[0], "show clock\r");
    EXPECT_EQ(*sent[1], "show clock\r");
    // The answer settles the question, so it cannot be confirmed a second time.
    EXPECT_FALSE(state->confirm().has_value());
    EXPECT_EQ(state->history().first().text, "show clock");
}

TEST_F(ComposePaneTest, NoticeStandsUntilTheNextEdit)
{
    auto pane = makePane();
    auto tab = addTab(QStringLiteral("edge-1"));
    // The tab stays open and selected but loses its connection. The send button still works then,
    // and the click explains the failure instead of doing nothing.
    tab->transportClosed(QStringLiteral("Connection closed"));
    state->setText(QStringLiteral("show ver"));
    pane->sendButton()->click();
    EXPECT_FALSE(pane->noticeLabel()->isHidden());
    EXPECT_EQ(pane->noticeLabel()->text(), "Not sent: “edge-1” is not connected");
    QTest::keyClicks(pane->editor(), QStringLiteral("s"));
    EXPECT_TRUE(pane->noticeLabel()->isHidden());
}

TEST_F(ComposePaneTest, DelayFormsAndTabs)
{
    defaults.set(QStringLiteral("composeLineDelay"), 30);
    // A value no form goes by, set before the panes are made, so they meet it when they are built.
    defaults.set(QStringLiteral("composeMode"), QStringLiteral("sideways"));
    auto pane = makePane();
    auto floating = makePane(true);
    EXPECT_EQ(pane->delayButton()->text(), "30 ms");
    QAction* none = pane->delayButton()->menu()->actions().first();
    EXPECT_EQ(none->text(), "No delay");
    none->trigger();
    EXPECT_EQ(defaults.integer(QStringLiteral("composeLineDelay")), 0);
    // "No delay" is stored as 0, not by removing the key, so a chosen zero can be told from a
    // setting never made.
    EXPECT_TRUE(defaults.contains(QStringLiteral("composeLineDelay")));
    EXPECT_EQ(pane->delayButton()->text(), "No delay");

    // An unknown form counts as collapsible: collapse only under the terminal, no keep-on-top.
    EXPECT_TRUE(pane->formButton(0)->isChecked());
    EXPECT_FALSE(pane->formButton(1)->isChecked());
    EXPECT_TRUE(pane->collapseButton()->isVisible());
    EXPECT_FALSE(floating->collapseButton()->isVisible());
    EXPECT_FALSE(pane->pinButton()->isVisible());
    // The click writes the setting, and both panes react to it: the floating one now offers its
    // pin.
    pane->formButton(2)->click();
    EXPECT_EQ(defaults.string(QStringLiteral("composeMode")).value_or(QString()), "floating");
    EXPECT_TRUE(floating->pinButton()->isVisible());
    EXPECT_FALSE(floating->collapseButton()->isVisible());

    // History hides the editor; Compose brings it back with the keys.
    pane->historyTab()->click();
    // The open tab is kept in the state, not in the pane.
    EXPECT_EQ(state->tab(), ComposeState::PaneTab::history);
    EXPECT_FALSE(pane->editor()->isVisible());
    EXPECT_FALSE(pane->sendButton()->isVisible());
    pane->composeTab()->click();
    EXPECT_TRUE(pane->editor()->isVisible());
    // Going back to Compose asks for the keyboard focus, and the request stands until the clock
    // runs what is due. advance(0) does that without letting time pass.
    EXPECT_TRUE(state->pendingFocus());
    clock->advance(0);
    EXPECT_FALSE(state->pendingFocus());
}

TEST_F(ComposePaneTest, EscapeClosesOnlyTheCollapsibleForm)
{
    auto pane = makePane();
    defaults.set(QStringLiteral("composeMode"), QStringLiteral("docked"));
    // Escape reaches the editor in both forms, and the mode alone decides whether it collapses the
    // pane.
    state->setExpanded(true);
    QTest::keyClick(pane->editor(), Qt::Key_Escape);
    EXPECT_TRUE(state->expanded());
    defaults.set(QStringLiteral("composeMode"), QStringLiteral("collapsible"));
    QTest::keyClick(pane->editor(), Qt::Key_Escape);
    EXPECT_FALSE(state->expanded());
}

TEST_F(ComposePaneTest, CommentLinesDimAndFlaggedCharactersMark)
{
    auto pane = makePane();
    ComposeTextView* editor = pane->editor();
    // Dimmed lines are recognised by a text colour of 0.38 opacity, with a small tolerance because
    // colours store alpha with limited precision. Formats without a text colour are passed over.
    const auto dimmed = [editor] {
        int count = 0;
        for (const auto& selection : editor->extraSelections())
            if (selection.format.hasProperty(QTextFormat::ForegroundBrush)
                && std::abs(selection.format.foreground().color().alphaF() - 0.38f) < 0.01f)
                ++count;
        return count;
    };
    defaults.set(QStringLiteral("composeSkipComments"), true);
    // Blanks before the "%" do not stop the line from being a comment.
    editor->setPlainText(QStringLiteral("  % say \u201Chi\u201D\nshow run"));
    QCoreApplication::processEvents();
    EXPECT_EQ(dimmed(), 1);
    ASSERT_EQ(editor->marks().size(), 2);
    // Two blanks, "%", a blank, "say" and a blank take positions 0 to 7, so the opening quote is
    // at 8. Quotes are flagged in comment lines too.
    EXPECT_EQ(editor->marks()[0].position, 8);
    defaults.set(QStringLiteral("composeSkipComments"), false);
    QCoreApplication::processEvents();
    // Switching the setting off lifts the dimming without an edit, and the marks do not depend on
    // it.
    EXPECT_EQ(dimmed(), 0);
    EXPECT_EQ(editor->marks().size(), 2);
}

TEST_F(ComposePaneTest, MirroredEditorsFollowEachEditAndKeepTheirCaret)
{
    auto pane = makePane();
    auto other = makePane();
    ComposeTextView* editor = pane->editor();
    ComposeTextView* mirror = other->editor();
    editor->setPlainText(QStringLiteral("interface Gi0/1\n description core\n!"));
    ASSERT_EQ(mirror->toPlainText(), editor->toPlainText());
    // Puts the mirror's caret before all the edits to come, so it should not move at all.
    mirror->moveCursor(QTextCursor::Start);

    // Typing in the middle of a line, a new line, a paste over a selection, a deletion.
    QTextCursor caret(editor->document());
    // Position 28, right behind "description" and before " core".
    caret.setPosition(QStringLiteral("interface Gi0/1\n description").size());
    editor->setTextCursor(caret);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral(" to"));
    // Splits the line here, which moves " core" to a line of its own. The selection made next
    // covers exactly that rest, and the quoted word replaces it.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    caret = editor->textCursor();
    caret.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->setTextCursor(caret);
    editor->insertPlainText(QStringLiteral("\u201Ccore\u201D"));
    // Deletes the closing quote just inserted, so one flagged character remains for Fix All.
    QTest::keyClick(editor, Qt::Key_Backspace);
    const QString expected = QStringLiteral("interface Gi0/1\n description to\n\u201Ccore\n!");
    EXPECT_EQ(state->text(), expected);
    EXPECT_EQ(editor->composeText(), expected);
    EXPECT_EQ(mirror->composeText(), expected);
    EXPECT_EQ(mirror->toPlainText(), expected);
    EXPECT_EQ(mirror->textCursor().position(), 0);

    // Fix All and its undo reach the other window's editor too.
    pane->fixAllButton()->click();
    EXPECT_EQ(mirror->toPlainText(), QStringLiteral("interface Gi0/1\n description to\n\"core\n!"));
    editor->undo();
    // The undo runs in one editor, and its result travels to the mirror like any other edit.
    EXPECT_EQ(mirror->toPlainText(), expected);
    EXPECT_EQ(state->text(), expected);

    // An edit in the other editor comes back the same way.
    mirror->moveCursor(QTextCursor::End);
    QTest::keyClicks(mirror, QStringLiteral("end"));
    EXPECT_EQ(editor->toPlainText(), expected + QStringLiteral("end"));
    EXPECT_EQ(state->text(), expected + QStringLiteral("end"));

    // A change of the model that is not an edit replaces the text.
    state->setText(QStringLiteral("show clock"));
    EXPECT_EQ(editor->toPlainText(), "show clock");
    EXPECT_EQ(mirror->toPlainText(), "show clock");
    // The "!" lands at the end, so replacing the text leaves the caret behind its last character.
    // It also shows that mirroring still works after a replacement.
    QTest::keyClicks(editor, QStringLiteral("!"));
    EXPECT_EQ(mirror->toPlainText(), "show clock!");
}

TEST_F(ComposePaneTest, BandAndFlaggedCharactersArePaintedUnderTheText)
{
    auto pane = makePane();
    ComposeTextView* editor = pane->editor();
    editor->setPlainText(QStringLiteral("say \u201Chi\u201D\nplain\nplain"));
    editor->moveCursor(QTextCursor::Start);
    QCoreApplication::processEvents();
    // Gives the middle height of a line in the viewport's coordinates, the same ones the grabbed
    // image uses.
    const auto rowAt = [editor](int block) {
        QTextCursor cursor(editor->document()->findBlockByNumber(block));
        return editor->cursorRect(cursor).center().y();
    };
    // Half the width lies well to the right of these short lines, so the sample hits background
    // and no glyph.
    const int x = editor->viewport()->width() / 2;
    QImage image = editor->viewport()->grab().toImage();
    const QColor base = image.pixelColor(x, rowAt(1));
    // The band reaches across the caret's line, and goes when a selection starts.
    EXPECT_NE(image.pixelColor(x, rowAt(0)), base);
    EXPECT_EQ(image.pixelColor(x, rowAt(2)), base);
    editor->selectAll();
    QCoreApplication::processEvents();
    image = editor->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(x, rowAt(0)), base);

    // The opening quote's cell is orange, under the glyph.
    editor->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    image = editor->viewport()->grab().toImage();
    QTextCursor quote(editor->document());
    // "say " fills positions 0 to 3, so the quote's cell lies between the carets at 4 and 5.
    quote.setPosition(4);
    const QRect from = editor->cursorRect(quote);
    quote.setPosition(5);
    const QRect to = editor->cursorRect(quote);
    // Sampled near the bottom of the cell, because an opening quote sits high and leaves the
    // colour beneath it free.
    const QColor mark = image.pixelColor((from.center().x() + to.center().x()) / 2, from.bottom() - 4);
    // Channels are compared with a margin instead of an exact colour, so the check holds when the
    // mark is blended with the background.
    EXPECT_GT(mark.red(), mark.blue() + 60) << mark.name().toStdString();
    EXPECT_GT(mark.green(), mark.blue() + 20) << mark.name().toStdString();
}

TEST_F(ComposePaneTest, PastingAnEmptyClipboardLeavesTheText)
{
    auto pane = makePane();
    ComposeTextView* editor = pane->editor();
    editor->setPlainText(QStringLiteral("show run"));
    editor->moveCursor(QTextCursor::End);
    // What the clipboard holds when nothing was copied since login: data without formats.
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    editor->paste();
    EXPECT_EQ(state->text(), "show run");
}

} // namespace

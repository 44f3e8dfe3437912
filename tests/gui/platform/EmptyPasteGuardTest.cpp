// A paste into a text editor when the clipboard holds nothing (data without formats) must leave
// the text alone instead of crashing; a paste of real text still goes in.
#include "gui/platform/EmptyPasteGuard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Lets one test loop over two unrelated editor classes: make builds the widget and text reads it
// back. Both functions of an entry must name the same class, since text uses an unchecked
// static_cast.
struct Editor
{
    const char* kind;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<QString(QWidget*)> text;
};

const Editor editors[] = {
    {"plain",
     [] {
         auto editor = std::make_unique<QPlainTextEdit>();
         editor->setPlainText(QStringLiteral("show run"));
         // setPlainText leaves the cursor at the start. Moving it to the end makes the later paste
         // append, giving "show run | include vlan".
         editor->moveCursor(QTextCursor::End);
         return std::unique_ptr<QWidget>(std::move(editor));
     },
     [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); }},
    {"rich",
     [] {
         auto editor = std::make_unique<QTextEdit>();
         editor->setPlainText(QStringLiteral("show run"));
         editor->moveCursor(QTextCursor::End);
         return std::unique_ptr<QWidget>(std::move(editor));
     },
     [](QWidget* w) { return static_cast<QTextEdit*>(w)->toPlainText(); }},
};

TEST(EmptyPasteGuard, PasteKeysWithAnEmptyClipboardLeaveTheTextAndRealTextStillGoesIn)
{
    // Created before the first key press and alive until the loop ends, so both editors are
    // covered.
    EmptyPasteGuard guard;
    for (const Editor& kind : editors) {
        SCOPED_TRACE(kind.kind);
        std::unique_ptr<QWidget> editor = kind.make();
        editor->show();
        // The clipboard takes ownership of the object, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
        QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor.get(), Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(kind.text(editor.get()), QStringLiteral("show run"));

        // The same editor is used again, which shows that the blocked pastes did not stop it from
        // accepting later ones.
        QGuiApplication::clipboard()->setText(QStringLiteral(" | include vlan"));
        QTest::keyClick(editor.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(kind.text(editor.get()), QStringLiteral("show run | include vlan"));
    }
}

} // namespace

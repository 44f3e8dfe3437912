#include "gui/commands/InsertBlank.h"

#include "core/commands/Templates.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {
const QString placeholderName = QStringLiteral("name");
} // namespace

void insertBlankAtCursor(QString& text)
{
    // Positions are UTF-16 units in both kinds of editor.
    QWidget* focused = QApplication::focusWidget();
    if (auto* editor = qobject_cast<QPlainTextEdit*>(focused); editor && !editor->isReadOnly()) {
        QTextCursor cursor = editor->textCursor();
        const QString selected = cursor.selectedText();
        const bool named = isTemplateBlankName(selected);
        const int start = cursor.selectionStart();
        cursor.insertText(QLatin1Char('{') + (named ? selected : placeholderName) + QLatin1Char('}'));
        if (!named) {
            cursor.setPosition(start + 1);
            cursor.setPosition(start + 1 + int(placeholderName.size()), QTextCursor::KeepAnchor);
        }
        editor->setTextCursor(cursor);
        return;
    }
    if (auto* field = qobject_cast<QLineEdit*>(focused); field && !field->isReadOnly()) {
        const QString selected = field->selectedText();
        const bool named = isTemplateBlankName(selected);
        const int start = field->hasSelectedText() ? field->selectionStart() : field->cursorPosition();
        field->insert(QLatin1Char('{') + (named ? selected : placeholderName) + QLatin1Char('}'));
        if (!named)
            field->setSelection(start + 1, int(placeholderName.size()));
        return;
    }
    text += QLatin1Char('{') + placeholderName + QLatin1Char('}');
}

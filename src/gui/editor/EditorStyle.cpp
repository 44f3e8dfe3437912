#include "gui/editor/EditorStyle.h"

#include <QLabel>

QLabel* editorNote(QWidget* parent, const QString& text)
{
    auto* note = new QLabel(text, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    QFont caption = note->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note->setFont(caption);
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

/*
 * Builds the captions and boxed form sections from which the editor's tabs are put together.
 */
#include "gui/editor/EditorStyle.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>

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

QLabel* editorWarning(QWidget* parent, const QString& text)
{
    // Starts as a note and changes just the colour; the role must go back to WindowText, or the
    // label would keep painting in the placeholder colour.
    QLabel* warning = editorNote(parent, text);
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, QColor(0xff, 0x9f, 0x0a));
    warning->setPalette(palette);
    warning->setForegroundRole(QPalette::WindowText);
    return warning;
}

QFormLayout* addEditorSection(QWidget* page, const QString& title, QGroupBox** group)
{
    auto* box = new QGroupBox(title, page);
    auto* form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The page needs a layout before this call.
    page->layout()->addWidget(box);
    if (group)
        *group = box;
    return form;
}

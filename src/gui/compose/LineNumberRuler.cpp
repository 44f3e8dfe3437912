/*
 * Draws line numbers beside the editor's text by walking the same blocks at the same vertical
 * offsets as the editor. It keeps no positions of its own: each paint reads the first visible
 * block, the scroll offset and the caret from the editor, so the editor has to have it repainted
 * when any of these change.
 */
#include "gui/compose/LineNumberRuler.h"

#include "gui/platform/TextLook.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <cmath>

namespace {

// Reaches the protected geometry of the editor's blocks.
class EditorGeometry : public QPlainTextEdit
{
public:
    using QPlainTextEdit::blockBoundingRect;
    using QPlainTextEdit::contentOffset;
    using QPlainTextEdit::firstVisibleBlock;
};

} // namespace

LineNumberRuler::LineNumberRuler(QPlainTextEdit& editor)
    : QWidget(&editor)
    , m_editor(editor)
{
    setObjectName(QStringLiteral("lineNumberRuler"));
}

int LineNumberRuler::widthFor(int lines)
{
    // Counts digits by dividing by ten; 1000 lines give 4 digits and a width of 52. A count below
    // 1 is taken as 1.
    int digits = 1;
    for (int n = std::max(lines, 1); n >= 10; n /= 10)
        ++digits;
    return std::max(digits, 2) * 8 + 20;
}

void LineNumberRuler::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), fillColor);
    auto& editor = static_cast<EditorGeometry&>(m_editor);
    // An editor font of 9 points gives 12 here, so the numbers use 10; below 8.25 points the
    // minimum of 9 takes over.
    const double textPoints = editor.font().pointSizeF() / 0.75;
    painter.setFont(sizedFont(font(), std::max(9.0, textPoints - 2)));
    const QFontMetrics metrics = painter.fontMetrics();
    const int caretBlock = editor.textCursor().block().blockNumber();

    // Block by block from the first on screen, as the editor's paint walks them.
    QTextBlock block = editor.firstVisibleBlock();
    double top = editor.contentOffset().y();
    const int bottom = std::min(editor.viewport()->height(), event->rect().bottom() + 1);
    while (block.isValid() && top <= bottom) {
        const double height = editor.blockBoundingRect(block).height();
        // A block above the area to repaint is not drawn, but its height still counts below, or
        // later numbers would sit too high.
        if (block.isVisible() && top + height >= event->rect().top()) {
            const int number = block.blockNumber();
            painter.setPen(number == caretBlock ? currentNumberColor : numberColor);
            // Centred on the block's first line, 8 points from the right edge.
            const QTextLayout* layout = block.layout();
            const double lineHeight = layout && layout->lineCount() > 0 ? layout->lineAt(0).height() : height;
            const QString text = QString::number(number + 1);
            const int x = width() - metrics.horizontalAdvance(text) - 8;
            // drawText takes the baseline, hence the ascent on top of the centred upper edge.
            const int y = int(std::lround(top + (lineHeight - metrics.height()) / 2)) + metrics.ascent();
            painter.drawText(x, y, text);
        }
        top += height;
        block = block.next();
    }
}

#pragma once

#include <QColor>
#include <QWidget>

class QPlainTextEdit;

// The line numbers at the left edge of the Compose editor, drawn for the visible lines only (so a
// long text costs no more than a short one), the caret's line in a brighter colour. Lives in the
// editor's left viewport margin; the editor sets its width and colours. Main thread.
class LineNumberRuler : public QWidget
{
    Q_OBJECT
public:
    explicit LineNumberRuler(QPlainTextEdit& editor);

    // max(digits of the line count, 2) × 8 + 20: 36 up to 99 lines, 44 up to 999.
    static int widthFor(int lines);

    QColor numberColor;
    QColor currentNumberColor;
    QColor fillColor = Qt::transparent;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPlainTextEdit& m_editor;
};

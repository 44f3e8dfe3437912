#pragma once

#include <QStringList>
#include <QWidget>

class QPainter;
class QPalette;

// The "{ }" chip that names, in its tooltip, the blanks a command asks for when it is run. As a
// widget for button bars (hidden, taking no room, when the text has no blanks of the user's), and as
// a paint helper for list rows. Main thread.
class TemplateBadge : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateBadge(QWidget* parent = nullptr);

    // The command text whose blanks the badge names.
    QString text() const { return m_text; }
    void setText(const QString& text);
    QStringList names() const { return m_names; }

    QSize sizeHint() const override;

    // Rows draw the chip themselves: its size for the row's font, and the chip in a rectangle.
    static QSize chipSize(const QFont& base);
    static void paintChip(QPainter* painter, const QRect& rect, const QFont& base, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QStringList m_names;
};

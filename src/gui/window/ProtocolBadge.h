#pragma once

#include "core/model/Session.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

// The coloured rounded square with a white symbol that stands for a protocol (or anything else the
// caller passes): the welcome page, the Commands rail and the session rows use it. It takes exactly
// `size` × `size` points. Main thread.
class ProtocolBadge : public QWidget
{
    Q_OBJECT
public:
    ProtocolBadge(const QString& symbol, const QColor& color, double size, QWidget* parent = nullptr);

    // The badge's own symbol and colour of each protocol (the status bar uses another symbol set).
    static QString symbolName(ConnProtocol proto);
    static QColor tint(ConnProtocol proto);

    QString symbol() const { return m_symbol; }
    QColor color() const { return m_color; }
    double badgeSize() const { return m_size; }
    // 0.26 of the side; the symbol is drawn at half the side.
    double cornerRadius() const { return 0.26 * m_size; }
    double symbolPointSize() const { return 0.5 * m_size; }

    QSize sizeHint() const override;

    // Draws a badge into `square` (list rows draw it without a widget of their own).
    static void paint(QPainter& painter, const QRectF& square, const QString& symbol, const QColor& color,
                      qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    double m_size;
};

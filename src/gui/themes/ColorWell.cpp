/*
 * Draws a button that shows one colour and opens a colour dialog when clicked. A colour chosen in
 * the dialog first goes through setColor and is then sent out with colorPicked, so the swatch and
 * its listeners stay in step. Cancelling sends the starting colour along the same path.
 */
#include "gui/themes/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QPainterPath>

ColorWell::ColorWell(QWidget* parent)
    : QToolButton(parent)
{
    setFixedSize(38, 22);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &ColorWell::openPicker);
}

void ColorWell::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ColorWell::openPicker()
{
    // The dialog deletes itself on close and m_picker is a QPointer, so it turns null by then and
    // the next click makes a new dialog.
    if (m_picker) {
        m_picker->raise();
        m_picker->activateWindow();
        return;
    }
    // Copied before the dialog can change m_color, since the rejected handler needs the colour
    // from before any picking.
    const QColor start = m_color;
    m_picker = new QColorDialog(start, this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(m_picker, &QColorDialog::currentColorChanged, this, [this](const QColor& picked) {
        setColor(picked);
        Q_EMIT colorPicked(picked);
    });
    connect(m_picker, &QColorDialog::rejected, this, [this, start] {
        setColor(start);
        Q_EMIT colorPicked(start);
    });
    m_picker->open();
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels, so it stays sharp.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath frame;
    frame.addRoundedRect(outer, 4, 4);
    painter.fillPath(frame, palette().color(isDown() ? QPalette::Midlight : QPalette::Button));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(frame);
    QPainterPath swatch;
    swatch.addRoundedRect(outer.adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    painter.fillPath(swatch, m_color);
    painter.setPen(QPen(QColor(128, 128, 128, 128), 1));
    painter.drawPath(swatch);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawPath(frame);
    }
}

#pragma once

#include <QColor>
#include <QPointer>
#include <QToolButton>

#include <QColorDialog>

// A colour well: a swatch button that opens the colour picker (no opacity). The picked colour is
// reported while the picker is open, so what it colours follows the pointer; Cancel reports the
// colour it started with again.
//
// Main thread. The picker is the well's child and closes with it.
class ColorWell : public QToolButton
{
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    // Shows a colour without reporting it.
    void setColor(const QColor& color);
    // The open picker, or null.
    QColorDialog* picker() const { return m_picker; }
    void openPicker();

Q_SIGNALS:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::black;
    QPointer<QColorDialog> m_picker;
};

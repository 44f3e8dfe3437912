#pragma once

#include "core/themes/Theme.h"

#include <QWidget>

class QPainter;

// A small square preview of a terminal colour scheme: its background with a bar of its text colour
// and a block of its cursor colour. Main thread only.
class ThemeSwatch : public QWidget
{
    Q_OBJECT
public:
    explicit ThemeSwatch(const Theme& theme, double size = 12, QWidget* parent = nullptr);

    const Theme& theme() const { return m_theme; }
    void setTheme(const Theme& theme);
    double side() const { return m_size; }

    QSize sizeHint() const override;
    // Draws the swatch into a square of side `size` at `topLeft`.
    static void paint(QPainter& painter, const Theme& theme, const QPointF& topLeft, double size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme m_theme;
    double m_size;
};

#pragma once

#include "gui/themes/AppChrome.h"

#include <QWidget>

#include <optional>

class Defaults;

// The 7-pixel strip on the docked Compose panel's top edge: dragging it up makes the panel taller.
// The height at the drag's start minus the vertical move, kept within 110–700, goes to
// `composeHeight` at every move, so all main windows follow and the height survives a restart.
// Main thread.
class ComposeResizeHandle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 7;
    static constexpr double minimumHeight = 110;
    static constexpr double maximumHeight = 700;

    explicit ComposeResizeHandle(Defaults& defaults, QWidget* parent = nullptr);

    // `composeHeight`, 200 when unset.
    static double storedHeight(const Defaults& defaults);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Defaults& m_defaults;
    // The height and the pointer's y when the drag began.
    std::optional<double> m_start;
    double m_pressY = 0;
    bool m_dragging = false;
};

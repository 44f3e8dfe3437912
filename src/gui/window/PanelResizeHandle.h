#pragma once

#include "core/model/PanelLayout.h"

#include <QWidget>

#include <optional>

class Defaults;

// The invisible 7-point strip along the inner edge of a side panel by which the user drags the
// panel wider or narrower. It lies over the edge of the widget it is made in (its parent), follows
// the parent's size, and writes the panel's stored width on every move of a drag, within the
// panel's range; the window sizes the panel from that setting.
//
// Main thread; a child of the panel's place, which it watches. The settings outlive it.
class PanelResizeHandle : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripWidth = 7;

    // `growsRight`: the strip is on the parent's right edge and a drag to the right widens it.
    PanelResizeHandle(Defaults& defaults, const PanelWidth& width, bool growsRight, QWidget* parent);

    // Binds the strip to another panel's width, or moves it to the other edge.
    void bind(const PanelWidth& width, bool growsRight);
    const PanelWidth& panelWidth() const { return *m_width; }
    bool growsRight() const { return m_growsRight; }
    // The stored width, or the panel's default.
    double storedWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void place();

    Defaults& m_defaults;
    const PanelWidth* m_width;
    bool m_growsRight;
    // The pointer's x where the press was, and the width once the drag has moved.
    std::optional<double> m_pressX;
    std::optional<double> m_start;
};

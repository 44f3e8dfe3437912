#pragma once

#include "core/waitclock/BigClockRules.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;

// The big wait clock: dial, minute dots, usual-time ring, hand or done centre, and the caption box
// below, drawn from the values it is given and nothing else.
//
// Main thread only. The drawing itself takes no mouse events, so clicks on the caption reach the
// terminal below. Only the dial and its close button take the mouse: a small input layer made in
// `inputParent` (an ancestor, above the terminal) that the clock keeps over its dial and deletes
// with itself.
class BigWaitClock : public QWidget
{
    Q_OBJECT
public:
    // Room around the stack for the close button, which sits 3 points past the dial's corner.
    static constexpr int inset = 4;
    static constexpr double closeSize = 15;
    static inline const QString dragHelp = QStringLiteral("Drag to move the clock");
    static inline const QString closeHelp
        = QStringLiteral("Close and hide the Wait Clock. Turn it back on in View ▸ Show Wait Clock.");

    BigWaitClock(QWidget* parent, QWidget* inputParent);
    ~BigWaitClock() override;

    void setFace(const BigClockFace& face, double diameter);
    BigClockFace face() const { return m_face; }
    double diameter() const { return m_diameter; }

    // With `onClose` set the close button is drawn and calls it.
    std::function<void()> onClose;
    std::function<void(QSizeF)> onDragChanged;
    std::function<void(QSizeF)> onDragEnded;

    // The dial and caption stacked, without the room around them.
    QSizeF stackSize() const;
    // In this widget's coordinates.
    QRectF dialRect() const;
    QRectF closeRect() const;
    QRectF captionRect() const;
    // The layer that takes the dial's clicks and drags.
    QWidget* input() const { return m_input; }
    // Puts the input layer over the dial again, or hides it with the clock.
    void placeInput();

    // Draws the clock; with `exposed` set, only the parts that meet it (a tick repaints the dial).
    static void paintClock(QPainter& painter, const BigClockFace& face, double diameter, const QRectF& dial,
                           const QRectF& caption, bool closeButton, const QRectF& exposed = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class BigWaitClockInput;
    QSizeF captionSize() const;
    QSizeF measureCaption() const;
    // What changes at most once a minute: face, rim, hour ticks and the lit minute dots.
    static void paintStillFace(QPainter& painter, double diameter, int dots, const QRectF& dial);

    BigClockFace m_face;
    double m_diameter = 96;
    // The caption of `m_face` and its measured size, kept until either changes: measuring the text
    // at every tick of a running wait cost more than drawing the dial.
    QList<BigClockCaptionLine> m_caption;
    QSizeF m_captionSize;
    QPointer<QWidget> m_input;
};

#pragma once

#include "core/games/Game.h"

#include <QPoint>

// Cable Snake: a cable crawls over a grid, one cell per tick, turned by the arrows. Each port it
// plugs into scores a point, lengthens it by one cell and speeds it up a little; running into a wall
// or into itself ends the round.
class CableSnake final : public Game
{
public:
    static constexpr int columns = 32;
    static constexpr int rows = 22;
    static constexpr double cell = 25;
    static constexpr int startLength = 3;
    static constexpr double firstTick = 0.14;
    static constexpr double fastestTick = 0.065;

    QString id() const override { return QStringLiteral("snake"); }
    QString title() const override { return QStringLiteral("Cable Snake"); }
    QString blurb() const override { return QStringLiteral("Plug the cable into ports; don’t tangle it."); }
    QString controls() const override { return QStringLiteral("← ↑ → ↓ steer the cable"); }
    QSizeF field() const override { return {columns * cell, rows * cell}; }

    // Head first.
    const QList<QPoint>& body() const { return m_body; }
    QPoint heading() const { return m_heading; }
    QPoint port() const { return m_port; }
    // Seconds between moves at the present length.
    double tick() const;

    // Moves the port to a free cell (tests and a fresh port).
    void placePort(QPoint cell);

    void press(GameKey key) override;

protected:
    void reset() override;
    void advance(double seconds) override;

private:
    void move();
    void newPort();

    QList<QPoint> m_body;
    QPoint m_heading {1, 0};
    // Turns pressed faster than the cable moves, taken one per move.
    QList<QPoint> m_turns;
    QPoint m_port;
    double m_untilMove = 0;
};

#pragma once

#include "core/games/Game.h"

// Packet Catcher: packets fall from the top and the paddle (arrows or the pointer) catches them. A
// caught packet scores a point; a packet that reaches the floor costs a life. Malformed packets (red)
// are to be let through: catching one costs a life. Three lives; packets fall faster and come more
// often as the score grows.
class PacketCatcher final : public Game
{
public:
    static constexpr QSizeF fieldSize {800, 560};
    static constexpr double paddleWidth = 120;
    static constexpr double paddleTop = 510;
    static constexpr double paddleHeight = 14;
    static constexpr double paddleSpeed = 620;
    static constexpr QSizeF packetSize {28, 20};
    static constexpr int startLives = 3;

    struct Packet
    {
        // The centre.
        QPointF position;
        double speed = 0;
        bool malformed = false;
    };

    QString id() const override { return QStringLiteral("packets"); }
    QString title() const override { return QStringLiteral("Packet Catcher"); }
    QString blurb() const override
    {
        return QStringLiteral("Catch the falling packets; let the red ones drop.");
    }
    QString controls() const override { return QStringLiteral("← → or the mouse move the paddle"); }
    QSizeF field() const override { return fieldSize; }

    const QList<Packet>& packets() const { return m_packets; }
    double paddleX() const { return m_paddleX; }
    int lives() const { return m_lives; }

    // A new packet at the top, at `x`; the game drops its own while spawning is on.
    void drop(double x, bool malformed = false);
    void setSpawning(bool on) { m_spawning = on; }

    void press(GameKey key) override;
    void release(GameKey key) override;
    void pointTo(QPointF position) override;

protected:
    void reset() override;
    void advance(double seconds) override;

private:
    double fallSpeed() const;
    void loseLife();

    QList<Packet> m_packets;
    double m_paddleX = fieldSize.width() / 2;
    int m_lives = startLives;
    int m_caught = 0;
    double m_untilNext = 0;
    bool m_spawning = true;
    bool m_left = false;
    bool m_right = false;
};

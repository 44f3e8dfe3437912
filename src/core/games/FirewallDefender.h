#pragma once

#include "core/games/Game.h"

// Firewall Defender: attacks drift down in waves towards the servers at the bottom; the firewall
// slides along above them (arrows or the pointer) and fires filters upwards (Space or a click). A hit
// attack is stopped and scores; a wave is cleared when all its attacks are stopped, which earns a
// bonus and brings a larger, faster wave. One attack reaching the servers ends the round.
class FirewallDefender final : public Game
{
public:
    static constexpr QSizeF fieldSize {800, 560};
    static constexpr double serverTop = 520;
    static constexpr double turretTop = 478;
    static constexpr QSizeF turretSize {64, 22};
    static constexpr double turretSpeed = 520;
    static constexpr QSizeF attackSize {30, 24};
    static constexpr QSizeF shotSize {6, 16};
    static constexpr double shotSpeed = 720;
    static constexpr double reload = 0.22;
    static constexpr int hitPoints = 10;
    static constexpr double wavePause = 1.6;

    struct Attack
    {
        // The centre.
        QPointF position;
        double speed = 0;
        int hitsLeft = 1;
        // Sideways drift around `lane`.
        double lane = 0;
        double sway = 0;
        double swayPhase = 0;
    };

    QString id() const override { return QStringLiteral("firewall"); }
    QString title() const override { return QStringLiteral("Firewall Defender"); }
    QString blurb() const override
    {
        return QStringLiteral("Stop each wave of attacks before it reaches the servers.");
    }
    QString controls() const override
    {
        return QStringLiteral("← → or the mouse move, Space or a click fires");
    }
    QSizeF field() const override { return fieldSize; }

    const QList<Attack>& attacks() const { return m_attacks; }
    // Centres of the filters in flight.
    const QList<QPointF>& shots() const { return m_shots; }
    double turretX() const { return m_turretX; }
    // The wave in play (from 1), and how many of its attacks are still to come or on the field.
    int wave() const { return m_wave; }
    int waveLeft() const { return m_toLaunch + int(m_attacks.size()); }
    static int waveSize(int wave) { return 5 + 2 * (wave - 1); }
    // Between two waves, before the next one starts.
    bool betweenWaves() const { return m_pause > 0; }

    void press(GameKey key) override;
    void release(GameKey key) override;
    void pointTo(QPointF position) override;
    void click(QPointF position) override;

protected:
    void reset() override;
    void advance(double seconds) override;

private:
    void startWave(int wave);
    void launch();
    void fire();

    QList<Attack> m_attacks;
    QList<QPointF> m_shots;
    double m_turretX = fieldSize.width() / 2;
    int m_wave = 1;
    int m_toLaunch = 0;
    int m_launched = 0;
    double m_untilLaunch = 0;
    double m_pause = 0;
    double m_untilReload = 0;
    bool m_left = false;
    bool m_right = false;
    bool m_firing = false;
};

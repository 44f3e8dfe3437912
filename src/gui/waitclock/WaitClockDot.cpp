#include "gui/waitclock/WaitClockDot.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitClock.h"

#include <QDateTime>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace {
const QString& kOn = settingKeys::waitClockOn.name;
const QString& kHidden = settingKeys::waitClockHiddenSessions.name;
const QString& kMinSeconds = settingKeys::waitClockMinSeconds.name;

} // namespace

// The one timer of the dots on screen that show a running wait. Fifty tabs with their own timers
// woke the application 200 times a second, each waking repainting one dot on its own.
class DotTicker
{
public:
    static DotTicker& instance()
    {
        static auto* ticker = new DotTicker;
        return *ticker;
    }

    void add(WaitClockDot* dot)
    {
        m_dots.insert(dot);
        if (!m_timer.isActive())
            m_timer.start();
    }
    void remove(WaitClockDot* dot)
    {
        m_dots.remove(dot);
        if (m_dots.isEmpty())
            m_timer.stop();
    }

private:
    DotTicker()
    {
        m_timer.setInterval(WaitClockDot::tickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (WaitClockDot* dot : std::as_const(m_dots))
                dot->tick();
        });
    }

    QTimer m_timer;
    QSet<WaitClockDot*> m_dots;
};

QColor StatusDot::color(TerminalSession::Status::Kind kind)
{
    switch (kind) {
    case TerminalSession::Status::Kind::connecting:
        return QColor::fromRgbF(1.0f, 0.76f, 0.2f);
    case TerminalSession::Status::Kind::connected:
        return QColor::fromRgbF(0.2f, 0.84f, 0.42f);
    case TerminalSession::Status::Kind::disconnected:
        break;
    }
    return QColor::fromRgbF(1.0f, 0.33f, 0.33f);
}

void StatusDot::paint(QPainter& painter, const QPointF& centre, const TerminalSession::Status& status)
{
    const QColor colour = color(status.kind);
    const double radius = 3.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (status.kind == TerminalSession::Status::Kind::connected) {
        // The glow: the same colour at 70 %, fading out over 3 points around the dot.
        const double glow = radius + 3;
        QRadialGradient gradient(centre, glow);
        QColor inner = colour;
        inner.setAlphaF(0.7f);
        QColor outer = colour;
        outer.setAlphaF(0);
        gradient.setColorAt(radius / glow, inner);
        gradient.setColorAt(1, outer);
        painter.setBrush(gradient);
        painter.drawEllipse(centre, glow, glow);
    }
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void paintDoneMark(QPainter& painter, const QRectF& square, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(square);
    QPainterPath tick;
    const double s = square.width();
    tick.moveTo(square.left() + s * 0.28, square.top() + s * 0.52);
    tick.lineTo(square.left() + s * 0.44, square.top() + s * 0.68);
    tick.lineTo(square.left() + s * 0.73, square.top() + s * 0.34);
    painter.setPen(QPen(Qt::white, std::max(1.0, s * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

void paintWaitPie(QPainter& painter, const QRectF& square, double elapsedSeconds, const QColor& color)
{
    const double size = square.width();
    const QPointF centre = square.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor rim = color;
    rim.setAlphaF(0.9f);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
    // The hand points up from the centre and turns clockwise once a minute.
    painter.translate(centre);
    painter.rotate(std::fmod(std::max(0.0, elapsedSeconds), 60.0) / 60.0 * 360.0);
    const double length = size / 2 - 1;
    painter.fillRect(QRectF(-0.5, -length, 1, length), color);
    painter.restore();
}

WaitClockDot::WaitClockDot(TerminalSession& tab, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_tab(&tab)
    , m_defaults(defaults)
{
    setFixedSize(side, side);
    connect(&tab.waitClock(), &WaitClock::changed, this, &WaitClockDot::follow);
    connect(&tab, &TerminalSession::statusChanged, this, qOverload<>(&QWidget::update));
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == kOn || key == kHidden || key == kMinSeconds)
            follow();
    });
    follow();
}

bool WaitClockDot::shown() const
{
    return m_tab && WaitClock::isOn(m_defaults) && !WaitClock::isHidden(m_tab->session().id, m_defaults);
}

double WaitClockDot::elapsedSeconds() const
{
    const bool running = m_tab && m_tab->waitClock().started();
    // The wait clock's own time, as its other views measure by.
    return running ? double(m_tab->waitClock().now().toMSecsSinceEpoch() - m_startedMs) / 1000.0 : 0.0;
}

WaitClockDot::Mark WaitClockDot::mark() const
{
    if (!shown())
        return Mark::status;
    const WaitClock& clock = m_tab->waitClock();
    if (clock.isRunning()) {
        return elapsedSeconds() >= WaitClock::threshold(m_defaults) ? Mark::waiting : Mark::status;
    }
    return clock.finished() ? Mark::done : Mark::status;
}

QString WaitClockDot::helpText() const
{
    switch (mark()) {
    case Mark::waiting: {
        QString text = tr("Waiting ") + durationText(elapsedSeconds());
        const QString command = m_tab->waitClock().command();
        if (!command.isEmpty())
            text += QStringLiteral(" — ") + command;
        return text;
    }
    case Mark::done:
        return tr("Done in ") + durationText(m_tab->waitClock().finished()->seconds);
    case Mark::status:
        break;
    }
    return {};
}

WaitClockDot::~WaitClockDot()
{
    setTicking(false);
}

void WaitClockDot::follow()
{
    const auto started = m_tab ? m_tab->waitClock().started() : std::nullopt;
    m_startedMs = started ? started->toMSecsSinceEpoch() : 0;
    setTicking(isVisible() && shown() && m_tab->waitClock().isRunning());
    update();
}

void WaitClockDot::setTicking(bool ticking)
{
    if (ticking == m_ticking)
        return;
    m_ticking = ticking;
    DotTicker& ticker = DotTicker::instance();
    if (ticking)
        ticker.add(this);
    else
        ticker.remove(this);
}

void WaitClockDot::tick()
{
    // The face's hand moves in whole seconds (6°, under half a pixel at this size): a tick that
    // would draw the same face repaints nothing.
    const Mark now = mark();
    if (now != m_paintedMark
        || (now == Mark::waiting && qint64(std::floor(elapsedSeconds())) != m_paintedSecond))
        update();
}

void WaitClockDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void WaitClockDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    setTicking(false);
}

bool WaitClockDot::event(QEvent* event)
{
    // Read fresh: the wait moves on between redraws.
    if (event->type() == QEvent::ToolTip)
        setToolTip(helpText());
    return QWidget::event(event);
}

void WaitClockDot::paintEvent(QPaintEvent*)
{
    if (!m_tab)
        return;
    QPainter painter(this);
    const QPointF centre(side / 2.0, side / 2.0);
    m_paintedMark = mark();
    switch (m_paintedMark) {
    case Mark::waiting:
        m_paintedSecond = qint64(std::floor(elapsedSeconds()));
        paintWaitPie(painter, QRectF(centre.x() - 5, centre.y() - 5, 10, 10), double(m_paintedSecond),
                     overOrange);
        break;
    case Mark::done:
        paintDoneMark(painter, QRectF(centre.x() - 4.5, centre.y() - 4.5, 9, 9), doneGreen);
        break;
    case Mark::status:
        StatusDot::paint(painter, centre, m_tab->status());
        break;
    }
}
